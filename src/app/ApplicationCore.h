#pragma once
// The composition root of the processing side: creates every long-lived
// object in a fixed order, hands them to the user interface through the
// UIContext and, in start(), installs the storage types, starts the two
// worker threads and wires them. GUI thread only.

#include <QThread>
#include <functional>
#include <memory>

#include "backend/BackendAdapter.h"

#include "core/ProcessingTask.h"
#include "pipeline/LoadingTask.h"
#include "pipeline/ThreadSafeQueue.h"

class BaseTaskProvider;
class IIOLoader;
class IIOSaver;
class ImageDataStorage;
class ImageLoader;
class ImageModel;
class ImageProcessor;
class LoadingController;
class LoadingInputProxy;
class LoadingOutputProxy;
class OutputSettings;
class ProcessingController;
class ProcessingInputProxy;
class ProcessingOutputProxy;
class ProcessingSettings;
class SettingsManager;
class ThreadSafeImage;
class ThreadStatusHandler;
struct UIContext;

// What a front end changes in the core: how result paths are named (the
// standalone program's TaskProvider when empty) and whether the back end
// shares correction statistics.
struct CoreOptions {
    using TaskProviderFactory = std::function<std::shared_ptr<BaseTaskProvider>(
        std::shared_ptr<ImageDataStorage>, std::shared_ptr<ProcessingSettings>, std::shared_ptr<OutputSettings>)>;
    TaskProviderFactory taskProvider;
    BackendAdapter::Statistics statistics = BackendAdapter::Statistics::Shared;
};

class ApplicationCore {
public:
    // Makes no connection and starts no thread; keeps no pointer to context.
    ApplicationCore(std::shared_ptr<IIOLoader> fileLoader, std::shared_ptr<IIOLoader> processingFileLoader,
                    std::shared_ptr<IIOSaver> fileSaver, std::shared_ptr<UIContext> context,
                    const CoreOptions& options = {});
    // Members go in reverse order of creation; waits for nothing.
    ~ApplicationCore();
    ApplicationCore(const ApplicationCore&) = delete;
    ApplicationCore& operator=(const ApplicationCore&) = delete;

    void start();

    // Asks both workers to stop and waits for the four threads, processing
    // events between waits (the processor may be blocked in a call into the
    // GUI thread). For ends that did not pass through the window's close.
    void stopThreads();

private:
    void setUpStorageTypes();
    void startLoadingThread();
    void startProcessingThread();
    void connectProcessingSignals();
    void connectImageSignals();

    // In order of creation.
    std::shared_ptr<SettingsManager> settingsManager;
    std::shared_ptr<IIOLoader> fileLoader;
    std::shared_ptr<IIOLoader> processingFileLoader;
    std::shared_ptr<IIOSaver> fileSaver;
    std::shared_ptr<ThreadSafeImage> originalImage;
    std::shared_ptr<ThreadSafeImage> processedImage;
    std::shared_ptr<ProcessingSettings> processingSettings;
    std::shared_ptr<OutputSettings> outputSettings;
    std::shared_ptr<ImageDataStorage> imageDataStorage;
    std::shared_ptr<ThreadSafeQueue<LoadingTask>> loadingQueue;
    std::shared_ptr<LoadingInputProxy> loadingInputProxy;
    std::shared_ptr<LoadingOutputProxy> loadingOutputProxy;
    std::shared_ptr<ImageLoader> imageLoader;
    std::shared_ptr<LoadingController> loadingController;
    std::shared_ptr<QThread> loadingThread;
    std::shared_ptr<QThread> processingThread;
    std::shared_ptr<ThreadSafeQueue<ProcessingTask>> processingQueue;
    std::shared_ptr<ProcessingInputProxy> processingInputProxy;
    std::shared_ptr<ProcessingOutputProxy> processingOutputProxy;
    std::shared_ptr<BaseTaskProvider> taskProvider;
    std::shared_ptr<BackendAdapter> backendAdapter;
    std::shared_ptr<ImageProcessor> imageProcessor;
    std::shared_ptr<ProcessingController> processingController;
    std::shared_ptr<QThread> extraThread1;
    std::shared_ptr<QThread> extraThread2;
    std::shared_ptr<ImageModel> imageModel;
    std::shared_ptr<ThreadStatusHandler> threadStatusHandler;
};

// The meta types queued deliveries need; before any thread starts.
void registerCoreMetaTypes();
