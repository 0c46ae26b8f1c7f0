#pragma once
// Where the processing worker delivers its results: a table of sinks by
// storage-type name and an ordered list of active sinks. Filled and switched
// on the GUI thread, used on the processing thread.

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>
#include <vector>

#include "pipeline/IIOSaver.h"

class ProcessingOutputProxy : public QObject {
    Q_OBJECT
public:
    explicit ProcessingOutputProxy(QObject* parent = nullptr) : QObject(parent) {}

    // Enters or replaces the sink under the name; an empty one is allowed.
    void addSaver(const QString& name, std::shared_ptr<IIOSaver> saver);
    // Each active sink in order; the first that reports failure ends the walk
    // and the result is true. Throws UIStatus "No active image saver is set"
    // when the list is empty.
    bool save(const ProcessingImage& image, const QString& path);

public slots:
    // Replaces the active list. An unknown name throws UIStatus "Requested
    // image saver is not initialized"; the names before it stay active.
    void setStorageTypes(const QStringList& storageTypes);

private:
    QMap<QString, std::shared_ptr<IIOSaver>> savers;
    // Guards active: written on the GUI thread, read on the processing thread.
    mutable std::mutex selection;
    std::vector<std::shared_ptr<IIOSaver>> active;
};
