/*
 * Builds the loading and processing objects, shares them through the UIContext and gives each of
 * the two workers a thread. A controller and its worker hold the same queue; the worker is also
 * given an input proxy to read through and an output proxy to write through. The two
 * ThreadSafeImage objects join the sides: memory loaders and savers wrap them, and their signals
 * lead through ImageModel to ImageDataStorage. Workers report to the GUI thread by queued signals.
 * Call start() once after construction, and let the threads end before the object is destroyed.
 */
#include "app/ApplicationCore.h"

#include <QCoreApplication>
#include <QMetaType>

#include "app/UIContext.h"
#include "backend/BackendAdapter.h"
#include "backend/ThreadSafeImage.h"
#include "backend/Transmitter.h"
#include "core/ImageDataStorage.h"
#include "core/ImageModel.h"
#include "core/MetaInformation.h"
#include "core/OutputSettings.h"
#include "core/ProcessingSettings.h"
#include "core/SettingsManager.h"
#include "core/SharedConstants.h"
#include "core/UILog.h"
#include "core/UIParameters.h"
#include "pipeline/ImageLoader.h"
#include "pipeline/ImageProcessor.h"
#include "pipeline/LoadingController.h"
#include "pipeline/LoadingInputProxy.h"
#include "pipeline/LoadingOutputProxy.h"
#include "pipeline/MemoryLoader.h"
#include "pipeline/MemorySaver.h"
#include "pipeline/ProcessingController.h"
#include "pipeline/ProcessingInputProxy.h"
#include "pipeline/ProcessingOutputProxy.h"
#include "pipeline/TaskProvider.h"
#include "pipeline/ThreadStatusHandler.h"

// Registering a type again under the same name is harmless, so a process may create one core after
// another.
void registerCoreMetaTypes()
{
    // The names are those the signals are declared with; the enumerations
    // are declared meta types already, so these add the spelled-out names.
    qRegisterMetaType<ProcessingStatus::ProcessingStatus>("ProcessingStatus::ProcessingStatus");
    qRegisterMetaType<LoadingStatus::LoadingStatus>("LoadingStatus::LoadingStatus");
    qRegisterMetaType<GpuWarning::GpuWarning>("GpuWarning::GpuWarning");
    qRegisterMetaType<ProcessingTask>("ProcessingTask");
    qRegisterMetaType<ImageDataStorage>("ImageDataStorage");
    qRegisterMetaType<ProcessingSettings>("ProcessingSettings");
    qRegisterMetaType<OutputSettings>("OutputSettings");
    qRegisterMetaType<MetaInformation>("MetaInformation");
}

// A member that throws leaves those made before it to the destructors of
// the members, which run in reverse order.
ApplicationCore::ApplicationCore(std::shared_ptr<IIOLoader> fileLoaderArgument,
                                 std::shared_ptr<IIOLoader> processingFileLoaderArgument,
                                 std::shared_ptr<IIOSaver> fileSaverArgument, std::shared_ptr<UIContext> context,
                                 const CoreOptions& options)
    : settingsManager(std::make_shared<SettingsManager>()),
      fileLoader(std::move(fileLoaderArgument)),
      processingFileLoader(std::move(processingFileLoaderArgument)),
      fileSaver(std::move(fileSaverArgument)),
      originalImage(std::make_shared<ThreadSafeImage>()),
      processedImage(std::make_shared<ThreadSafeImage>()),
      processingSettings(std::make_shared<ProcessingSettings>()),
      outputSettings(std::make_shared<OutputSettings>()),
      imageDataStorage(std::make_shared<ImageDataStorage>()),
      loadingQueue(std::make_shared<ThreadSafeQueue<LoadingTask>>()),
      loadingInputProxy(std::make_shared<LoadingInputProxy>()),
      loadingOutputProxy(std::make_shared<LoadingOutputProxy>()),
      imageLoader(std::make_shared<ImageLoader>(loadingQueue, loadingInputProxy, loadingOutputProxy)),
      loadingController(
          std::make_shared<LoadingController>(loadingQueue, imageDataStorage, processingSettings, outputSettings)),
      loadingThread(std::make_shared<QThread>()),
      processingThread(std::make_shared<QThread>()),
      processingQueue(std::make_shared<ThreadSafeQueue<ProcessingTask>>()),
      processingInputProxy(std::make_shared<ProcessingInputProxy>()),
      processingOutputProxy(std::make_shared<ProcessingOutputProxy>()),
      taskProvider(options.taskProvider
                       ? options.taskProvider(imageDataStorage, processingSettings, outputSettings)
                       : std::make_shared<TaskProvider>(imageDataStorage, processingSettings, outputSettings)),
      backendAdapter(std::make_shared<BackendAdapter>(options.statistics)),
      imageProcessor(std::make_shared<ImageProcessor>(processingQueue, backendAdapter, processingInputProxy,
                                                      processingOutputProxy)),
      processingController(std::make_shared<ProcessingController>(taskProvider, processingQueue, imageProcessor)),
      extraThread1(std::make_shared<QThread>()),
      extraThread2(std::make_shared<QThread>()),
      imageModel(std::make_shared<ImageModel>(imageDataStorage)),
      threadStatusHandler(std::make_shared<ThreadStatusHandler>(loadingThread, processingThread, extraThread1,
                                                                extraThread2, taskProvider, imageDataStorage,
                                                                imageModel, processingController))
{
    // The context shares ownership: an object stored here lives until both the core and the
    // context have let go of it, so destroying the core alone need not destroy it.
    context->originalImage = originalImage;
    context->processedImage = processedImage;
    context->imageModel = imageModel;
    context->settingsManager = settingsManager;
    context->threadStatusHandler = threadStatusHandler;
    context->loadingController = loadingController;
    context->processingController = processingController;
    context->imageProcessor = imageProcessor;
    context->imageLoader = imageLoader;
    context->processingSettings = processingSettings;
    context->outputSettings = outputSettings;
    context->imageDataStorage = imageDataStorage;
    context->extraThread1 = extraThread1;
    context->extraThread2 = extraThread2;
    context->backendAdapter = backendAdapter;
    // The core has no settings model of its own. The slot is emptied here, so that a reused
    // context carries no model over from an earlier core, and the CoreWindowBuilder constructor
    // fills it.
    context->processingSettingsModel.reset();

    registerCoreMetaTypes();
}

ApplicationCore::~ApplicationCore() = default;

void ApplicationCore::start()
{
    writeLogHeaders();
    // The proxies are filled while no worker runs yet; once the threads have started, the workers
    // may use them at any time.
    setUpStorageTypes();
    startLoadingThread();
    startProcessingThread();
    connectImageSignals();
    setGpuAvailable(BackendAdapter::isGpuAvailable());
}

void ApplicationCore::setUpStorageTypes()
{
    // The loading side and the processing side each get their own file loader, which runProgram()
    // creates as two objects, so the two threads do not share one.
    loadingInputProxy->addLoader(storageTypeFilesystem, fileLoader);
    loadingInputProxy->setStorageType(storageTypeFilesystem);
    // This saver and the processing side's storageTypeMemorySource loader wrap the same
    // originalImage, so a picture put there by the loading side can be processed without going
    // through the file again.
    loadingOutputProxy->addSaver(storageTypeMemorySource, std::make_shared<MemorySaver>(originalImage));
    loadingOutputProxy->addSaver(storageTypeMemoryResult, std::make_shared<MemorySaver>(processedImage));
    // The key is registered with no saver behind it: the proxy is told of the type, but there is
    // no object to write to.
    loadingOutputProxy->addSaver(storageTypeNull, nullptr);
    processingInputProxy->addLoader(storageTypeFilesystem, processingFileLoader);
    processingInputProxy->addLoader(storageTypeMemorySource, std::make_shared<MemoryLoader>(originalImage));
    processingInputProxy->addLoader(storageTypeMemoryResult, std::make_shared<MemoryLoader>(processedImage));
    processingOutputProxy->addSaver(storageTypeFilesystem, fileSaver);
    // processedImage can be written from both sides, here by the processing worker and above by
    // the loading worker.
    processingOutputProxy->addSaver(storageTypeMemoryResult, std::make_shared<MemorySaver>(processedImage));
}

void ApplicationCore::startLoadingThread()
{
    using SetImage = void (ImageDataStorage::*)(const QString&, const QImage&, const QSize&, const QString&, bool);
    // The cast picks one overload of setImage. The storage stays in the GUI thread, so an
    // imageLoaded emitted by the worker is queued to it, and the slot runs with copies of the
    // arguments.
    QObject::connect(loadingOutputProxy.get(), &LoadingOutputProxy::imageLoaded, imageDataStorage.get(),
                     static_cast<SetImage>(&ImageDataStorage::setImage));
    // Without this move loadQueue would run in the GUI thread and hold it up. The connection to
    // started has to exist before the thread starts, or the signal could pass with nobody
    // listening.
    imageLoader->moveToThread(loadingThread.get());
    QObject::connect(loadingThread.get(), &QThread::started, imageLoader.get(), &ImageLoader::loadQueue);
    // A QThread object lives in the thread that created it, not in the one it runs. A queued quit
    // would therefore wait for the GUI thread's event loop; the direct call ends the worker's loop
    // at once, and quit() may be called from any thread.
    QObject::connect(imageLoader.get(), &ImageLoader::finished, loadingThread.get(), &QThread::quit,
                     Qt::DirectConnection);
    // This overload carries a number; the QStringList overload of the same signal is connected in
    // CoreWindowBuilder::build().
    QObject::connect(loadingController.get(), qOverload<int>(&LoadingController::loadingTasksAdded),
                     threadStatusHandler.get(), &ThreadStatusHandler::triggerLoadingStart);
    // Queued deliveries to one thread keep their order, so an imageLoaded that the worker emitted
    // earlier reaches the storage before this finish is handled.
    QObject::connect(imageLoader.get(), &ImageLoader::loadingFinished, threadStatusHandler.get(),
                     &ThreadStatusHandler::triggerLoadingFinish, Qt::QueuedConnection);
    loadingThread->start(QThread::InheritPriority);
}

void ApplicationCore::startProcessingThread()
{
    // Same pattern as for the loader: move, connect, then start, so that processQueue runs in the
    // processing thread.
    imageProcessor->moveToThread(processingThread.get());
    QObject::connect(processingThread.get(), &QThread::started, imageProcessor.get(), &ImageProcessor::processQueue);
    QObject::connect(imageProcessor.get(), &ImageProcessor::finished, processingThread.get(), &QThread::quit,
                     Qt::DirectConnection);
    QObject::connect(processingController.get(), &ProcessingController::processingTasksAdded, threadStatusHandler.get(),
                     &ThreadStatusHandler::triggerProcessingStart);
    processingThread->start(QThread::InheritPriority);
    connectProcessingSignals();
}

void ApplicationCore::connectProcessingSignals()
{
    QObject::connect(imageProcessor.get(), &ImageProcessor::processingFinished, threadStatusHandler.get(),
                     &ThreadStatusHandler::triggerProcessingFinish, Qt::QueuedConnection);
    // Queued explicitly, so progress reported in the middle of a computation neither runs
    // interface code in the worker nor makes the worker wait. Progress emitted before
    // processingFinished is also handled before it.
    QObject::connect(backendAdapter.get(), &BackendAdapter::progressChanged, threadStatusHandler.get(),
                     qOverload<int, const QString&>(&ThreadStatusHandler::changeProgressBarValue),
                     Qt::QueuedConnection);
}

void ApplicationCore::connectImageSignals()
{
    // The images may be set from a worker thread; the model lives in the GUI thread, so the
    // default connection type then queues the call instead of running it in the worker.
    QObject::connect(originalImage.get(), &ThreadSafeImage::imageSet, imageModel.get(), &ImageModel::setOriginalImage);
    QObject::connect(processedImage.get(), &ThreadSafeImage::imageSet, imageModel.get(),
                     &ImageModel::setProcessedImage);
    // Second half of the chain: what the model announces about its image becomes the storage's
    // loaded or not loaded state.
    QObject::connect(imageModel.get(), qOverload<double>(&ImageModel::imageInfoChanged), imageDataStorage.get(),
                     &ImageDataStorage::setSingleIsLoaded);
    QObject::connect(imageModel.get(), &ImageModel::imageCleared, imageDataStorage.get(),
                     &ImageDataStorage::setSingleIsNotLoaded);
}

void ApplicationCore::stopThreads()
{
    // Plain calls from the GUI thread, although both objects live in worker threads: a queued stop
    // would not arrive until loadQueue or processQueue had returned to its event loop. Both are
    // told to stop before the first wait, so they wind down side by side.
    imageLoader->stop();
    imageProcessor->stop();
    while (!threadStatusHandler->waitForThreads(25)) QCoreApplication::processEvents();
}
