#pragma once
// Where the processing worker reads its images: a table of sources by
// storage-type name with one active source. The table is filled on the GUI
// thread before the workers start; the selection is switched on the GUI
// thread between commands and read on the processing thread.

#include <QMap>
#include <QObject>
#include <QString>
#include <memory>
#include <mutex>

#include "core/ProcessingTask.h"
#include "pipeline/IIOLoader.h"

class ProcessingInputProxy : public QObject {
    Q_OBJECT
public:
    explicit ProcessingInputProxy(QObject* parent = nullptr) : QObject(parent) {}

    // Enters or replaces the source under the name.
    void addLoader(const QString& name, std::shared_ptr<IIOLoader> loader);
    // The active source's load of the task's input path; throws UIStatus
    // "No active image loader is set" when none is active.
    ProcessingImage load(const ProcessingTask& task);

public slots:
    // Throws UIStatus "Requested image loader is not initialized" for an
    // unknown name and keeps the selection.
    void setStorageType(const QString& storageType);

private:
    QMap<QString, std::shared_ptr<IIOLoader>> loaders;
    // Guards active: written on the GUI thread, read on the processing thread.
    mutable std::mutex selection;
    std::shared_ptr<IIOLoader> active;
};
