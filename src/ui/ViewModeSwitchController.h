#pragma once
// Keeps the main window's view mode (single 0, split 1, compare 2, batch 3)
// and what the application state needs on a change: single-image or batch
// work in the image storage and the processing controller, the current
// image's settings in the panel, and SAVE shown, hidden, enabled or
// disabled. It also decides after each finished task whether SAVE may be
// pressed and finishes the save that waited for a full run. It never
// switches the views themselves. GUI thread only.

#include <QObject>
#include <QString>
#include <memory>

class ImageDataStorage;
class LoadingController;
class MainWindow;
class ProcessingController;
class ProcessingSettings;
class ProcessingSettingsModel;
class ThreadStatusHandler;

class ViewModeSwitchController : public QObject {
    Q_OBJECT
public:
    enum ViewMode { SingleViewMode = 0, SplitViewMode = 1, CompareViewMode = 2, BatchViewMode = 3 };

    ViewModeSwitchController(std::shared_ptr<ImageDataStorage> imageDataStorage,
                             std::shared_ptr<ProcessingSettings> processingSettings,
                             std::shared_ptr<ProcessingSettingsModel> processingSettingsModel,
                             std::shared_ptr<LoadingController> loadingController,
                             std::shared_ptr<ProcessingController> processingController,
                             std::shared_ptr<ThreadStatusHandler> threadStatusHandler,
                             std::shared_ptr<MainWindow> mainWindow);
    ~ViewModeSwitchController() override;

    int viewMode() const { return mode; }

signals:
    // The full run that SAVE waited for is done: the front end saves now.
    void fullImageSuccessfullyProcessedForSaving();

public slots:
    void configureSingleViewMode();
    void configureSplitViewMode();
    void configureCompareViewMode();
    void configureBatchViewMode();
    // status is a ProcessingStatus (0 done, 1 cancelled, 2 failed, 3 stop).
    void setSaveButtonState(const QString& hash, int status);

private:
    void enterSingleImageMode(int newMode);

    std::shared_ptr<ImageDataStorage> imageDataStorage;
    std::shared_ptr<ProcessingSettings> processingSettings;
    std::shared_ptr<ProcessingSettingsModel> processingSettingsModel;
    std::shared_ptr<LoadingController> loadingController;
    std::shared_ptr<ProcessingController> processingController;
    std::shared_ptr<ThreadStatusHandler> threadStatusHandler;
    std::shared_ptr<MainWindow> mainWindow;
    int mode = SingleViewMode;
};
