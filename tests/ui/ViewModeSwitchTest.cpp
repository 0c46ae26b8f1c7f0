/*
 * Drives ViewModeSwitchController over a real storage, processing controller and main window,
 * which Modes wires together. The tests bring these into a state, call the controller and read
 * back the SAVE button, the flags and the signals. The SaveButtonState tests pass
 * setSaveButtonState() a hash and a status, as the end of a task would, and one of them walks a
 * full table of starting states. The ViewModes tests switch between the views and check the
 * marker, the single-image or batch mode and the buttons.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QToolButton>
#include <memory>

#include "core/ImageDataStorage.h"
#include "core/ImageModel.h"
#include "core/OutputSettings.h"
#include "core/ProcessingSettings.h"
#include "core/SettingsManager.h"
#include "core/SharedConstants.h"
#include "pipeline/ImageProcessor.h"
#include "pipeline/LoadingTask.h"
#include "pipeline/ProcessingController.h"
#include "pipeline/ProcessingSettingsModel.h"
#include "pipeline/SelectionHandler.h"
#include "pipeline/TaskProvider.h"
#include "support/UiHarness.h"
#include "ui/CompareView.h"
#include "ui/MainWindow.h"
#include "ui/SingleView.h"
#include "ui/SplitView.h"
#include "ui/ViewModeSwitchController.h"
#include "ui_MainWindow.h"

namespace {

// The storage types the controller selects, each keeping nothing.
std::shared_ptr<ProcessingInputProxy> withEmptyLoaders()
{
    // Null loaders are enough to register the names, since no queued task is carried out and
    // nothing gets loaded.
    auto proxy = std::make_shared<ProcessingInputProxy>();
    for (const QString& name : {storageTypeFilesystem, storageTypeMemorySource}) proxy->addLoader(name, nullptr);
    return proxy;
}

std::shared_ptr<ProcessingOutputProxy> withEmptySavers()
{
    auto proxy = std::make_shared<ProcessingOutputProxy>();
    for (const QString& name : {storageTypeFilesystem, storageTypeMemoryResult}) proxy->addSaver(name, nullptr);
    return proxy;
}

// The controller over the real storage, task provider and processing
// controller; nobody drains the queue, so queued tasks stay pending and a
// batch run stays "running".
struct Modes {
    // Members are initialised in the order of declaration and later ones take earlier ones as
    // arguments, so the order matters: storage before imageModel, queue before processor, window
    // before modes. Destruction runs in reverse, so modes goes first.
    std::shared_ptr<ImageDataStorage> storage = std::make_shared<ImageDataStorage>();
    std::shared_ptr<ProcessingSettings> settings = std::make_shared<ProcessingSettings>();
    std::shared_ptr<OutputSettings> outputSettings = std::make_shared<OutputSettings>();
    std::shared_ptr<ImageModel> imageModel = std::make_shared<ImageModel>(storage);
    std::shared_ptr<SettingsManager> settingsManager = std::make_shared<SettingsManager>();
    std::shared_ptr<ProcessingSettingsModel> settingsModel = std::make_shared<ProcessingSettingsModel>(
        settingsManager, settings, storage, std::make_shared<SelectionHandler>(storage), imageModel);
    std::shared_ptr<ThreadSafeQueue<ProcessingTask>> queue = std::make_shared<ThreadSafeQueue<ProcessingTask>>();
    std::shared_ptr<ProcessingInputProxy> input = withEmptyLoaders();
    std::shared_ptr<ProcessingOutputProxy> output = withEmptySavers();
    std::shared_ptr<ImageProcessor> processor = std::make_shared<ImageProcessor>(queue, nullptr, input, output);
    std::shared_ptr<ProcessingController> controller = std::make_shared<ProcessingController>(
        std::make_shared<TaskProvider>(storage, settings, outputSettings), queue, processor);
    std::shared_ptr<MainWindow> window = std::make_shared<MainWindow>();
    ViewModeSwitchController modes{storage, settings, settingsModel, nullptr, controller, nullptr, window};

    QToolButton* save() const { return window->form()->saveButton; }
};

// One row: the state before a finished task, the task's report, and what
// SAVE, the waiting flag, the saved mark and the save signal must show.
struct Row {
    // Row is filled by position and nearly all fields are bools, so swapping two of them would
    // still compile but mislabel the rows in the trace.
    bool preview;
    bool batchMode;
    bool batchRunning;
    int status;
    bool waiting;
    bool currentHash;
};

// Each arg() fills the lowest-numbered marker left, so the calls must keep the order of %1 to %7.
// The bools passed directly print as 0 or 1.
std::string describe(const Row& r, bool saveBefore)
{
    return QString("preview %1, batch mode %2, batch running %3, status %4, waiting %5, %6 hash, SAVE was %7")
        .arg(r.preview)
        .arg(r.batchMode)
        .arg(r.batchRunning)
        .arg(r.status)
        .arg(r.waiting)
        .arg(r.currentHash ? "current" : "other")
        .arg(saveBefore ? "on" : "off")
        .toStdString();
}

TEST(SaveButtonState, TableOverPreviewStatusModeBatchRunWaitingAndHash)
{
    int rows = 0;
    for (const bool preview : {false, true})
        for (const bool batchMode : {false, true})
            for (const bool batchRunning : {false, true}) {
                // One set of objects serves the 32 inner rows of a combination, which is why each
                // row first resets the button, the waiting flag and the saved mark.
                Modes m;
                // An image in batch mode: checked, so PROCESS or PREVIEW queue it
                // as a batch run; otherwise no task and no batch run.
                m.storage->setSingleMode(false);
                m.controller->setSingleImageMode(false);
                const QString other = m.storage->addImage("/in/other.jpg");
                // A new image starts out checked, so it must be unchecked to leave nothing to
                // queue.
                if (!batchRunning) m.storage->setState(other, NotSelected);
                if (batchMode) m.modes.configureBatchViewMode();
                if (preview)
                    m.controller->preview();
                else
                    m.controller->process();
                ASSERT_EQ(m.controller->isBatchProcessingRunning(), batchRunning);
                // Holds without a queued task too: preview() and process() set the mode even when
                // no image is checked.
                ASSERT_EQ(m.controller->isPreviewMode(), preview);
                // The current image of a single-image view.
                m.storage->setSingleMode(true);
                // With the storage in single mode the added image becomes the current one. The
                // controller is not switched along with it, so a batch run started above goes on
                // while a single image is shown.
                const QString current = m.storage->addImage("/in/current.jpg");
                ASSERT_EQ(m.storage->currentHash(), current);
                // 3 is the batch view and 0 the single view, in which a new controller starts.
                ASSERT_EQ(m.modes.viewMode(), batchMode ? 3 : 0);

                for (int status = 0; status <= 3; ++status)
                    for (const bool waiting : {false, true})
                        for (const bool onCurrent : {false, true})
                            for (const bool saveBefore : {false, true}) {
                                const Row r{preview, batchMode, batchRunning, status, waiting, onCurrent};
                                SCOPED_TRACE(describe(r, saveBefore));
                                m.save()->setEnabled(saveBefore);
                                m.controller->setFullImageProcessingForSaving(waiting);
                                m.storage->setCurrentImageSaved(false);
                                QSignalSpy saves(&m.modes,
                                                 &ViewModeSwitchController::fullImageSuccessfullyProcessedForSaving);

                                m.modes.setSaveButtonState(onCurrent ? current : other, status);

                                const bool refused = status != ProcessingStatus::Done || batchMode || batchRunning;
                                // The hash plays no part here. With Done, a single-image view, no
                                // batch run and the flag set, the signal comes once even when the
                                // report is for the other image.
                                const bool saving = !refused && waiting;
                                // Two cases leave the button as it was: a run that goes on to
                                // saving, and a report for the other image that nobody waits for.
                                // With SAVE off, Done, not waiting and the other hash, it stays
                                // off.
                                bool saveAfter = saveBefore;
                                if (refused)
                                    saveAfter = false;
                                else if (!waiting && onCurrent)
                                    saveAfter = true;
                                EXPECT_EQ(m.save()->isEnabled(), saveAfter);
                                EXPECT_EQ(saves.count(), saving ? 1 : 0);
                                // Any end but done drops the wait: a later task must not save unasked.
                                const bool stillWaiting = waiting && !saving && status == ProcessingStatus::Done;
                                // The wait outlives the call only when the task is done but the
                                // batch view or a batch run forbids saving. Done in batch mode
                                // with the flag set keeps it true; a status other than Done in the
                                // same state makes it false.
                                EXPECT_EQ(m.controller->isFullImageProcessingForSaving(), stillWaiting);
                                // The mark was cleared above, so a true comes from the call. It
                                // depends on the preview mode alone, not on status, hash or a
                                // batch run.
                                EXPECT_EQ(m.storage->isCurrentImageSaved(), preview);
                                ++rows;
                            }
            }
    // Six two-way choices times four statuses: 64 * 4 = 256 rows.
    EXPECT_EQ(rows, 2 * 2 * 2 * 4 * 2 * 2 * 2);
}

TEST(SaveButtonState, FailedFullRunForSavingThenAPreviewSavesNothing)
{
    for (const int status : {ProcessingStatus::Cancelled, ProcessingStatus::Failed, ProcessingStatus::Stop}) {
        SCOPED_TRACE(status);
        Modes m;
        m.storage->setSingleMode(true);
        const QString current = m.storage->addImage("/in/current.jpg");
        QSignalSpy saves(&m.modes, &ViewModeSwitchController::fullImageSuccessfullyProcessedForSaving);
        // SAVE after a preview: the full run is under way and SAVE waits for it.
        m.controller->setFullImageProcessingForSaving(true);
        // This report must drop the wait as well as disable SAVE. With the flag still set, the
        // Done below would pass for the awaited full run and the preview would be saved in its
        // place.
        m.modes.setSaveButtonState(current, status);
        EXPECT_FALSE(m.save()->isEnabled());
        // The next task is a preview that succeeds.
        m.controller->preview();
        m.modes.setSaveButtonState(current, ProcessingStatus::Done);
        EXPECT_EQ(saves.count(), 0);
        EXPECT_TRUE(m.save()->isEnabled());
        EXPECT_TRUE(m.storage->isCurrentImageSaved());
    }
}

TEST(SaveButtonState, FullRunForSavingSavesOnceAndALaterTaskDoesNot)
{
    Modes m;
    m.storage->setSingleMode(true);
    const QString current = m.storage->addImage("/in/current.jpg");
    QSignalSpy saves(&m.modes, &ViewModeSwitchController::fullImageSuccessfullyProcessedForSaving);
    m.controller->setFullImageProcessingForSaving(true);
    m.modes.setSaveButtonState(current, ProcessingStatus::Done);
    EXPECT_EQ(saves.count(), 1);
    EXPECT_FALSE(m.controller->isFullImageProcessingForSaving());
    // The first Done used up the flag and emitted the signal. The same report is now an ordinary
    // end of a task: no signal, and SAVE goes on for the current image.
    m.modes.setSaveButtonState(current, ProcessingStatus::Done);
    EXPECT_EQ(saves.count(), 1);
    EXPECT_TRUE(m.save()->isEnabled());
}

TEST(ViewModes, SplitToSingleCarriesTheSplitViewsMarkerToTheOthers)
{
    Modes m;
    Ui::MainWindow* ui = m.window->form();
    m.modes.configureSplitViewMode();
    const QPoint marker(17, 9);
    ui->splitView->setHotSpot(marker);
    // Were the marker equal to the single view's starting value, the checks below would pass
    // without anything being copied.
    ASSERT_NE(ui->singleView->hotSpot(), marker);
    m.modes.configureSingleViewMode();
    EXPECT_EQ(m.modes.viewMode(), 0);
    EXPECT_EQ(ui->singleView->hotSpot(), marker);
    EXPECT_EQ(ui->compareView->hotSpot(), marker);
    EXPECT_EQ(ui->splitView->hotSpot(), marker);

    // From compare view the compare view's marker goes to the others.
    m.modes.configureCompareViewMode();
    // A new point, since the views still share the first one and would hide a missing copy.
    const QPoint second(3, 40);
    ui->compareView->setHotSpot(second);
    m.modes.configureSplitViewMode();
    EXPECT_EQ(m.modes.viewMode(), 1);
    EXPECT_EQ(ui->singleView->hotSpot(), second);
    EXPECT_EQ(ui->splitView->hotSpot(), second);
}

TEST(ViewModes, SingleImageModesShowSaveAndSwitchStorageAndControllerToSingleImageWork)
{
    for (const auto enter :
         {&ViewModeSwitchController::configureSingleViewMode, &ViewModeSwitchController::configureSplitViewMode,
          &ViewModeSwitchController::configureCompareViewMode}) {
        Modes m;
        // isVisible() is true only when the parents are shown too, so without this the button
        // would count as hidden in each mode.
        m.window->show();
        m.modes.configureBatchViewMode();
        ASSERT_FALSE(m.save()->isVisible());
        ASSERT_FALSE(m.storage->isSingleMode());
        (m.modes.*enter)();
        EXPECT_TRUE(m.save()->isVisible());
        EXPECT_TRUE(m.storage->isSingleMode());
        // The controller queues the current image alone again.
        const QString current = m.storage->addImage("/in/current.jpg");
        // The table test shows that batch work queues a newly added, checked image. No signal here
        // therefore tells that the controller has left batch work, not just the storage.
        QSignalSpy added(m.controller.get(), &ProcessingController::processingTasksAdded);
        m.controller->process();
        EXPECT_TRUE(added.isEmpty()) << "an image not yet loaded is not processed in single-image mode";
        EXPECT_EQ(m.storage->currentHash(), current);
    }
}

TEST(ViewModes, BatchModeHidesSaveAndEnablesProcessingOnlyWithCheckedImages)
{
    for (const bool checked : {false, true}) {
        SCOPED_TRACE(checked);
        Modes m;
        Ui::MainWindow* ui = m.window->form();
        m.window->show();
        m.storage->setSingleMode(true);
        m.storage->addImage("/in/current.jpg");
        m.modes.configureCompareViewMode();
        m.window->enableSaveButton();
        // Both buttons start in the opposite of the expected state, so the switch to batch mode
        // has to change them in either case.
        ui->processButton->setEnabled(!checked);
        ui->previewButton->setEnabled(!checked);
        // This call names the image by its index; 0 is the only one added.
        if (!checked) m.storage->setState(0, NotSelected);

        m.modes.configureBatchViewMode();
        EXPECT_EQ(m.modes.viewMode(), 3);
        EXPECT_FALSE(m.save()->isVisible());
        EXPECT_FALSE(m.save()->isEnabled());
        EXPECT_FALSE(m.storage->isSingleMode());
        EXPECT_TRUE(m.storage->currentHash().isEmpty());
        EXPECT_EQ(ui->processButton->isEnabled(), checked);
        EXPECT_EQ(ui->previewButton->isEnabled(), checked);
    }
}

}  // namespace
