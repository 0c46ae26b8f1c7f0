/*
 * Turns the workers' task reports into counts, image states, progress display and signals. A start
 * report sets or raises a pending count. Each finish report lowers it, and the matching "finished"
 * signal goes out once it is zero. Progress goes to ImageModel in the single-image display and
 * otherwise to the current batch cell, a choice made afresh on each call from the storage mode and
 * the controller's batch flag. The batch cell is remembered between calls, so it has to be mapped
 * again when the grid changes its columns.
 */
#include "pipeline/ThreadStatusHandler.h"

#include <QFileInfo>
#include <algorithm>

#include "core/ImageDataStorage.h"
#include "core/ImageModel.h"
#include "pipeline/BaseTaskProvider.h"
#include "pipeline/BatchModel.h"
#include "pipeline/BatchPainterDelegate.h"
#include "pipeline/BatchProcessingErrorsModel.h"
#include "pipeline/ProcessingController.h"
#include "platform/ThreadHandOver.h"

namespace {
// Where a task's progress bar starts.
constexpr int initialProgress = 5;
}  // namespace

// The parameters share the members' names and are empty after the moves, so the loop has to go
// through this->. The lambda holds a raw pointer because a shared_ptr kept in the thread's own
// connection would keep the thread alive for good. The direct connection makes the release run on
// the ending thread itself.
ThreadStatusHandler::ThreadStatusHandler(
    std::shared_ptr<QThread> loadingThread, std::shared_ptr<QThread> processingThread,
    std::shared_ptr<QThread> furtherThread1, std::shared_ptr<QThread> furtherThread2,
    std::shared_ptr<BaseTaskProvider> taskProvider, std::shared_ptr<ImageDataStorage> storage,
    std::shared_ptr<ImageModel> imageModel, std::shared_ptr<ProcessingController> controller, QObject* parent)
    : QObject(parent),
      loadingThread(std::move(loadingThread)),
      processingThread(std::move(processingThread)),
      furtherThread1(std::move(furtherThread1)),
      furtherThread2(std::move(furtherThread2)),
      taskProvider(std::move(taskProvider)),
      storage(std::move(storage)),
      imageModel(std::move(imageModel)),
      controller(std::move(controller))
{
    // Whoever waits for a thread here then destroys what it used: order its
    // last steps before that for the thread checker, which cannot see Qt's
    // thread end (finished is emitted on the ending thread).
    for (const std::shared_ptr<QThread>& thread :
         {this->loadingThread, this->processingThread, this->furtherThread1, this->furtherThread2})
        if (thread)
            QObject::connect(
                thread.get(), &QThread::finished, thread.get(), [t = thread.get()] { handOverRelease(t); },
                Qt::DirectConnection);
}

// The model is not owned. The QPointer turns null when the model is destroyed, and hasBatchView()
// then turns the batch steps off without a call here.
void ThreadStatusHandler::setBatchModel(BatchModel* model)
{
    batchModel = model;
}

void ThreadStatusHandler::setBatchPainterDelegate(BatchPainterDelegate* delegate)
{
    batchDelegate = delegate;
}

void ThreadStatusHandler::setBatchProcessingErrorsModel(std::shared_ptr<BatchProcessingErrorsModel> model)
{
    errorsModel = std::move(model);
}

bool ThreadStatusHandler::isSingleImageMode() const
{
    return storage->isSingleMode();
}

bool ThreadStatusHandler::isCurrentImageSaved() const
{
    return taskProvider->isCurrentImageSaved();
}

bool ThreadStatusHandler::isBatchRunning() const
{
    return controller->isBatchProcessingRunning();
}

bool ThreadStatusHandler::isSingleDisplay() const
{
    return storage->isSingleMode() && !isBatchRunning();
}

bool ThreadStatusHandler::waitForThreads(int msecs)
{
    for (const std::shared_ptr<QThread>& thread : {loadingThread, processingThread, furtherThread1, furtherThread2})
        if (thread) {
            // A negative msecs would become a huge unsigned wait, so it is raised to 0, which only
            // polls. The limit holds per thread: 100 can take up to 400 ms over the four.
            if (!thread->wait(static_cast<unsigned long>(std::max(msecs, 0)))) return false;
            // Pairs with the handOverRelease made when the thread finished, so it may come only
            // after a wait that succeeded.
            handOverAcquire(thread.get());
        }
    return true;
}

void ThreadStatusHandler::triggerLoadingStart(int count)
{
    // Single-image mode replaces the count, other modes add to it: with 3 pending, a start of 2
    // gives 2 or 5.
    pendingLoading = storage->isSingleMode() ? count : pendingLoading + count;
}

void ThreadStatusHandler::triggerLoadingFinish(LoadingStatus::LoadingStatus status, const QString& hash,
                                               const QString& errorMessage)
{
    if (status == LoadingStatus::Failed) {
        taskProvider->setImageState(hash, LoadingFailed);
        if (storage->isSingleMode() && !errorMessage.isEmpty()) emit errorMessagePrepared(errorMessage);
    } else if (status == LoadingStatus::Loaded) {
        // The image was opened, and its last processing left no result.
        if (storage->isSingleMode() && storage->state(hash) == ProcessingFailed)
            emit errorMessagePrepared(tr("Image processing had failed. The result image is empty."));
    }
    // Every status counts down, failures included, or the loading would never be reported as
    // finished. The floor of 0 absorbs a report for a task that a replaced count no longer
    // includes.
    pendingLoading = std::max(pendingLoading - 1, 0);
    if (pendingLoading == 0) emit loadingTasksFinished();
}

// A start during a running batch adds to the count, so 4 pending and 3 more make 7. Otherwise the
// count begins again at 3.
void ThreadStatusHandler::triggerProcessingStart(int count)
{
    // The controller still has the flag from before these tasks.
    pendingProcessing = isBatchRunning() ? pendingProcessing + count : count;
    if (errorsModel) errorsModel->setImageCount(pendingProcessing);
}

// This and the batch variant test opposite states of the batch flag, so at most one of them acts
// for a given state.
void ThreadStatusHandler::initializeProgressBarValueInSingle()
{
    if (!isSingleDisplay()) return;
    imageModel->setProgressValue(initialProgress);
    emit progressBarValueChanged();
    emit processingInOneImageModeStarted();
}

void ThreadStatusHandler::initializeProgressBarValueInBatch()
{
    if (!isBatchRunning() || !hasBatchView()) return;
    batchDelegate->setProgressValue(initialProgress);
    batchModel->update(currentBatchCell);
}

void ThreadStatusHandler::setCurrentBatchIndex(const QString& hash)
{
    if (!isBatchRunning()) return;
    // Sent before the view test, so listeners hear of each image even while the batch view is
    // closed.
    emit processingStarted(hash);
    if (!hasBatchView()) return;
    currentBatchCell = batchModel->cellIndex(storage->indexOf(hash));
    batchDelegate->setCurrentIndex(currentBatchCell);
    batchDelegate->setColumnCount(batchModel->columnCount());
    batchModel->updateAllFromCurrentIndex(currentBatchCell);
    batchDelegate->setProgressValue(initialProgress);
    batchModel->update(currentBatchCell);
}

void ThreadStatusHandler::changeProgressBarValue(int value, const QString&)
{
    changeProgressBarValue(value);
}

void ThreadStatusHandler::changeProgressBarValue(int value)
{
    if (isSingleDisplay()) {
        imageModel->setProgressValue(value);
        emit progressBarValueChanged();
    } else if (hasBatchView()) {
        batchDelegate->setProgressValue(value);
        batchModel->update(currentBatchCell);
    }
}

void ThreadStatusHandler::triggerProcessingFinish(const QString& hash, int status, const QString& errorMessage)
{
    // Stored before any signal goes out, so that a slot asking lastProcessingStatus() gets this
    // task's status.
    lastStatus = status;
    switch (status) {
    case ProcessingStatus::Done:
        if (isBatchRunning()) taskProvider->setImageState(hash, Processed);
        changeProgressBarValue(100);
        break;
    case ProcessingStatus::Failed:
        if (!storage->isSingleMode()) taskProvider->setImageState(hash, ProcessingFailed);
        reportProcessingError(hash, errorMessage);
        break;
    case ProcessingStatus::Cancelled:
        // The processor dropped the rest of its queue: those images were not run.
        if (errorsModel) errorsModel->setImageCount(errorsModel->imageCount() - pendingProcessing);
        // Cleared only after the subtraction above has used it: with 10 images started and 3
        // reported, 7 are pending and the errors model is left with 3. Zero also lets
        // finishImageProgress forget the current cell.
        pendingProcessing = 0;
        finishImageProgress(hash);
        emit processingOfTasksFinished();
        // Falling through to the code below would send processingOfTasksFinished a second time.
        return;
    default: break;
    }
    // Must come before finishImageProgress, which reads the count to tell whether this was the
    // last image.
    pendingProcessing = std::max(pendingProcessing - 1, 0);
    // A Stop report counts down but leaves the progress display as it is.
    if (status != ProcessingStatus::Stop) finishImageProgress(hash);
    if (pendingProcessing == 0) emit processingOfTasksFinished();
}

void ThreadStatusHandler::finishImageProgress(const QString& hash)
{
    if (isSingleDisplay()) {
        imageModel->resetProgress();
        emit progressBarValueChanged();
        emit processingInOneImageModeFinished();
        return;
    }
    if (!hasBatchView()) return;
    batchDelegate->setProgressValue(-1);
    // The cell is looked up from the finished image's hash, not taken from currentBatchCell.
    batchModel->updateAllFromCurrentIndex(batchModel->cellIndex(storage->indexOf(hash)));
    if (pendingProcessing == 0) {
        batchDelegate->clearCurrentIndex();
        currentBatchCell = QModelIndex();
    }
}

// The single-image display shows the message at once and stays silent when it is empty. A batch
// run records the failure in the errors model even without a message.
void ThreadStatusHandler::reportProcessingError(const QString& hash, const QString& message)
{
    if (isSingleDisplay()) {
        if (!message.isEmpty()) emit errorMessagePrepared(message);
        return;
    }
    if (!errorsModel) return;
    // The batch cell's caption without its megapixels: the file name.
    const QString fileName = QFileInfo(storage->inputPath(hash)).fileName();
    errorsModel->addError(fileName, fileName, message);
}

void ThreadStatusHandler::updateCurrentBatchIndex()
{
    if (!hasBatchView()) return;
    // The delegate still has the column count from before the change.
    const int position = batchDelegate->storagePosition(currentBatchCell);
    // With no current image the cell stays invalid and the position is ignored.
    currentBatchCell = currentBatchCell.isValid() ? batchModel->cellIndex(position) : QModelIndex();
    batchDelegate->setCurrentIndex(currentBatchCell);
    batchDelegate->setColumnCount(batchModel->columnCount());
    batchModel->update(currentBatchCell);
    emit batchModelResized();
}
