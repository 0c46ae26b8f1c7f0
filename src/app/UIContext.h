#pragma once
// The shared pointers through which the application core hands its
// long-lived objects to the user-interface builders. The core fills every
// slot but processingSettingsModel, which the builder fills.

#include <QThread>
#include <memory>

class BackendAdapter;
class ImageDataStorage;
class ImageLoader;
class ImageModel;
class ImageProcessor;
class LoadingController;
class OutputSettings;
class ProcessingController;
class ProcessingSettings;
class ProcessingSettingsModel;
class SettingsManager;
class ThreadSafeImage;
class ThreadStatusHandler;

struct UIContext {
    std::shared_ptr<ThreadSafeImage> originalImage;
    std::shared_ptr<ThreadSafeImage> processedImage;
    std::shared_ptr<ImageModel> imageModel;
    std::shared_ptr<SettingsManager> settingsManager;
    std::shared_ptr<ThreadStatusHandler> threadStatusHandler;
    std::shared_ptr<LoadingController> loadingController;
    std::shared_ptr<ProcessingController> processingController;
    std::shared_ptr<ProcessingSettingsModel> processingSettingsModel;
    std::shared_ptr<ImageProcessor> imageProcessor;
    std::shared_ptr<ImageLoader> imageLoader;
    std::shared_ptr<ProcessingSettings> processingSettings;
    std::shared_ptr<OutputSettings> outputSettings;
    std::shared_ptr<ImageDataStorage> imageDataStorage;
    std::shared_ptr<QThread> extraThread1;
    std::shared_ptr<QThread> extraThread2;
    std::shared_ptr<BackendAdapter> backendAdapter;

    // Members go in reverse order, so the slots are released from the last
    // to the first.

    // How many slots hold an object.
    int filledSlots() const
    {
        return int(bool(originalImage)) + bool(processedImage) + bool(imageModel) + bool(settingsManager) +
               bool(threadStatusHandler) + bool(loadingController) + bool(processingController) +
               bool(processingSettingsModel) + bool(imageProcessor) + bool(imageLoader) + bool(processingSettings) +
               bool(outputSettings) + bool(imageDataStorage) + bool(extraThread1) + bool(extraThread2) +
               bool(backendAdapter);
    }
};
