/*
 * Builds the editor window in two phases and wires its signals to the controllers of the
 * application core. The constructor takes shared handles from the context and creates the settings
 * model, the view-mode controller and the single-image builder; build() then makes the connections
 * and the help menu and queues the path from the command line. Once delivered, that path passes
 * the checks in assignInputPath(), goes to the loading controller through selectedToLoad, and the
 * window switches to the compare view. The processing controller's imageSaved signal closes the
 * window.
 */
#include "editor/UIBuilder.h"

#include <QCoreApplication>
#include <QMenu>
#include <QToolButton>

#include "backend/ThreadSafeImage.h"
#include "core/ImageDataStorage.h"
#include "core/ImageModel.h"
#include "core/ProcessingSettings.h"
#include "core/SettingsManager.h"
#include "pipeline/IOLoader.h"
#include "pipeline/ImageLoader.h"
#include "pipeline/ImageProcessor.h"
#include "pipeline/LoadingController.h"
#include "pipeline/ProcessingController.h"
#include "pipeline/ProcessingSettingsModel.h"
#include "pipeline/SelectionHandler.h"
#include "pipeline/ThreadStatusHandler.h"
#include "ui/MainWindow.h"
#include "ui/SingleImageUIBuilder.h"
#include "ui/ToolsMenu.h"
#include "ui/ViewModeSwitchController.h"
#include "ui_MainWindow.h"

namespace editor {

// Members are initialised in their declaration order, so imageDataStorage is already set when
// selection is built from it; keep that order in the header.
UIBuilder::UIBuilder(std::shared_ptr<UIContext> context, QObject* parent)
    : QObject(parent),
      window(std::make_shared<MainWindow>()),
      loadingController(context->loadingController),
      originalImage(context->originalImage),
      processedImage(context->processedImage),
      imageModel(context->imageModel),
      processingSettings(context->processingSettings),
      imageDataStorage(context->imageDataStorage),
      settingsManager(context->settingsManager),
      threadStatusHandler(context->threadStatusHandler),
      imageLoader(context->imageLoader),
      processingController(context->processingController),
      imageProcessor(context->imageProcessor),
      selection(std::make_shared<SelectionHandler>(imageDataStorage))
{
    // Made first because the view-mode controller, the processing controller and the context all
    // receive it below.
    settingsModel = std::make_shared<ProcessingSettingsModel>(settingsManager, processingSettings, imageDataStorage,
                                                              selection, imageModel);
    // Stored before the single-image builder is made, so the context that builder receives already
    // holds the model.
    context->processingSettingsModel = settingsModel;
    viewModes = std::make_shared<ViewModeSwitchController>(imageDataStorage, processingSettings, settingsModel,
                                                           loadingController, processingController, threadStatusHandler,
                                                           window);
    processingController->setProcessingSettingsModel(settingsModel);
    singleImage = std::make_unique<SingleImageUIBuilder>(context);
    singleImage->setMainWindow(window);
    singleImage->createInfoDialog();
    singleImage->setViewModeSwitchController(viewModes);
    // Until a path arrives the empty view shows no loading animation.
    window->setWaitingForImage(false);
}

UIBuilder::~UIBuilder()
{
    // tools stays null until build() runs, and deleting null does nothing, so an object that was
    // never built is destroyed the same way.
    delete tools;
    // Released while the window and the view-mode controller it was given are still held here;
    // those members go after this body.
    singleImage.reset();
}

void UIBuilder::build()
{
    Ui::MainWindow* form = window->form();
    window->setThreadStatusHandler(threadStatusHandler);
    window->setSettingsManager(settingsManager);

    connectSaving();
    connectLoadingAndViews();

    tools = new ToolsMenu;
    // Connected before createMenu(), so a state change signalled while the menu is being made
    // would reach the window too.
    connect(tools, &ToolsMenu::gpuStateChanged, window.get(), &MainWindow::updateGpuState);
    menu = tools->createMenu();
    form->helpButton->setMenu(menu);

    window->setProjectsVisible(false);
    singleImage->build();

    form->stopButton->hide();
    form->closeButton->show();
    connectCloseAndCancel();

    // Only the first argument is the image; it is checked and loaded from
    // the event loop, once the window and the start-up dialogs are up.
    const QStringList arguments = QCoreApplication::arguments();
    // Argument 0 is the program name, so a size of 2 means one path; with "editor a.jpg b.jpg"
    // a.jpg is loaded and b.jpg ignored.
    if (arguments.size() > 1) {
        const QString path = arguments.at(1);
        // The path is captured by value because the local is gone when the event loop runs the
        // call. With this object as context, Qt drops the call if the builder is destroyed first.
        QMetaObject::invokeMethod(
            this, [this, path] { assignInputPath(path); }, Qt::QueuedConnection);
    }
}

void UIBuilder::connectSaving()
{
    ProcessingController* controller = processingController.get();
    // Every way to save replaces the input, and only with a complete new
    // file: after a preview the controller first runs the whole image.
    connect(window->form()->saveButton, &QToolButton::clicked, controller,
            &ProcessingController::saveCurrentImageToDiskAndReplaceOriginal);
    connect(viewModes.get(), &ViewModeSwitchController::fullImageSuccessfullyProcessedForSaving, controller,
            &ProcessingController::saveCurrentImageToDiskAndReplaceOriginal);
    // Closing hangs on the controller's signal and not on the button click, so the window stays
    // open until a save is reported.
    connect(controller, &ProcessingController::imageSaved, window.get(), &QWidget::close);
}

void UIBuilder::connectLoadingAndViews()
{
    connect(this, &UIBuilder::selectedToLoad, loadingController.get(), &LoadingController::addImagesToLoad);
    connect(threadStatusHandler.get(), &ThreadStatusHandler::processingInOneImageModeFinished, window.get(),
            &MainWindow::enableViewModeButtons);
    connect(window.get(), &MainWindow::saveSingleImageRequested, processingController.get(),
            &ProcessingController::saveCurrentImageToDiskAndReplaceOriginal);
}

void UIBuilder::connectCloseAndCancel()
{
    connect(window->form()->closeButton, &QToolButton::clicked, window.get(), &QWidget::close);
    // Works as a pair with the next connection: added tasks disable the close button, and the end
    // of the tasks enables it again.
    connect(threadStatusHandler.get(), &ThreadStatusHandler::processingOfTasksFinished, window.get(),
            &MainWindow::enableCloseButton);
    connect(processingController.get(), &ProcessingController::processingTasksAdded, window.get(),
            &MainWindow::disableCloseButton);
}

void UIBuilder::assignInputPath(const QString& filePath)
{
    const IOLoader checks;
    IOLoader::checkFileExists(filePath);
    checks.checkFormatSupported(filePath);
    checks.rejectRawInput(filePath);

    // Reached only when none of the checks above threw, so a refused path leaves the waiting state
    // and the view mode as they were.
    window->setWaitingForImage(true);
    emit selectedToLoad({filePath}, true);
    window->setCompareViewMode();
    viewModes->configureCompareViewMode();
}

}  // namespace editor
