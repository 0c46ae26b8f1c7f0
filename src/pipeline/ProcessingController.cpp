/*
 * Prepares the image processor for a preview or a full run, queues the tasks, and later moves a
 * temporary result to its final place. Both kinds of run choose the proxies' storage types first
 * and then share addTasksToProcess. previewMode remembers which kind came last, and the save
 * methods use it to decide between starting a full run and copying the temporary file.
 * batchProcessingRunning lasts from the queueing of a batch to processingFinished, and lets newly
 * added images join in between.
 */
#include "pipeline/ProcessingController.h"

#include <QFile>
#include <QFileInfo>

#include "core/SharedConstants.h"
#include "core/UILog.h"
#include "core/UserMessage.h"
#include "pipeline/BaseTaskProvider.h"
#include "pipeline/ImageProcessor.h"
#include "pipeline/ProcessingSettingsModel.h"
#include "pipeline/ResultFiles.h"

ProcessingController::ProcessingController(std::shared_ptr<BaseTaskProvider> taskProvider,
                                           std::shared_ptr<ThreadSafeQueue<ProcessingTask>> queue,
                                           std::shared_ptr<ImageProcessor> imageProcessor, QObject* parent)
    : QObject(parent),
      taskProvider(std::move(taskProvider)),
      queue(std::move(queue)),
      imageProcessor(std::move(imageProcessor))
{
}

void ProcessingController::setProcessingSettingsModel(std::shared_ptr<ProcessingSettingsModel> model)
{
    // May stay unset; each use tests it first.
    settingsModel = std::move(model);
}

void ProcessingController::preview()
{
    if (settingsModel) settingsModel->setSelectionRectangle(true);
    previewMode = true;
    // The storage types are not part of a task: the worker uses whatever is selected when it loads
    // and saves, so both must be set before the tasks are queued.
    imageProcessor->setOutputStorageTypes({storageTypeMemoryResult});
    imageProcessor->setInputStorageType(storageTypeMemorySource);
    addTasksToProcess();
}

void ProcessingController::process()
{
    if (settingsModel) settingsModel->setSelectionRectangle(false);
    previewMode = false;
    QStringList outputs{storageTypeFilesystem};
    // A single image goes to its file and also to the shared result picture; a batch reads and
    // writes files only.
    if (singleImageMode) outputs.append(storageTypeMemoryResult);
    imageProcessor->setInputStorageType(singleImageMode ? storageTypeMemorySource : storageTypeFilesystem);
    imageProcessor->setOutputStorageTypes(outputs);
    addTasksToProcess();
}

void ProcessingController::addTasksToProcess()
{
    const QList<ProcessingTask> tasks = taskProvider->tasksToProcess();
    // With nothing to do, the batch flag keeps its value and no count is sent.
    if (tasks.isEmpty()) return;
    emit processingTasksAdded(tasks.size());
    // Set before the push, so the flag is already right when the worker takes the first task.
    batchProcessingRunning = !singleImageMode;
    queue->push(tasks);
}

void ProcessingController::addTasksToProcessIfBatchProcessing(const QStringList& hashes)
{
    // Outside a batch, new images wait for an explicit command.
    if (!batchProcessingRunning) return;
    const QList<ProcessingTask> tasks = taskProvider->tasksToProcessForHashes(hashes);
    emit processingTasksAdded(tasks.size());
    queue->push(tasks);
}

void ProcessingController::processingFinished()
{
    // Tested before the flag is reset below. Nothing is sent if the user has moved to single-image
    // mode while the batch ran.
    if (batchProcessingRunning && !singleImageMode) emit batchProcessingFinishedAndCurrentModeIsBatch();
    batchProcessingRunning = false;
    imageProcessor->clearCancel();
}

bool ProcessingController::startFullImageRunIfPreview()
{
    if (!previewMode) return false;
    // Also resets previewMode, so a save called again after this run goes on to the temporary file
    // instead of starting another run.
    process();
    fullImageProcessingForSaving = true;
    return true;
}

QString ProcessingController::temporaryResultToSave()
{
    const QString temporary = taskProvider->currentTemporaryFilePath();
    // The path alone is not enough: the provider may name a file that is no longer on disk.
    if (!temporary.isEmpty() && QFileInfo::exists(temporary)) return temporary;
    showUserMessage(tr("No changes to save."), MessageOwner::ActiveWindow);
    return QString();
}

void ProcessingController::saveCurrentImageToDisk()
{
    if (startFullImageRunIfPreview()) return;
    const QString temporary = temporaryResultToSave();
    if (temporary.isEmpty()) return;
    const QString result = taskProvider->currentResultFilePath();
    // On failure the temporary file stays and the image is not marked as saved, so the user can
    // choose another path and save again.
    if (!replaceWithCopy(temporary, result)) {
        UILog(UILog::Error) << QString("Could not save the result to %1").arg(result);
        showUserMessage(
            tr("%1 was not saved because of writing permissions. Please, change the destination path.").arg(result),
            MessageOwner::None);
        return;
    }
    // Only after the copy has succeeded, since until then this is the only full result on disk.
    QFile::remove(temporary);
    taskProvider->setCurrentImageSaved(true);
    taskProvider->storeCurrentResultPath();
    if (settingsModel) settingsModel->updateBatchSettingsFromSingleMode();
    emit imageSaved();
}

void ProcessingController::saveCurrentImageToDiskAndReplaceOriginal()
{
    if (startFullImageRunIfPreview()) return;
    const QString temporary = temporaryResultToSave();
    if (temporary.isEmpty()) return;
    const QString input = taskProvider->currentInputPath();
    // The input file goes only as part of a complete replacement.
    if (!replaceWithCopy(temporary, input)) {
        UILog(UILog::Error) << QString("Could not replace %1").arg(input);
        showUserMessage(tr("File '%1' was not saved according to writing permissions.").arg(input), MessageOwner::None);
        return;
    }
    QFile::remove(temporary);
    // Unlike saveCurrentImageToDisk, this stores no result path and leaves the batch settings
    // alone.
    taskProvider->setCurrentImageSaved(true);
    emit imageSaved();
}

void ProcessingController::deleteSingleTmpImage()
{
    const QString temporary = taskProvider->currentTemporaryFilePath();
    if (!temporary.isEmpty() && QFileInfo::exists(temporary)) QFile::remove(temporary);
    // Set even when there was no file to remove: a discarded result no longer counts as unsaved.
    taskProvider->setCurrentImageSaved(true);
}

void ProcessingController::setCurrentImageSaved()
{
    taskProvider->setCurrentImageSaved(true);
}
