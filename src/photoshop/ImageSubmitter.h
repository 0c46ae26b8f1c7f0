#pragma once
// Writes the corrected image back to the host: after a preview it first runs
// the whole image, converts a profiled image back from the working sRGB
// profile on the second spare thread, then writes through a HostIOSaver on
// the host's thread. Serves both runs. GUI (host) thread only.

#include <QObject>
#include <QThread>
#include <memory>

#include "platform/HostFilterInterface.h"

class ICCHandler;
class ProcessingController;
class ThreadSafeImage;
class ThreadStatusHandler;

namespace filterplugin {

class ImageSubmitter : public QObject {
    Q_OBJECT
public:
    ImageSubmitter(std::shared_ptr<ThreadSafeImage> processedImage, std::shared_ptr<ProcessingController> controller,
                   FilterRecord* record, std::shared_ptr<QThread> thread, QObject* parent = nullptr);
    ~ImageSubmitter() override;

    // Set only by a write-back that the host took: the run's success.
    bool isWrittenBack() const { return writtenBack; }

    // Writes holder's image under the host save tag and marks the current
    // image saved. The saver's UIStatus passes, after saveFailed.
    void saveImage(const std::shared_ptr<ThreadSafeImage>& holder);

signals:
    // The image is in the host.
    void imageSaved();
    // The write-back call finished.
    void iccUnapplied();
    // A save ended without a write-back (the full run failed or was
    // cancelled, the host refused the pixels): the wait is over, the result
    // stays in the processed holder.
    void saveFailed();

public slots:
    void saveChanges();
    void savePsImage();
    void stopThread();
    // The end of processing: a full run started for saving that did not
    // succeed ends the save.
    void processingEnded(int status);

private:
    std::shared_ptr<ThreadSafeImage> processedImage;
    std::shared_ptr<ProcessingController> controller;
    FilterRecord* record;
    std::shared_ptr<ICCHandler> handler;
    std::shared_ptr<QThread> thread;
    std::shared_ptr<ThreadSafeImage> ownImage;
    bool waitingForFullRun = false;
    bool writtenBack = false;
};

// Whether an image with these profiles is converted to the working sRGB
// profile on load and back on save: an embedded RGB profile that is not sRGB.
// Gray and CMYK profiles never touch the three channels.
bool needsWorkingProfile(const QMap<QString, QByteArray>& profiles);

}  // namespace filterplugin
