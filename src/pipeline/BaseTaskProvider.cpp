/*
 * Turns the current single image or the checked batch images into processing tasks, with
 * parameters from the settings and input paths from the image storage. Both kinds start in
 * taskForImage() as stop tasks and become runnable when the output path and project name are added
 * and isStop is cleared. The front end's virtual methods choose the paths, which are also recorded
 * in the output settings: as the temporary path for a single image, as the output path for a batch
 * image.
 */
#include "pipeline/BaseTaskProvider.h"

#include "core/OutputSettings.h"
#include "core/ProcessingSettings.h"
#include "pipeline/ProjectsModel.h"

BaseTaskProvider::BaseTaskProvider(std::shared_ptr<ImageDataStorage> storage,
                                   std::shared_ptr<ProcessingSettings> uiSettings,
                                   std::shared_ptr<OutputSettings> outputSettings)
    : storage(std::move(storage)),
      uiSettings(std::move(uiSettings)),
      outputSettings(std::move(outputSettings))
{
}

QList<ProcessingTask> BaseTaskProvider::tasksToProcess()
{
    const QStringList checked = storage->checkedHashes();
    if (isSingleImageReady()) {
        const QString hash = storage->currentHash();
        ProcessingTask task = taskForImage(hash);
        // The unsaved-changes question relies on this, even before a result exists.
        storage->setCurrentImageSaved(false);
        const QString temporary = temporaryFilePath(task.inputPath);
        outputSettings->setTemporaryPath(hash, temporary);
        task.outputPath = temporary;
        task.isStop = false;
        task.projectName = ProjectsModel::currentProjectName();
        // Set for the single task only; batchTask() leaves the flag at its default.
        task.parametersFixed = true;
        return {task};
    }
    // In single mode an image that is not ready gives no task at all. Without this line the
    // checked images would be queued as batch work.
    if (storage->isSingleMode()) return {};
    return tasksToProcessForHashes(checked);
}

QList<ProcessingTask> BaseTaskProvider::tasksToProcessForHashes(const QStringList& hashes)
{
    QList<ProcessingTask> tasks;
    for (const QString& hash : hashes) tasks.append(batchTask(hash));
    return tasks;
}

ProcessingTask BaseTaskProvider::batchTask(const QString& hash)
{
    ProcessingTask task = taskForImage(hash);
    const QString result = resultFilePath(task.inputPath);
    outputSettings->setOutputPath(hash, result);
    task.outputPath = result;
    task.isStop = false;
    task.projectName = ProjectsModel::currentProjectName();
    return task;
}

ProcessingTask BaseTaskProvider::taskForImage(const QString& hash)
{
    ProcessingTask task;
    // Single mode ignores the hash here and takes the parameters currently set; batch mode looks
    // up the image's own set.
    task.parameters = storage->isSingleMode() ? uiSettings->currentParameters() : uiSettings->parameters(hash);
    task.inputPath = storage->inputPath(hash);
    task.hash = hash;
    return task;
}

bool BaseTaskProvider::isSingleImageReady() const
{
    // The empty hash is ruled out before inputPath() is asked, so the order of the tests matters.
    const QString hash = storage->currentHash();
    return storage->isSingleMode() && !hash.isEmpty() && !storage->inputPath(hash).isEmpty() &&
           storage->isSingleLoaded();
}

QString BaseTaskProvider::currentInputPath() const
{
    return storage->inputPath(storage->currentHash());
}

QString BaseTaskProvider::currentTemporaryFilePath() const
{
    return outputSettings->temporaryPath(storage->currentHash());
}

void BaseTaskProvider::storeCurrentResultPath()
{
    // Needed for a single image because tasksToProcess() records only its temporary path.
    outputSettings->setOutputPath(storage->currentHash(), currentResultFilePath());
}

bool BaseTaskProvider::isCurrentImageSaved() const
{
    return storage->isCurrentImageSaved();
}

void BaseTaskProvider::setCurrentImageSaved(bool saved)
{
    storage->setCurrentImageSaved(saved);
}

void BaseTaskProvider::setImageState(const QString& hash, ImageState state)
{
    storage->setState(storage->indexOf(hash), state);
}
