/*
 * Assembles the window around one host image and connects its save signals to the submitter. The
 * constructor creates the shared objects, build() wires them and ends by loading the image, and
 * initImage() hands the pixels to the shared context, either at once or after a colour conversion
 * on the first spare thread. The wait dialog opens with each save request and closes when the
 * submitter reports success or failure.
 */
#include "photoshop/UIBuilder.h"

#include <QMenu>
#include <QToolButton>

#include "backend/ThreadSafeImage.h"
#include "core/ImageDataStorage.h"
#include "core/ProcessingSettings.h"
#include "core/SettingsManager.h"
#include "core/SharedConstants.h"
#include "photoshop/HostIOLoader.h"
#include "photoshop/ICCApplyingDialog.h"
#include "photoshop/ImageSubmitter.h"
#include "photoshop/ToolsMenu.h"
#include "pipeline/ICCHandler.h"
#include "pipeline/ProcessingController.h"
#include "pipeline/ProcessingSettingsModel.h"
#include "pipeline/SelectionHandler.h"
#include "pipeline/ThreadStatusHandler.h"
#include "ui/AdvancedSettings.h"
#include "ui/MainWindow.h"
#include "ui/SingleImageUIBuilder.h"
#include "ui/ViewModeSwitchController.h"
#include "ui_MainWindow.h"

namespace filterplugin {

// Members are initialised in the order the class declares them, so context is set first and the
// later initialisers can read it after the argument has been moved from.
UIBuilder::UIBuilder(std::shared_ptr<UIContext> contextArgument, FilterRecord* record, QObject* parent)
    : QObject(parent),
      context(std::move(contextArgument)),
      window(std::make_shared<MainWindow>()),
      selectionHandler(std::make_shared<SelectionHandler>(context->imageDataStorage)),
      hostImage(std::make_shared<ThreadSafeImage>()),
      submitter(std::make_shared<ImageSubmitter>(context->processedImage, context->processingController, record,
                                                 context->extraThread2)),
      hostLoader(std::make_shared<HostIOLoader>(record))
{
    // The settings model has to exist before the lines below, because the switch controller and
    // the processing controller take it as an argument and the single-image builder gets the
    // context that holds it.
    context->processingSettingsModel =
        std::make_shared<ProcessingSettingsModel>(context->settingsManager, context->processingSettings,
                                                  context->imageDataStorage, selectionHandler, context->imageModel);
    UIContext& c = *context;
    viewModeSwitchController = std::make_shared<ViewModeSwitchController>(
        c.imageDataStorage, c.processingSettings, c.processingSettingsModel, c.loadingController,
        c.processingController, c.threadStatusHandler, window);
    c.processingController->setProcessingSettingsModel(c.processingSettingsModel);
    singleImageBuilder = std::make_unique<SingleImageUIBuilder>(context);
    singleImageBuilder->setMainWindow(window);
    singleImageBuilder->createInfoDialog();
    singleImageBuilder->setViewModeSwitchController(viewModeSwitchController);
    waitDialog = new ICCApplyingDialog(window.get());
}

UIBuilder::~UIBuilder()
{
    // build() creates this object without a parent, so it is deleted by hand. If build() never
    // ran, the pointer is null and delete does nothing.
    delete toolsMenu;
    // The menu belongs to the tools menu object.
    menu = nullptr;
    // A conversion still running reaches no builder.
    if (loadHandler) loadHandler->disconnect(this);
}

bool UIBuilder::isWrittenBack() const
{
    return submitter->isWrittenBack();
}

void UIBuilder::build()
{
    UIContext& c = *context;
    Ui::MainWindow* form = window->form();
    window->setThreadStatusHandler(c.threadStatusHandler);
    window->setSettingsManager(c.settingsManager);

    // Slots run in the order they were connected, so the dialog is opened before saveChanges is
    // called. open() returns at once, unlike exec(), which would hold back the save until the
    // dialog closed. The other two save signals below are paired the same way.
    connect(form->saveButton, &QAbstractButton::clicked, waitDialog, &QDialog::open);
    connect(form->saveButton, &QAbstractButton::clicked, submitter.get(), &ImageSubmitter::saveChanges);
    connect(viewModeSwitchController.get(), &ViewModeSwitchController::fullImageSuccessfullyProcessedForSaving,
            waitDialog, &QDialog::open);
    connect(viewModeSwitchController.get(), &ViewModeSwitchController::fullImageSuccessfullyProcessedForSaving,
            submitter.get(), &ImageSubmitter::saveChanges);
    // A successful save closes both the dialog and the window; a failed one closes only the
    // dialog, so the window and its settings stay available.
    connect(submitter.get(), &ImageSubmitter::imageSaved, waitDialog, &QDialog::close);
    connect(submitter.get(), &ImageSubmitter::imageSaved, window.get(), &QWidget::close);
    connect(submitter.get(), &ImageSubmitter::saveFailed, waitDialog, &QDialog::close);
    // The submitter is the connection's context object, so the connection ends with it and its raw
    // pointer is not used afterwards. The handler is the sender itself. Capturing a shared pointer
    // to the handler would let its own connection keep it alive.
    connect(c.threadStatusHandler.get(), &ThreadStatusHandler::processingOfTasksFinished, submitter.get(),
            [submitter = submitter.get(), handler = c.threadStatusHandler.get()] {
                submitter->processingEnded(handler->lastProcessingStatus());
            });

    connect(c.threadStatusHandler.get(), &ThreadStatusHandler::processingInOneImageModeFinished, window.get(),
            &MainWindow::enableViewModeButtons);
    connect(window.get(), &MainWindow::saveSingleImageRequested, waitDialog, &QDialog::open);
    connect(window.get(), &MainWindow::saveSingleImageRequested, submitter.get(), &ImageSubmitter::saveChanges);

    toolsMenu = new ToolsMenu();
    menu = toolsMenu->createMenu();
    form->helpButton->setMenu(menu);

    singleImageBuilder->build();

    form->stopButton->hide();
    form->closeButton->show();
    form->processButton->setEnabled(true);
    form->processButton->repaint();
    connect(form->closeButton, &QAbstractButton::clicked, window.get(), &QWidget::close);
    connect(c.threadStatusHandler.get(), &ThreadStatusHandler::processingOfTasksFinished, window.get(),
            &MainWindow::enableCloseButton);
    connect(c.processingController.get(), &ProcessingController::processingTasksAdded, window.get(),
            &MainWindow::disableCloseButton);

    // This stays last: when no conversion is needed, initImage() runs inside this call, so the
    // connections and widgets above must already be in place.
    loadHostImage();
}

void UIBuilder::loadHostImage()
{
    hostImage->setImage(hostLoader->load(storageTypePhotoshop));
    // With a conversion, this method returns before the image is initialised: initImage() runs
    // only once the handler has emitted finished, and reads hostImage then. Without one, it is
    // called directly.
    if (needsWorkingProfile(hostImage->image().metaInformation().profiles)) {
        QThread* thread = context->extraThread1.get();
        loadHandler = std::make_shared<ICCHandler>();
        loadHandler->setImage(hostImage);
        // moveToThread() refuses an object that has a parent, so the handler is made without one.
        // After the move, the thread's started signal runs applyICCProfile on the spare thread,
        // while finished is delivered to this object on its own thread.
        loadHandler->moveToThread(thread);
        connect(thread, &QThread::started, loadHandler.get(), &ICCHandler::applyICCProfile);
        connect(loadHandler.get(), &ICCHandler::finished, thread, &QThread::quit);
        connect(loadHandler.get(), &ICCHandler::finished, this, &UIBuilder::initImage);
        thread->start(QThread::InheritPriority);
    } else {
        initImage();
    }
    // These two calls run in both cases and may come before initImage(), so they cannot count on
    // the image being in the storage yet.
    window->setCompareViewMode();
    viewModeSwitchController->configureCompareViewMode();
}

void UIBuilder::initImage()
{
    // The order matters: addImage() returns the hash under which initSettings() sets up the
    // settings, and the controls are enabled only after those settings exist.
    UIContext& c = *context;
    c.originalImage->setImage(hostImage->image());
    const QString hash = c.imageDataStorage->addImage(storageTypePhotoshop);
    c.processingSettings->initSettings(hash);
    window->settingsFrame()->enableControlFrame();
}

}  // namespace filterplugin
