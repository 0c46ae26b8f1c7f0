#pragma once
// The updater for the user interface. Its slots block for up to five
// seconds, so it runs on a short-lived thread of its own, never the GUI's.

#include <QObject>
#include <memory>

class UpdaterLauncher;

class AutoUpdate : public QObject {
    Q_OBJECT
public:
    explicit AutoUpdate(QObject* parent = nullptr);
    ~AutoUpdate() override;

public slots:
    // Starts the updater, then emits finishedUpdating.
    void installUpdates();
    // Starts the updater and emits finishedUpdating only when the silent
    // check reports an update.
    void update();

signals:
    void finishedUpdating();

private:
    std::unique_ptr<UpdaterLauncher> launcher;
};
