/*
 * Takes loading tasks off a shared queue one at a time, gets a thumbnail or a full image through
 * the input proxy and hands the picture to the output proxy. Each pass of the loop ends in one
 * loadingFinished signal, whether the task loaded, failed or was the stop marker. Exceptions from
 * the load steps become a Failed status, so one bad file does not end the loop.
 */
#include "pipeline/ImageLoader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

#include "backend/ImageToQImage.h"
#include "core/Paths.h"
#include "core/SystemUtilities.h"
#include "core/UILog.h"
#include "interface/Status.h"

namespace {

constexpr int thumbnailSide = 200;

}  // namespace

ImageLoader::ImageLoader(std::shared_ptr<ThreadSafeQueue<LoadingTask>> queue,
                         std::shared_ptr<LoadingInputProxy> inputProxy, std::shared_ptr<LoadingOutputProxy> outputProxy,
                         QObject* parent)
    : QObject(parent),
      queue(std::move(queue)),
      inputProxy(std::move(inputProxy)),
      outputProxy(std::move(outputProxy))
{
}

void ImageLoader::loadQueue()
{
    while (!stopRequested.load()) {
        // Cleared for each task, so an earlier failure's text is not reported again with the next
        // result.
        errorMessage.clear();
        const LoadingStatus::LoadingStatus status = loadNextTask();
        emit loadingFinished(status, hashInHand, errorMessage);
    }
    emit finished();
}

void ImageLoader::stop()
{
    // The flag is set before the wake: a worker woken first could still read false in the loop's
    // test and go back to waiting.
    stopRequested.store(true);
    queue->wake();
}

void ImageLoader::clearLoadingQueue()
{
    queue->clear();
}

void ImageLoader::cancelFullImageLoading()
{
    // Under the queue's mutex, so a task cannot leave the queue unseen between
    // the drop and the flag.
    queue->dropLeadingFullImageTasks([this] {
        if (!inHandIsStopMarker.load()) inHandThumbnailOnly.store(true);
    });
}

LoadingStatus::LoadingStatus ImageLoader::loadNextTask()
{
    // Records the flags of the task as it is taken, so cancelFullImageLoading acts on this task
    // and not on the one before.
    const LoadingTask task = queue->pop([this](const LoadingTask& taken) {
        inHandThumbnailOnly.store(taken.thumbnailOnly);
        inHandIsStopMarker.store(taken.isStopMarker);
    });
    // Returns before hashInHand is set, so the signal for a stop carries the hash of the previous
    // task, or an empty one.
    if (task.isStopMarker) return LoadingStatus::Stop;
    hashInHand = task.hash;
    try {
        // Decided by the task's own flag, not the atomic one: a later cancel changes only how a
        // full image is delivered. A thumbnail-only task that is not an original also takes the
        // full path.
        if (task.isOriginal && task.thumbnailOnly) return loadThumbnail(task);
        return loadFullImage(task);
    } catch (const std::runtime_error& error) {
        UILog(UILog::Error) << error.what();
        emit errorOccurred(QString::fromUtf8(error.what()));
    } catch (const Status& status) {
        // Cancelled or not: loading has no cancel of its own.
        errorMessage = QString::fromStdString(status.message);
        UILog(UILog::Error) << status.message;
    } catch (const char* text) {
        UILog(UILog::Error) << text;
        emit errorOccurred(QString::fromUtf8(text));
    } catch (...) {
        const QString text = tr("Unknown error occurred");
        UILog(UILog::Error) << text;
        emit errorOccurred(text);
    }
    return LoadingStatus::Failed;
}

LoadingStatus::LoadingStatus ImageLoader::loadThumbnail(const LoadingTask& task)
{
    // Only the last suffix is replaced: "a.b.tif" is looked up as "a.b.jpg". A hit delivers the
    // size and description stored in the task, as no source file is read.
    const QString cached =
        projectFolder(task.projectName) + pathSeparator() + QFileInfo(task.filePath).completeBaseName() + ".jpg";
    if (QFile::exists(cached)) {
        const QImage picture(cached);
        // An unreadable cache file is passed over: the loader makes a new one.
        if (!picture.isNull()) {
            outputProxy->deliverThumbnail(picture, task.hash, task.imageSize, task.description, task.highQuality);
            return LoadingStatus::Loaded;
        }
    }

    QSize size(-1, -1);
    QString description;
    const QImage picture = inputProxy->loadThumbnail(task.filePath, &size, &description);
    if (!picture.isNull() && picture.width() > 0 && picture.height() > 0) {
        // Judged before scaling, which also enlarges: a 160x120 preview becomes 200x150 but is
        // still reported as not high quality.
        const bool highQuality = picture.width() >= thumbnailSide && picture.height() >= thumbnailSide;
        const QImage scaled =
            picture.scaled(thumbnailSide, thumbnailSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        outputProxy->deliverThumbnail(scaled, task.hash, size, description, highQuality);
        return LoadingStatus::Loaded;
    }

    // Last resort, a full decode; what it throws is handled in loadNextTask.
    const ProcessingImage image = inputProxy->load(task.filePath);
    if (image.width() == 0 || image.height() == 0) return LoadingStatus::Failed;
    const QImage thumbnail = imageToQImage(image, QSize(thumbnailSide, thumbnailSide));
    outputProxy->deliverThumbnail(thumbnail, task.hash, image.size(), metaDataDescription(image.metaInformation()),
                                  true);
    return LoadingStatus::Loaded;
}

LoadingStatus::LoadingStatus ImageLoader::loadFullImage(const LoadingTask& task)
{
    const ProcessingImage image = inputProxy->load(task.filePath);
    if (image.width() == 0 || image.height() == 0) return LoadingStatus::Failed;
    // Read after the load: a cancel that came meanwhile keeps the image home.
    outputProxy->deliverImage(image, QString(), inHandThumbnailOnly.load(), task.isOriginal);
    return LoadingStatus::Loaded;
}
