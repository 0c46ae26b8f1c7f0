#pragma once
// Knows how far the two workers have come: counts the pending loading and
// processing tasks, drives the progress display (the single-image views
// through ImageModel, or the current batch cell through the batch model and
// its painter), sets each image's state after its task, collects a batch
// run's errors and re-emits what happened for the user interface.
//
// GUI thread only: the workers' reports and the back end's progress arrive
// through queued connections, in the order they were sent.

#include <QModelIndex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>
#include <memory>

#include "pipeline/BatchModel.h"
#include "pipeline/BatchPainterDelegate.h"
#include "pipeline/IThreadStatus.h"
#include "pipeline/LoadingTask.h"

class BaseTaskProvider;
class BatchProcessingErrorsModel;
class ImageDataStorage;
class ImageModel;
class ProcessingController;

class ThreadStatusHandler : public QObject, public IThreadStatus {
    Q_OBJECT
public:
    ThreadStatusHandler(std::shared_ptr<QThread> loadingThread, std::shared_ptr<QThread> processingThread,
                        std::shared_ptr<QThread> furtherThread1, std::shared_ptr<QThread> furtherThread2,
                        std::shared_ptr<BaseTaskProvider> taskProvider, std::shared_ptr<ImageDataStorage> storage,
                        std::shared_ptr<ImageModel> imageModel, std::shared_ptr<ProcessingController> controller,
                        QObject* parent = nullptr);

    // Without a batch model (the batch view closed) the batch-view steps are
    // skipped.
    void setBatchModel(BatchModel* model);
    void setBatchPainterDelegate(BatchPainterDelegate* delegate);
    void setBatchProcessingErrorsModel(std::shared_ptr<BatchProcessingErrorsModel> model);

    bool isLoading() const override { return pendingLoading > 0; }
    bool isProcessing() const override { return pendingProcessing > 0; }
    int pendingProcessingTasks() const override { return pendingProcessing; }
    int lastProcessingStatus() const override { return lastStatus; }
    bool isSingleImageMode() const override;
    bool isCurrentImageSaved() const override;
    // Up to msecs for each thread in turn (loading, processing, the two
    // further ones), stopping at the first still running. A thread never
    // started counts as ended.
    bool waitForThreads(int msecs) override;

signals:
    void processingOfTasksFinished();
    void loadingTasksFinished();
    void processingInOneImageModeStarted();
    void processingInOneImageModeFinished();
    void progressBarValueChanged();
    void errorMessagePrepared(const QString& message);
    void batchModelResized();
    void processingStarted(const QString& hash);

public slots:
    void triggerLoadingStart(int count);
    void triggerLoadingFinish(LoadingStatus::LoadingStatus status, const QString& hash, const QString& errorMessage);
    void triggerProcessingStart(int count);
    void triggerProcessingFinish(const QString& hash, int status, const QString& errorMessage);
    void setCurrentBatchIndex(const QString& hash);
    void initializeProgressBarValueInSingle();
    void initializeProgressBarValueInBatch();
    // The message is not used.
    void changeProgressBarValue(int value, const QString& message);
    void changeProgressBarValue(int value);
    void updateCurrentBatchIndex();

private:
    // Single-image mode with no batch run: progress goes to ImageModel.
    bool isSingleDisplay() const;
    bool isBatchRunning() const;
    bool hasBatchView() const { return batchModel && batchDelegate; }
    void finishImageProgress(const QString& hash);
    void reportProcessingError(const QString& hash, const QString& message);

    std::shared_ptr<QThread> loadingThread;
    std::shared_ptr<QThread> processingThread;
    std::shared_ptr<QThread> furtherThread1;
    std::shared_ptr<QThread> furtherThread2;
    std::shared_ptr<BaseTaskProvider> taskProvider;
    std::shared_ptr<ImageDataStorage> storage;
    std::shared_ptr<ImageModel> imageModel;
    std::shared_ptr<ProcessingController> controller;

    int pendingLoading = 0;
    int pendingProcessing = 0;
    int lastStatus = 0;
    QModelIndex currentBatchCell;
    QPointer<BatchModel> batchModel;
    QPointer<BatchPainterDelegate> batchDelegate;
    std::shared_ptr<BatchProcessingErrorsModel> errorsModel;
};
