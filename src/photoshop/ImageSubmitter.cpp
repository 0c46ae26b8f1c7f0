/*
 * Takes the processed image to the host. saveChanges writes directly when the image needs no
 * profile conversion; otherwise a handler converts a copy on the extra thread and savePsImage
 * writes it when finished arrives. In preview mode saveChanges only asks for a full run and
 * returns. A completed save ends in imageSaved, a failed one in saveFailed, and writtenBack
 * records that the host took the image.
 */
#include "photoshop/ImageSubmitter.h"

#include "backend/ThreadSafeImage.h"
#include "core/SharedConstants.h"
#include "core/UILog.h"
#include "photoshop/HostIOSaver.h"
#include "pipeline/ICCHandler.h"
#include "pipeline/IccProfile.h"
#include "pipeline/LoadingTask.h"
#include "pipeline/ProcessingController.h"

namespace filterplugin {

// True only for an RGB profile that is not sRGB. A missing profile has size 0 and, like a CMYK
// one, gives false.
bool needsWorkingProfile(const QMap<QString, QByteArray>& profiles)
{
    const QByteArray profile = profiles.value("ICC");
    // The header's data colour space sits at bytes 16 to 19.
    if (profile.size() < 128 || profile.mid(16, 4) != "RGB ") return false;
    return !isSRGBProfile(profile);
}

ImageSubmitter::ImageSubmitter(std::shared_ptr<ThreadSafeImage> processedImage,
                               std::shared_ptr<ProcessingController> controller, FilterRecord* record,
                               std::shared_ptr<QThread> thread, QObject* parent)
    : QObject(parent),
      processedImage(std::move(processedImage)),
      controller(std::move(controller)),
      record(record),
      thread(std::move(thread)),
      ownImage(std::make_shared<ThreadSafeImage>())
{
}

ImageSubmitter::~ImageSubmitter() = default;

void ImageSubmitter::saveChanges()
{
    waitingForFullRun = false;
    if (controller->isPreviewMode()) {
        controller->process();
        controller->setFullImageProcessingForSaving(true);
        waitingForFullRun = true;
        return;
    }
    const ProcessingImage result = processedImage->image();
    if (!result.width()) {
        UILog(UILog::Error) << "ImageSubmitter: there is no result to write back";
        emit saveFailed();
        return;
    }
    if (needsWorkingProfile(result.metaInformation().profiles)) {
        // The processed holder keeps the sRGB result until the host has the
        // converted copy, so a refused write-back can be tried again.
        ownImage->setImage(result);
        // An earlier handler may still finish; cut off, it cannot trigger a second write.
        if (handler) handler->disconnect(this);
        handler = std::make_shared<ICCHandler>();
        handler->setImage(ownImage);
        handler->moveToThread(thread.get());
        // Receivers from earlier saves would otherwise run again at the next start.
        QObject::disconnect(thread.get(), &QThread::started, nullptr, nullptr);
        connect(thread.get(), &QThread::started, handler.get(), &ICCHandler::unApplyICCProfile);
        // The handler lives on the other thread, so finished is queued and the host is called on
        // this object's thread.
        connect(handler.get(), &ICCHandler::finished, this, &ImageSubmitter::savePsImage, Qt::UniqueConnection);
        thread->start(QThread::InheritPriority);
        return;
    }
    saveImage(processedImage);
    emit imageSaved();
}

void ImageSubmitter::saveImage(const std::shared_ptr<ThreadSafeImage>& holder)
{
    try {
        HostIOSaver saver(record);
        saver.save(holder->image(), storageTagPhotoshopSave);
    } catch (...) {
        emit saveFailed();
        throw;
    }
    // Reached only when save did not throw; its return value is always false and tells nothing.
    writtenBack = true;
    controller->setCurrentImageSaved();
    emit iccUnapplied();
}

void ImageSubmitter::savePsImage()
{
    // The conversion is over whatever the write-back does.
    thread->quit();
    saveImage(ownImage);
    processedImage->clearImage();
    stopThread();
}

void ImageSubmitter::stopThread()
{
    thread->quit();
    emit imageSaved();
}

void ImageSubmitter::processingEnded(int status)
{
    // The end of a run is ignored when no save waits for it. A status other than Done withdraws
    // the full-image request and reports the save as failed.
    if (!waitingForFullRun) return;
    waitingForFullRun = false;
    if (status != ProcessingStatus::Done) {
        controller->setFullImageProcessingForSaving(false);
        emit saveFailed();
    }
}

}  // namespace filterplugin
