/*
 * Runs one host image through the pipeline with no main window. build wires the signals and loads
 * the image into the shared context; processing is started from elsewhere, and its end arrives at
 * saveChangesAndExit, which writes a finished result back, stops the workers, shows the closing
 * box and quits the event loop. The context's holders and settings are shared with the pipeline,
 * while the submitter keeps the record of whether the host took the image.
 */
#include "photoshop/ActionBuilder.h"

#include <QCoreApplication>
#include <QTimer>

#include "backend/ThreadSafeImage.h"
#include "core/ImageDataStorage.h"
#include "core/ProcessingSettings.h"
#include "core/SharedConstants.h"
#include "core/TopLevelErrors.h"
#include "photoshop/HostIOLoader.h"
#include "photoshop/ImageSubmitter.h"
#include "pipeline/ICCHandler.h"
#include "pipeline/ImageLoader.h"
#include "pipeline/ImageProcessor.h"
#include "pipeline/LoadingTask.h"
#include "pipeline/ProcessingController.h"
#include "pipeline/ProcessingSettingsModel.h"
#include "pipeline/SelectionHandler.h"
#include "pipeline/ThreadStatusHandler.h"
#include "ui/ClosingDialog.h"
#include "ui/InfoDialog.h"

namespace filterplugin {

// context is declared first and so initialised first; the other initialisers read it, because
// contextArgument is empty after the move.
ActionBuilder::ActionBuilder(std::shared_ptr<UIContext> contextArgument, FilterRecord* record, QObject* parent)
    : QObject(parent),
      context(std::move(contextArgument)),
      selectionHandler(std::make_shared<SelectionHandler>(context->imageDataStorage)),
      submitter(std::make_shared<ImageSubmitter>(context->processedImage, context->processingController, record,
                                                 context->extraThread2)),
      hostLoader(std::make_shared<HostIOLoader>(record)),
      infoDialog(std::make_unique<InfoDialog>())
{
    // The settings model needs the selection handler made above, so it is created here and handed
    // to the controller before build loads settings through it.
    context->processingSettingsModel =
        std::make_shared<ProcessingSettingsModel>(context->settingsManager, context->processingSettings,
                                                  context->imageDataStorage, selectionHandler, context->imageModel);
    context->processingController->setProcessingSettingsModel(context->processingSettingsModel);
}

ActionBuilder::~ActionBuilder() = default;

bool ActionBuilder::isWrittenBack() const
{
    return submitter->isWrittenBack();
}

void ActionBuilder::build()
{
    UIContext& c = *context;
    connect(c.threadStatusHandler.get(), &ThreadStatusHandler::processingInOneImageModeFinished, this,
            &ActionBuilder::saveChangesAndExit);
    connect(c.imageLoader.get(), &ImageLoader::errorOccurred, infoDialog.get(), &InfoDialog::showDialog);
    connect(c.imageProcessor.get(), &ImageProcessor::errorOccurred, infoDialog.get(), &InfoDialog::showDialog);
    connect(c.threadStatusHandler.get(), &ThreadStatusHandler::errorMessagePrepared, infoDialog.get(),
            &InfoDialog::showDialog);
    // A direct connection calls stop inside emit, on the emitting thread, so it need not wait for
    // the event loop of the receiver's thread.
    connect(this, &ActionBuilder::exit, c.imageLoader.get(), &ImageLoader::stop, Qt::DirectConnection);
    connect(this, &ActionBuilder::exit, c.imageProcessor.get(), &ImageProcessor::stop, Qt::DirectConnection);
    loadHostImage();
}

void ActionBuilder::loadHostImage()
{
    UIContext& c = *context;
    // A holder of its own lets the conversion finish before originalImage receives any pixels.
    auto loaded = std::make_shared<ThreadSafeImage>();
    loaded->setImage(hostLoader->load(taskPathPhotoshop));
    // The save converts a profiled image back, so the load converts it to the
    // working profile as the interactive run does. Nothing is shown
    // meanwhile, so it runs here.
    if (needsWorkingProfile(loaded->image().metaInformation().profiles)) {
        ICCHandler handler;
        handler.setImage(loaded);
        handler.applyICCProfile();
    }
    c.originalImage->setImage(loaded->image());
    const QString hash = c.imageDataStorage->addImage(storageTypePhotoshop);
    c.processingSettings->initSettings(hash);
    c.imageDataStorage->setSingleMode(true);
    c.processingController->setSingleImageMode(true);
    c.processingSettingsModel->loadItemSettingsToUI(c.imageDataStorage->currentHash());
}

void ActionBuilder::saveChangesAndExit()
{
    // The closing box below runs an event loop: a second end is not acted on.
    if (finished) return;
    finished = true;
    // Any status other than Done skips the save, so isWrittenBack stays false.
    if (context->threadStatusHandler->lastProcessingStatus() == ProcessingStatus::Done)
        runReportingErrors([&] { submitter->saveChanges(); });
    emit exit();
    ClosingDialog closing;
    closing.setThreadStatusHandler(context->threadStatusHandler);
    closing.exec();
    // The zero timer lets this slot return before quit is called from the event loop.
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
}

}  // namespace filterplugin
