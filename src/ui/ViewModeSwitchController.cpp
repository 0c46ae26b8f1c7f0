/*
 * Turns a change of view mode into calls on the window, the image storage, the processing
 * controller and the settings model, and settles the SAVE button when a task ends. Single, split
 * and compare share enterSingleImageMode and differ in the number stored; batch takes its own
 * path. The stored mode links the two halves, since setSaveButtonState reads it to keep SAVE off
 * in batch.
 */
#include "ui/ViewModeSwitchController.h"

#include "core/ImageDataStorage.h"
#include "pipeline/LoadingTask.h"
#include "pipeline/ProcessingController.h"
#include "pipeline/ProcessingSettingsModel.h"
#include "ui/MainWindow.h"

ViewModeSwitchController::ViewModeSwitchController(std::shared_ptr<ImageDataStorage> imageDataStorage,
                                                   std::shared_ptr<ProcessingSettings> processingSettings,
                                                   std::shared_ptr<ProcessingSettingsModel> processingSettingsModel,
                                                   std::shared_ptr<LoadingController> loadingController,
                                                   std::shared_ptr<ProcessingController> processingController,
                                                   std::shared_ptr<ThreadStatusHandler> threadStatusHandler,
                                                   std::shared_ptr<MainWindow> mainWindow)
    : imageDataStorage(std::move(imageDataStorage)),
      processingSettings(std::move(processingSettings)),
      processingSettingsModel(std::move(processingSettingsModel)),
      loadingController(std::move(loadingController)),
      processingController(std::move(processingController)),
      threadStatusHandler(std::move(threadStatusHandler)),
      mainWindow(std::move(mainWindow))
{
}

ViewModeSwitchController::~ViewModeSwitchController() = default;

void ViewModeSwitchController::configureSingleViewMode()
{
    enterSingleImageMode(SingleViewMode);
}

void ViewModeSwitchController::configureSplitViewMode()
{
    enterSingleImageMode(SplitViewMode);
}

void ViewModeSwitchController::configureCompareViewMode()
{
    enterSingleImageMode(CompareViewMode);
}

void ViewModeSwitchController::enterSingleImageMode(int newMode)
{
    // Read before it is overwritten, because the hot spot comes from the view being left: going
    // from split to compare passes 1 and stores 2.
    const int previous = mode;
    mode = newMode;
    // The marker point set in the view just left holds for the others; batch has none.
    mainWindow->propagateHotSpot(previous);
    mainWindow->showSaveButton();
    imageDataStorage->setSingleMode(true);
    processingController->setSingleImageMode(true);
    // When an image is opened from the batch table, UIBuilder calls this before it picks the
    // image, so the hash read here is the one held before the pick.
    processingSettingsModel->loadItemSettingsToUI(imageDataStorage->currentHash());
}

void ViewModeSwitchController::configureBatchViewMode()
{
    mode = BatchViewMode;
    mainWindow->disableSaveButton();
    mainWindow->hideSaveButton();
    imageDataStorage->setSingleMode(false);
    processingController->setSingleImageMode(false);
    if (imageDataStorage->checkedHashes().isEmpty())
        mainWindow->disableProcessButtons();
    else
        mainWindow->enableProcessButtons();
}

void ViewModeSwitchController::setSaveButtonState(const QString& hash, int status)
{
    // A preview alone leaves nothing to save.
    if (processingController->isPreviewMode()) imageDataStorage->setCurrentImageSaved(true);
    if (status != ProcessingStatus::Done) {
        // A full run for saving that did not finish must not save with a
        // later task, not even a preview: the user asks again.
        processingController->setFullImageProcessingForSaving(false);
        mainWindow->disableSaveButton();
        return;
    }
    // Tested before the waiting save, so a task that finishes in batch leaves that flag as it was.
    if (mode == BatchViewMode || processingController->isBatchProcessingRunning()) {
        mainWindow->disableSaveButton();
        return;
    }
    if (processingController->isFullImageProcessingForSaving()) {
        // With a direct connection the save runs inside this emit, while the flag is still set.
        // Clearing it afterwards keeps the next finished task from saving again.
        emit fullImageSuccessfullyProcessedForSaving();
        processingController->setFullImageProcessingForSaving(false);
        return;
    }
    // A task that finished for another image leaves the button as it is.
    if (hash == imageDataStorage->currentHash()) mainWindow->enableSaveButton();
}
