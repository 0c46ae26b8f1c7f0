#pragma once
// The composition root of VelkaroEdit's user interface: one image, handed
// over by the host application as the first argument or the first
// file-open event, corrected with the shared single-image wiring and
// written over the input on SAVE, after which the window closes. No batch
// page, projects, destination folder or open dialog. The constructor makes
// what the application core does not; build(), called once after the core
// has started its threads, wires and ends by showing the window. GUI thread
// only.

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

#include "app/UIContext.h"

class ImageDataStorage;
class ImageLoader;
class ImageModel;
class ImageProcessor;
class LoadingController;
class MainWindow;
class ProcessingController;
class ProcessingSettings;
class ProcessingSettingsModel;
class QMenu;
class SelectionHandler;
class SettingsManager;
class SingleImageUIBuilder;
class ThreadSafeImage;
class ThreadStatusHandler;
class ToolsMenu;
class ViewModeSwitchController;

namespace editor {

class UIBuilder : public QObject {
    Q_OBJECT
public:
    UIBuilder(std::shared_ptr<UIContext> context, QObject* parent = nullptr);
    ~UIBuilder() override;

    // The second phase; once, after the core has started.
    void build();

    MainWindow* mainWindow() const { return window.get(); }
    ToolsMenu* toolsMenu() const { return tools; }
    ViewModeSwitchController* viewModeSwitchController() const { return viewModes.get(); }

signals:
    void selectedToLoad(const QStringList& images, bool oneImageSelected);

public slots:
    // Checks the path (exists, supported, not RAW), each refusal a thrown
    // UIStatus that the application's handler reports; then loads it as the
    // one image into the compare view.
    void assignInputPath(const QString& filePath);

private:
    void connectSaving();
    void connectLoadingAndViews();
    void connectCloseAndCancel();

    std::shared_ptr<MainWindow> window;
    std::shared_ptr<LoadingController> loadingController;
    std::shared_ptr<ThreadSafeImage> originalImage;
    std::shared_ptr<ThreadSafeImage> processedImage;
    std::shared_ptr<ImageModel> imageModel;
    std::shared_ptr<ProcessingSettings> processingSettings;
    std::shared_ptr<ImageDataStorage> imageDataStorage;
    std::shared_ptr<SettingsManager> settingsManager;
    std::shared_ptr<ThreadStatusHandler> threadStatusHandler;
    std::shared_ptr<ImageLoader> imageLoader;
    std::shared_ptr<ProcessingController> processingController;
    std::shared_ptr<ImageProcessor> imageProcessor;
    std::shared_ptr<SelectionHandler> selection;
    std::shared_ptr<ProcessingSettingsModel> settingsModel;
    std::shared_ptr<ViewModeSwitchController> viewModes;
    std::unique_ptr<SingleImageUIBuilder> singleImage;
    ToolsMenu* tools = nullptr;
    QMenu* menu = nullptr;
};

}  // namespace editor
