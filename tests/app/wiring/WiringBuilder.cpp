#include "WiringBuilder.h"

#include <QToolButton>

#include "core/SettingsManager.h"
#include "pipeline/ImageProcessor.h"
#include "pipeline/LoadingController.h"
#include "pipeline/ProcessingController.h"
#include "pipeline/ProcessingSettingsModel.h"
#include "pipeline/ThreadStatusHandler.h"
#include "ui/MainWindow.h"
#include "ui/SingleImageUIBuilder.h"
#include "ui/ViewModeSwitchController.h"
#include "ui_MainWindow.h"

WiringBuilder::WiringBuilder(std::shared_ptr<UIContext> contextArgument, QObject* parent)
    : CoreWindowBuilder(std::move(contextArgument), parent),
      window(std::make_shared<MainWindow>())
{
    UIContext& c = *context;
    modes = std::make_shared<ViewModeSwitchController>(c.imageDataStorage, c.processingSettings,
                                                       c.processingSettingsModel, c.loadingController,
                                                       c.processingController, c.threadStatusHandler, window);
    c.processingController->setProcessingSettingsModel(c.processingSettingsModel);
    singleImage = std::make_unique<SingleImageUIBuilder>(context);
    singleImage->setMainWindow(window);
    singleImage->createInfoDialog();
    singleImage->setViewModeSwitchController(modes);
}

WiringBuilder::~WiringBuilder() = default;

void WiringBuilder::build()
{
    UIContext& c = *context;
    MainWindow* w = window.get();
    ProcessingController* controller = c.processingController.get();
    ThreadStatusHandler* status = c.threadStatusHandler.get();
    window->setThreadStatusHandler(c.threadStatusHandler);
    window->setSettingsManager(c.settingsManager);

    QObject::connect(w->form()->saveButton, &QToolButton::clicked, controller,
                     &ProcessingController::saveCurrentImageToDisk);
    QObject::connect(modes.get(), &ViewModeSwitchController::fullImageSuccessfullyProcessedForSaving, controller,
                     &ProcessingController::saveCurrentImageToDisk);
    QObject::connect(controller, &ProcessingController::imageSaved, w, &MainWindow::disableSaveButton);
    QObject::connect(w, &MainWindow::saveSingleImageRequested, controller,
                     &ProcessingController::saveCurrentImageToDisk);
    QObject::connect(c.imageProcessor.get(), &ImageProcessor::oneImageProcessingStarted, status,
                     &ThreadStatusHandler::setCurrentBatchIndex);
    QObject::connect(c.loadingController.get(), qOverload<QStringList>(&LoadingController::loadingTasksAdded),
                     controller, &ProcessingController::addTasksToProcessIfBatchProcessing);
    QObject::connect(status, &ThreadStatusHandler::processingOfTasksFinished, controller,
                     &ProcessingController::processingFinished);
    QObject::connect(c.imageProcessor.get(), &ImageProcessor::updateProcessingParameters,
                     c.processingSettingsModel.get(), &ProcessingSettingsModel::getProcessingParameters,
                     Qt::BlockingQueuedConnection);

    singleImage->build();

    QObject::connect(status, &ThreadStatusHandler::processingOfTasksFinished, w, &MainWindow::disableStopButton);
    QObject::connect(controller, &ProcessingController::processingTasksAdded, w, &MainWindow::enableStopButton);
}
