#pragma once
// Builds the processing tasks that the processing controller queues and
// answers the questions about the current single image. A front end derives
// from it and names the result files. GUI thread only.

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

#include "core/ImageDataStorage.h"
#include "core/ProcessingTask.h"

class OutputSettings;
class ProcessingSettings;

class BaseTaskProvider {
public:
    BaseTaskProvider(std::shared_ptr<ImageDataStorage> storage, std::shared_ptr<ProcessingSettings> uiSettings,
                     std::shared_ptr<OutputSettings> outputSettings);
    virtual ~BaseTaskProvider() = default;
    BaseTaskProvider(const BaseTaskProvider&) = delete;
    BaseTaskProvider& operator=(const BaseTaskProvider&) = delete;

    virtual QString resultFilePath(const QString& sourcePath) = 0;
    virtual QString temporaryFilePath(const QString& sourcePath) = 0;
    virtual QString currentResultFilePath() = 0;

    // The one task of the ready single image (its saved flag cleared), or in
    // batch mode one task per checked image in list order; else none.
    QList<ProcessingTask> tasksToProcess();
    QList<ProcessingTask> tasksToProcessForHashes(const QStringList& hashes);
    // Stores the result path as the image's output path. The parameters are
    // filled in when the task's turn comes.
    ProcessingTask batchTask(const QString& hash);
    // Still a stop task: parameters, input path and hash only.
    ProcessingTask taskForImage(const QString& hash);

    bool isSingleImageReady() const;
    QString currentInputPath() const;
    QString currentTemporaryFilePath() const;
    void storeCurrentResultPath();
    bool isCurrentImageSaved() const;
    void setCurrentImageSaved(bool saved);
    void setImageState(const QString& hash, ImageState state);

protected:
    std::shared_ptr<ImageDataStorage> storage;
    std::shared_ptr<ProcessingSettings> uiSettings;
    std::shared_ptr<OutputSettings> outputSettings;
};
