#pragma once
// Turns PREVIEW, PROCESS, SAVE and leaving the single-image views into
// processing tasks and file moves: picks the processing proxies' storage
// types, queues the task provider's tasks, and puts a saved single-image
// result in place. GUI thread only.

#include <QObject>
#include <QStringList>
#include <memory>

#include "core/ProcessingTask.h"
#include "pipeline/ThreadSafeQueue.h"

class BaseTaskProvider;
class ImageProcessor;
class ProcessingSettingsModel;

class ProcessingController : public QObject {
    Q_OBJECT
public:
    ProcessingController(std::shared_ptr<BaseTaskProvider> taskProvider,
                         std::shared_ptr<ThreadSafeQueue<ProcessingTask>> queue,
                         std::shared_ptr<ImageProcessor> imageProcessor, QObject* parent = nullptr);

    void setProcessingSettingsModel(std::shared_ptr<ProcessingSettingsModel> model);
    bool isPreviewMode() const { return previewMode; }
    void setSingleImageMode(bool single) { singleImageMode = single; }
    bool isBatchProcessingRunning() const { return batchProcessingRunning; }
    bool isFullImageProcessingForSaving() const { return fullImageProcessingForSaving; }
    void setFullImageProcessingForSaving(bool value) { fullImageProcessingForSaving = value; }

signals:
    // Sent before the batch flag changes: the thread status handler counts
    // afresh when no batch was running.
    void processingTasksAdded(int images);
    void imageSaved();
    void batchProcessingFinishedAndCurrentModeIsBatch();

public slots:
    void preview();
    void process();
    void addTasksToProcess();
    void addTasksToProcessIfBatchProcessing(const QStringList& hashes);
    // The end of all pending tasks; also drops a cancel that came too late
    // for the run.
    void processingFinished();
    // After a preview these run the full image first and save nothing.
    void saveCurrentImageToDisk();
    // The input file is replaced only by a complete copy of the result.
    void saveCurrentImageToDiskAndReplaceOriginal();
    void deleteSingleTmpImage();
    void setCurrentImageSaved();

private:
    // True when a preview was shown and a full run was started instead.
    bool startFullImageRunIfPreview();
    // The temporary result, or empty after telling the user there is none.
    QString temporaryResultToSave();

    std::shared_ptr<BaseTaskProvider> taskProvider;
    std::shared_ptr<ThreadSafeQueue<ProcessingTask>> queue;
    std::shared_ptr<ImageProcessor> imageProcessor;
    std::shared_ptr<ProcessingSettingsModel> settingsModel;
    bool previewMode = false;
    bool singleImageMode = true;
    bool batchProcessingRunning = false;
    bool fullImageProcessingForSaving = false;
};
