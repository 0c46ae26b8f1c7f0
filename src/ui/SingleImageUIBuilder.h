#pragma once
// The single-image user interface that every front end shares: wires the
// main window, the views, the settings panel, the models, the controllers
// and the workers, sets the widgets' first states and runs the start-up
// step (participation question when due, free-memory check, saved settings,
// the window shown). The owning builder makes it after storing the settings
// model in the context, then calls setMainWindow, createInfoDialog and
// setViewModeSwitchController, and build() once as its last step.
// GUI thread only.

#include <cstdint>
#include <functional>
#include <memory>

struct UIContext;
class BackendAdapter;
class ImageDataStorage;
class ImageLoader;
class ImageModel;
class ImageProcessor;
class InfoDialog;
class LoadingController;
class MainWindow;
class ProcessingController;
class ProcessingSettings;
class ProcessingSettingsModel;
class SettingsManager;
class ThreadSafeImage;
class ThreadStatusHandler;
class ViewModeSwitchController;

class SingleImageUIBuilder {
public:
    // Where the free-memory check takes its figure (bytes); by default the
    // system's available physical memory. An empty function restores that.
    using FreeMemorySource = std::function<std::uint64_t()>;
    static void setFreeMemorySource(FreeMemorySource source);

    explicit SingleImageUIBuilder(std::shared_ptr<UIContext> context);
    ~SingleImageUIBuilder();
    SingleImageUIBuilder(const SingleImageUIBuilder&) = delete;
    SingleImageUIBuilder& operator=(const SingleImageUIBuilder&) = delete;

    void setMainWindow(std::shared_ptr<MainWindow> window);
    void setViewModeSwitchController(std::shared_ptr<ViewModeSwitchController> controller);
    // The message box of the error signals, a child of the main window.
    void createInfoDialog();

    // Wires and starts; ends by showing the main window. Called once.
    void build();

private:
    void connectImageModel();
    void connectErrorMessages();
    void connectLeaving();
    void connectSettingsPanel();
    void connectViewModes();
    void connectProcessing();
    void connectPreview();
    void setInitialWidgetStates();
    void runStartupStep();
    void checkFreeMemory();

    std::shared_ptr<MainWindow> mainWindow;
    std::shared_ptr<ProcessingSettingsModel> settingsModel;
    std::shared_ptr<LoadingController> loadingController;
    std::shared_ptr<ViewModeSwitchController> viewModeSwitchController;
    std::shared_ptr<ThreadSafeImage> originalImage;
    std::shared_ptr<ThreadSafeImage> processedImage;
    std::shared_ptr<ImageModel> imageModel;
    std::shared_ptr<ProcessingSettings> processingSettings;
    std::shared_ptr<ImageDataStorage> imageDataStorage;
    std::shared_ptr<SettingsManager> settingsManager;
    std::shared_ptr<ThreadStatusHandler> threadStatusHandler;
    std::shared_ptr<ImageLoader> imageLoader;
    std::shared_ptr<ImageProcessor> imageProcessor;
    std::shared_ptr<ProcessingController> processingController;
    std::shared_ptr<BackendAdapter> backendAdapter;
    // Belongs to the main window.
    InfoDialog* messageBox = nullptr;
};
