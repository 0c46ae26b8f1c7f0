/*
 * Puts a bare window over the processing core and winds the workers down when it closes. The
 * constructor needs a context already filled by ApplicationCore and adds the settings model to it;
 * build() then connects the objects and loads the settings. Closing the window emits exit, whose
 * slots run in the order they were connected: both workers are told to stop, then closeSequence()
 * waits for the threads in a nested event loop and saves.
 */
#include "app/CoreWindowBuilder.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QTimer>

#include "backend/BackendAdapter.h"
#include "core/ImageDataStorage.h"
#include "core/SettingsManager.h"
#include "pipeline/ImageLoader.h"
#include "pipeline/ImageProcessor.h"
#include "pipeline/LoadingController.h"
#include "pipeline/ProcessingController.h"
#include "pipeline/ProcessingSettingsModel.h"
#include "pipeline/SelectionHandler.h"
#include "pipeline/ThreadStatusHandler.h"

void CoreWindow::closeEvent(QCloseEvent* event)
{
    // A second close while the first one waits is ignored.
    if (!closing) {
        // Set before the signal, because exit returns only after closeSequence() has run its
        // nested event loop, in which another close can arrive. The flag is not cleared, so a
        // window emits exit once.
        closing = true;
        emit exit();
    }
    event->accept();
}

CoreWindowBuilder::CoreWindowBuilder(std::shared_ptr<UIContext> contextArgument, QObject* parent)
    : QObject(parent),
      context(std::move(contextArgument)),
      selectionHandler(std::make_shared<SelectionHandler>(context->imageDataStorage)),
      window(std::make_unique<CoreWindow>())
{
    context->processingSettingsModel =
        std::make_shared<ProcessingSettingsModel>(context->settingsManager, context->processingSettings,
                                                  context->imageDataStorage, selectionHandler, context->imageModel);
    window->setWindowTitle("Velkaro+");
    window->resize(640, 480);
}

CoreWindowBuilder::~CoreWindowBuilder() = default;

void CoreWindowBuilder::build()
{
    UIContext& c = *context;
    // The processing thread stands still until the GUI thread has run the slot. A GUI thread that
    // waited for the worker without handling events would therefore deadlock with it.
    QObject::connect(c.imageProcessor.get(), &ImageProcessor::updateProcessingParameters,
                     c.processingSettingsModel.get(), &ProcessingSettingsModel::getProcessingParameters,
                     Qt::BlockingQueuedConnection);
    QObject::connect(c.threadStatusHandler.get(), &ThreadStatusHandler::processingOfTasksFinished,
                     c.processingController.get(), &ProcessingController::processingFinished);
    QObject::connect(c.imageProcessor.get(), &ImageProcessor::oneImageProcessingStarted, c.threadStatusHandler.get(),
                     &ThreadStatusHandler::setCurrentBatchIndex);
    QObject::connect(c.imageProcessor.get(), &ImageProcessor::oneImageProcessingStarted, c.threadStatusHandler.get(),
                     &ThreadStatusHandler::initializeProgressBarValueInSingle);
    QObject::connect(c.loadingController.get(), qOverload<QStringList>(&LoadingController::loadingTasksAdded),
                     c.processingController.get(), &ProcessingController::addTasksToProcessIfBatchProcessing);
    // Direct, because the workers live in other threads and a queued stop would wait until their
    // running slots return.
    QObject::connect(window.get(), &CoreWindow::exit, c.imageLoader.get(), &ImageLoader::stop, Qt::DirectConnection);
    QObject::connect(window.get(), &CoreWindow::exit, c.imageProcessor.get(), &ImageProcessor::stop,
                     Qt::DirectConnection);
    QObject::connect(window.get(), &CoreWindow::exit, this, &CoreWindowBuilder::closeSequence);

    // The core creates the controller before the model exists, so the model is handed over here.
    c.processingController->setProcessingSettingsModel(c.processingSettingsModel);
    c.imageDataStorage->setSingleMode(false);
    c.processingController->setSingleImageMode(false);
    c.settingsManager->loadGlobalSettings();
    c.processingSettingsModel->loadProcessingSettingsToUI();
    window->show();
}

void CoreWindowBuilder::closeSequence()
{
    window->setEnabled(false);
    // The processor may sit in its blocking call into this thread: events
    // go on while the threads are waited for.
    QEventLoop waiting;
    // Each timeout makes one short wait and then returns to the loop, which lets a pending
    // blocking call from the processor be answered.
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &waiting, [&] {
        if (context->threadStatusHandler->waitForThreads(25)) waiting.quit();
    });
    timer.start(100);
    waiting.exec();
    // Reached only after the threads have ended, so no worker is running while the settings are
    // written.
    context->settingsManager->setWindowGeometry(window->saveGeometry());
    context->settingsManager->saveGlobalSettings();
}
