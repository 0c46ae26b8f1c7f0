#pragma once
// Shown while the program closes: polls every 100 ms whether the worker
// threads have ended and closes itself when they have. No upper limit on
// the wait; closing the program stops the run that could make it long.

#include <QDialog>
#include <memory>

class IThreadStatus;
class QTimer;
namespace Ui {
class ClosingDialog;
}

class ClosingDialog : public QDialog {
    Q_OBJECT
public:
    // The poll timer starts at once; its first tick comes from the modal run.
    explicit ClosingDialog(QWidget* parent = nullptr);
    ~ClosingDialog() override;

    // Set before the modal run.
    void setThreadStatusHandler(std::shared_ptr<IThreadStatus> handler);

public slots:
    // Closes and deletes itself later once every thread has ended (25 ms
    // for each in turn). The deletion is dropped if the owner deletes first.
    void waitForThreads();

private:
    std::unique_ptr<Ui::ClosingDialog> ui;
    std::shared_ptr<IThreadStatus> handler;
    QTimer* timer;
};
