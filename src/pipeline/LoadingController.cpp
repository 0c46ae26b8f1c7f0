/*
 * Builds LoadingTask records from three origins and puts them on the loading queue. The two list
 * methods register each image in the storage and settings under one hash, gather the tasks, push
 * them in one go and then announce the count. An empty list ends them before the push and the
 * signals. loadSingleImage registers nothing: it looks up the current image and puts its tasks
 * ahead of those already waiting.
 */
#include "pipeline/LoadingController.h"

#include <QFileInfo>

#include "core/ImageDataStorage.h"
#include "core/OutputSettings.h"
#include "core/ProcessingSettings.h"
#include "core/UILog.h"

LoadingController::LoadingController(std::shared_ptr<ThreadSafeQueue<LoadingTask>> queue,
                                     std::shared_ptr<ImageDataStorage> storage,
                                     std::shared_ptr<ProcessingSettings> uiSettings,
                                     std::shared_ptr<OutputSettings> outputSettings, QObject* parent)
    : QObject(parent),
      queue(std::move(queue)),
      storage(std::move(storage)),
      uiSettings(std::move(uiSettings)),
      outputSettings(std::move(outputSettings))
{
}

void LoadingController::addImagesToLoad(const QStringList& images, bool oneImageMode)
{
    QList<LoadingTask> tasks;
    QStringList hashes;
    for (const QString& path : images) {
        const QString fileName = QFileInfo(path).fileName();
        // Compared by file name without folder, so names registered earlier in this same loop
        // count too. For a/1.png, b/2.png, c/1.png, d/3.png the third ends the loop: two tasks are
        // queued and 3.png is not looked at.
        if (storage->containsFileName(fileName)) {
            const QString message =
                tr("Image '%1' is already added. Loading will be stopped. Please, rename image and try again")
                    .arg(fileName);
            emit imageAlreadyAdded(message);
            UILog() << message;
            break;
        }
        // The returned hash is the key that ties the storage entry, the settings and the task
        // together, so it has to exist before the other two are made.
        const QString hash = storage->addImage(path, QString());
        uiSettings->initSettings(hash);
        LoadingTask task;
        task.hash = hash;
        task.filePath = path;
        task.isStopMarker = false;
        // In one-image mode the full picture is wanted as well; LoadingOutputProxy::deliverImage
        // drops it when this is set.
        task.thumbnailOnly = !oneImageMode;
        task.isOriginal = true;
        tasks.append(task);
        hashes.append(hash);
    }
    if (tasks.isEmpty()) return;
    queue->push(tasks);
    emit loadingTasksAdded(tasks.size());
    emit loadingTasksAdded(hashes);
    emit needToUpdateProjectFile();
}

void LoadingController::loadImages(const QList<ImageInfoFromProject>& imagesInfo, const QString& projectName)
{
    QList<LoadingTask> tasks;
    for (const ImageInfoFromProject& info : imagesInfo) {
        // The entry is created under the hash saved in the project, and must exist before
        // updateItemInfo fills in its state, size and description.
        storage->addImage(info.inputPath, info.hash);
        outputSettings->setOutputPath(info.hash, info.outputPath);
        uiSettings->initSettings(info.hash, info.parameters);
        storage->updateItemInfo(info.hash, static_cast<ImageState>(info.state), info.size, info.description);
        LoadingTask task;
        task.hash = info.hash;
        task.filePath = info.inputPath;
        task.isStopMarker = false;
        task.thumbnailOnly = true;
        task.isOriginal = true;
        task.projectName = projectName;
        task.imageSize = info.size;
        task.highQuality = info.highQualityImage;
        task.description = info.description;
        tasks.append(task);
    }
    if (tasks.isEmpty()) return;
    queue->push(tasks);
    // Only the count is announced: unlike addImagesToLoad, this sends no hash list and asks for no
    // project file update.
    emit loadingTasksAdded(tasks.size());
}

void LoadingController::loadSingleImage()
{
    const QString hash = storage->currentHash();
    QList<LoadingTask> tasks{loadingOriginalImageTask(hash)};
    // The list is built in reverse, result before source. With t1 and t2 waiting, pushing result
    // and then source to the front gives source, result, t1, t2.
    if (storage->state(hash) == Processed)
        tasks.prepend(loadingResultImageTask(hash, outputSettings->outputPath(hash)));
    // pushFront puts each in front in turn: the source ends up first.
    queue->pushFront(tasks);
    emit loadingTasksAdded(tasks.size());
}

LoadingTask LoadingController::loadingOriginalImageTask(const QString& hash)
{
    LoadingTask task;
    task.hash = hash;
    task.filePath = storage->inputPath(hash);
    // Has to be cleared by hand, since a default task is a stop marker.
    task.isStopMarker = false;
    task.thumbnailOnly = false;
    task.isOriginal = true;
    return task;
}

LoadingTask LoadingController::loadingResultImageTask(const QString& hash, const QString& filePath)
{
    LoadingTask task;
    task.hash = hash;
    task.filePath = filePath;
    task.isStopMarker = false;
    task.thumbnailOnly = false;
    // Sends the picture to the result sink; left at its default of true, it would overwrite the
    // shared source picture.
    task.isOriginal = false;
    return task;
}
