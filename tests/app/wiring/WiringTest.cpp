// The single-image user interface over the real application core and
// pipeline, with the fake compute plug-in (or the real one) found in the
// shared folder, as the programs start it.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include "FakePlugins.h"
#include "StoreTestSupport.h"
#include "UploadProxy.h"
#include "WiringBuilder.h"
#include "app/ApplicationCore.h"
#include "backend/ThreadSafeImage.h"
#include "backend/Transmitter.h"
#include "core/ImageDataStorage.h"
#include "core/ImageModel.h"
#include "core/OutputSettings.h"
#include "core/Paths.h"
#include "core/ProcessingSettings.h"
#include "core/SettingsStore.h"
#include "core/UIParameters.h"
#include "pipeline/IOLoader.h"
#include "pipeline/IOSaver.h"
#include "pipeline/ImageProcessor.h"
#include "pipeline/LoadingController.h"
#include "pipeline/ProcessingController.h"
#include "pipeline/ProcessingSettingsModel.h"
#include "pipeline/SelectionHandler.h"
#include "pipeline/ThreadStatusHandler.h"
#include "support/Photos.h"
#include "support/UiHarness.h"
#include "ui/AdvancedSettings.h"
#include "ui/CompareView.h"
#include "ui/ExtendedSlider.h"
#include "ui/InfoDialog.h"
#include "ui/MainWindow.h"
#include "ui/ParticipateDialog.h"
#include "ui/ProcessingFinishedDialog.h"
#include "ui/ProgressBarWidget.h"
#include "ui/SingleImageUIBuilder.h"
#include "ui/ViewModeSwitchController.h"
#include "ui_AdvancedSettings.h"
#include "ui_MainWindow.h"

namespace {

namespace fs = std::filesystem;

// Runs events until done() or about 60 s; false on the timeout.
bool waitUntil(const std::function<bool()>& done, int milliseconds = 60000)
{
    // The condition is tested before the clock, so one that already holds returns true without
    // running any event. The limit is looked at once per round, so a call can overrun it by the
    // length of one round.
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > milliseconds) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(5);
    }
    return true;
}

FakePluginState& fake()
{
    // The name matches the file that useFakePlugin() links into the shared folder. The reference
    // gives access to state kept outside the fixture, so a value written by one test stays until
    // something writes it again.
    return fakePluginState("FakeWorkflowWrapper");
}

// A 96 x 64 colour picture.
QString writeColourPicture(const QString& path)
{
    // The largest values are 95 * 2 = 190 for red and 63 * 3 = 189 for green, so no channel leaves
    // 0..255 while neighbouring pixels still differ in both directions.
    QImage image(96, 64, QImage::Format_RGB888);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) image.setPixelColor(x, y, QColor(x * 2, y * 3, 128));
    image.save(path, "PNG");
    return path;
}

// Fixture of the tests here. SetUp() prepares the global state and the folder but starts nothing:
// a test first arranges the plug-in, memory or stored answers it needs, then calls start(), then
// waits for the window. The accessors below dereference what start() creates, so they must not be
// used before it.
class Wiring : public ::testing::Test {
protected:
    void SetUp() override
    {
        // TearDown() does not put these two back, so a value left by a test that held a run or
        // raised a warning is cleared here, before the next start.
        fake().estimationWaitsForCancel = false;
        fake().gpuWarningCode = 0;
        // 8 GiB lies well above the 2 GiB limit of the RAM icon, so the memory of the machine
        // running the tests does not decide what the window shows.
        SingleImageUIBuilder::setFreeMemorySource([] { return std::uint64_t(8) << 30; });
        // With the question marked as answered, start() is not held up by its dialog. The tests
        // about the question change the stored setting again after this point.
        ParticipateDialog::setAnswered();
        // For a parameterized test the name contains a slash, as in
        // OnlyTheIconTellsOfLowMemory/EightGiB, so the folder is nested and create_directories()
        // has to make both levels.
        folder = QString::fromStdString(uitest::root()) + "/" +
                 QString::fromStdString(::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder.toStdString());
        // Kernels stored by an earlier case would spare the estimation.
        QDir(profilesFolder()).removeRecursively();
        // Message boxes are answered at once and their texts kept.
        QObject::connect(&boxAnswerer, &QTimer::timeout, [this] {
            // The program's box after a save is counted and closed.
            if (auto* saved = qobject_cast<ProcessingFinishedDialog*>(QApplication::activeModalWidget())) {
                // Counted apart from boxes: a successful save must leave boxes empty, which the
                // save test checks, while finishedBoxes tells how often the save was announced.
                ++finishedBoxes;
                saved->reject();
                return;
            }
            // The cast gives null both when no modal window is up and when it is of another type.
            // Other dialogs, such as the participation question, are therefore left to the test's
            // own handler.
            auto* box = qobject_cast<InfoDialog*>(QApplication::activeModalWidget());
            if (!box) return;
            QStringList texts;
            for (QLabel* label : box->findChildren<QLabel*>())
                if (!label->text().isEmpty()) texts << label->text();
            // One entry per box, with its non-empty labels joined by a space. Tests compare whole
            // entries, so an extra label with text would change the expected string.
            boxes << texts.join(' ');
            box->close();
        });
        // The timer also fires inside the nested event loop of a modal dialog, which is what lets
        // it close a box that is blocking the code under test. It runs before start(), so boxes at
        // start-up are covered too.
        boxAnswerer.start(10);
    }

    // The fake in a shared folder of its own (else the build's, with the real plug-in).
    void useFakePlugin()
    {
        // Must be called before start(), so that the environment already points here when the
        // program looks for its plug-in. A test that leaves this call out gets the build's shared
        // folder.
        const fs::path shared = fs::path(folder.toStdString()) / "common" / "TVN shared" / "Velkaro+";
        fs::create_directories(shared);
        // This overload throws when the link cannot be made, for instance because the name is
        // taken, so the function is meant to be called once per test folder.
        fs::create_symlink(fakePluginPath("FakeWorkflowWrapper"), shared / "FakeWorkflowWrapper.so");
        // setenv() copies the text, so the temporary byte array may die at the end of the
        // statement. The value holds for the whole process until TearDown() removes it.
        setenv("COMMONPROGRAMFILES", (folder + "/common").toLocal8Bit().constData(), 1);
    }

    // The program's start: core, builder, the threads, the wiring and the start-up step.
    void start()
    {
        // The context comes first because the core and the builder share it. When the
        // participation question is due, its dialog is expected to run before this function
        // returns; the window may become visible later, which is why tests follow up with
        // waitForShownWindow().
        context = std::make_shared<UIContext>();
        core = std::make_unique<ApplicationCore>(std::make_shared<IOLoader>(), std::make_shared<IOLoader>(),
                                                 std::make_shared<IOSaver>(), context);
        builder = std::make_unique<WiringBuilder>(context);
        core->start();
        builder->build();
    }

    void TearDown() override
    {
        // A test can fail before start(), leaving builder and core null; window() would then
        // dereference a null pointer, so builder is tested first.
        if (builder && window()->isVisible()) {
            // Nothing to ask about at the close.
            context->imageDataStorage->setCurrentImageSaved(true);
            window()->close();
        }
        // The spy listens to the thread status handler, so it is dropped while that handler still
        // exists. The threads are stopped next, before the builder and the core are destroyed,
        // because running work could still report to them.
        previewEnds.reset();
        if (core) core->stopThreads();
        builder.reset();
        core.reset();
        unsetenv("COMMONPROGRAMFILES");
        // The source is set through a static function and outlives the fixture, so the lambda of
        // this test is taken out again.
        SingleImageUIBuilder::setFreeMemorySource(nullptr);
    }

    MainWindow* window() const { return builder->mainWindow(); }
    Ui::MainWindow* ui() const { return window()->form(); }
    Ui::AdvancedSettings* panel() const { return window()->settingsFrame()->form(); }
    const UIContext& c() const { return *context; }

    // Opens the picture in compare view, as opening one image does, and waits for it.
    QString openInCompareView(const QString& path)
    {
        // The view mode is set before the image is added, so the load already happens in compare
        // view. Fatal assertions need a function returning void; as this one returns the hash, a
        // failed load is recorded and the test goes on.
        builder->viewModes()->configureCompareViewMode();
        window()->setCompareViewMode();
        c().loadingController->addImagesToLoad({path}, true);
        // Read before the load has ended. Tests use it to recognise the image in later reports and
        // to check that it is still the current one.
        const QString hash = c().imageDataStorage->currentHash();
        // Both halves are needed: "not loading" alone could hold before the load has begun, and an
        // image alone could be there while the loading threads are still finishing.
        EXPECT_TRUE(waitUntil(
            [&] { return !c().threadStatusHandler->isLoading() && !c().imageModel->originalImage().isNull(); }));
        window()->enableControls();
        return hash;
    }

    bool waitForShownWindow()
    {
        return waitUntil([&] { return window()->isVisible(); }, 10000);
    }

    // Waits for the end of all tasks after `before` ends.
    bool waitForTasksEnd(QSignalSpy& ends, int count = 1)
    {
        // The count is the total since the spy was created, not the number of further ends. After
        // a preview (1), the run started by SAVE is awaited with 2 and the next preview with 3.
        // The spy has to exist before the click that starts the run, or an early end is missed.
        return waitUntil([&] { return ends.count() >= count; });
    }

    // With the fake, a colour picture previewed in compare view until SAVE is
    // enabled; previewEnds counts the ends of the runs from the preview on.
    ::testing::AssertionResult previewColourPicture()
    {
        // Returns an AssertionResult so that it can stop at the first step that fails and still
        // hand the reason to the caller's ASSERT_TRUE. On success *previewEnds holds at least one
        // end and the preview is finished.
        useFakePlugin();
        start();
        if (!waitForShownWindow()) return ::testing::AssertionFailure() << "the window was not shown";
        // Directs the output into the test's own folder, where the save tests look for
        // colours_velk.png.
        c().outputSettings->setDestinationFolder(folder);
        openInCompareView(writeColourPicture(folder + "/colours.png"));
        previewEnds = std::make_unique<QSignalSpy>(c().threadStatusHandler.get(),
                                                   &ThreadStatusHandler::processingOfTasksFinished);
        QTest::mouseClick(ui()->previewButton, Qt::LeftButton);
        if (!waitForTasksEnd(*previewEnds)) return ::testing::AssertionFailure() << "the preview did not end";
        // The button is awaited separately because the end of the tasks may be signalled before
        // the window has enabled it.
        if (!waitUntil([&] { return ui()->saveButton->isEnabled(); }, 5000))
            return ::testing::AssertionFailure() << "SAVE stayed disabled after the preview";
        return ::testing::AssertionSuccess();
    }

    QString folder;
    QTimer boxAnswerer;
    // A pointer, because the signal's sender exists only after start(). It stays null in tests
    // that make a local spy instead.
    std::unique_ptr<QSignalSpy> previewEnds;
    QStringList boxes;
    int finishedBoxes = 0;
    // Declared before core and builder, so it is destroyed after them and the objects it shares
    // stay alive as long as either needs them.
    std::shared_ptr<UIContext> context;
    std::unique_ptr<ApplicationCore> core;
    std::unique_ptr<WiringBuilder> builder;
};

TEST_F(Wiring, ParticipationQuestionComesBeforeTheWindowWhenDue)
{
    useFakePlugin();
    // Takes back the answer that SetUp() stored. It has to happen before start(), where the
    // question is decided.
    openSettingsStore()->setValue("ParticipateDialog/shouldBeShown", true);
    bool asked = false;
    // Starts with the failing value: if no dialog ever appears, the later check fails instead of
    // passing by accident.
    bool windowShownWhileAsked = true;
    uitest::whenModal([&](QWidget* modal) {
        asked = qobject_cast<ParticipateDialog*>(modal) != nullptr;
        windowShownWhileAsked = builder && builder->mainWindow()->isVisible();
        // The close button: nothing stored, asked again next time.
        modal->close();
    });
    start();
    // Checked with no wait in between, so the dialog has to be shown and closed inside start().
    // The window is given time only afterwards.
    EXPECT_TRUE(asked);
    EXPECT_FALSE(windowShownWhileAsked);
    EXPECT_TRUE(waitForShownWindow());
    EXPECT_TRUE(ParticipateDialog::shouldBeShown());
}

TEST_F(Wiring, WindowComesWithoutTheQuestionOnceAnswered)
{
    useFakePlugin();
    // Anything modal during the start would be the question.
    bool sawModal = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // Before the builder exists any modal window counts as the question; later the main window
        // itself is excepted. Closing the intruder keeps start() from blocking, so the test fails
        // on sawModal and does not hang.
        if (modal && (!builder || modal != builder->mainWindow())) {
            sawModal = true;
            modal->close();
        }
    });
    watch.start(5);
    start();
    EXPECT_TRUE(waitForShownWindow());
    EXPECT_FALSE(sawModal);
}

// Free memory at start → whether the RAM icon shows.
struct MemoryCase {
    // Becomes the suffix of the test's name, so it must be unique within the list and made of
    // letters, digits or underscores.
    const char* name;
    std::uint64_t bytes;
    bool icon;
};

class FreeMemory : public Wiring, public ::testing::WithParamInterface<MemoryCase> {};

TEST_P(FreeMemory, OnlyTheIconTellsOfLowMemory)
{
    const MemoryCase m = GetParam();
    // Replaces the 8 GiB from SetUp() and must come before start(). The case is captured by value
    // because the source stays installed until TearDown(), when the locals of this body are gone.
    SingleImageUIBuilder::setFreeMemorySource([m] { return m.bytes; });
    useFakePlugin();
    start();
    ASSERT_TRUE(waitForShownWindow());
    EXPECT_EQ(ui()->RamWarningIcon->isVisible(), m.icon);
    if (m.icon)
        EXPECT_EQ(ui()->RamWarningIcon->toolTip(), "Less than 2GB of free RAM. Please close programs you do not need.");
    // No box: the window is the only one up.
    for (QWidget* shown : QApplication::topLevelWidgets())
        EXPECT_TRUE(!shown->isVisible() || shown == window()) << shown->metaObject()->className();
}

// The middle cases pin the limit to one byte: 2048 << 20 is 2147483648, which shows no icon, while
// 2147483647 does. The comparison is therefore a strict "less than".
INSTANTIATE_TEST_SUITE_P(Wiring, FreeMemory,
                         ::testing::Values(MemoryCase{"OneAndAHalfGiB", std::uint64_t(1536) << 20, true},
                                           MemoryCase{"JustBelow2048MiB", (std::uint64_t(2048) << 20) - 1, true},
                                           MemoryCase{"Exactly2048MiB", std::uint64_t(2048) << 20, false},
                                           MemoryCase{"EightGiB", std::uint64_t(8) << 30, false}),
                         [](const ::testing::TestParamInfo<MemoryCase>& info) { return std::string(info.param.name); });

TEST_F(Wiring, PreviewShowsItsLabelAndAChangeByTheUserHidesIt)
{
    useFakePlugin();
    start();
    ASSERT_TRUE(waitForShownWindow());
    openInCompareView(writeColourPicture(folder + "/colours.png"));
    ASSERT_TRUE(ui()->previewButton->isEnabled());
    // The label has to be hidden at this point, or its appearance after the run would prove
    // nothing.
    EXPECT_FALSE(ui()->previewLabel->isVisible());
    QSignalSpy ends(c().threadStatusHandler.get(), &ThreadStatusHandler::processingOfTasksFinished);
    QTest::mouseClick(ui()->previewButton, Qt::LeftButton);
    ASSERT_TRUE(waitForTasksEnd(ends));
    EXPECT_TRUE(waitUntil([&] { return ui()->previewLabel->isVisible(); }, 5000));
    EXPECT_EQ(ui()->previewLabel->text(), "PREVIEW");
    EXPECT_TRUE(uitest::screenshot(window(), "wiring_preview_label"));
    EXPECT_TRUE(ui()->saveButton->isEnabled());

    // The model setting the sliders leaves the label.
    const int before = panel()->blurSlider->value();
    // Picks a value unlike the current one: 2 becomes 3, anything else becomes 2. The check that
    // the slider really moved guards the test, since a slider that stood still would leave the
    // label visible for the wrong reason.
    c().processingSettings->setPsfSize(before == 2 ? 3 : 2);
    c().processingSettingsModel->loadItemSettingsToUI(c().imageDataStorage->currentHash());
    ASSERT_NE(panel()->blurSlider->value(), before);
    EXPECT_TRUE(ui()->previewLabel->isVisible());

    // A click on the sharpness slider does not.
    ExtendedSlider* slider = panel()->sharpnessSlider;
    // The result is checked without a wait, so the label must be hidden by the time the simulated
    // click returns.
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() / 4, slider->height() / 2));
    EXPECT_FALSE(ui()->previewLabel->isVisible());
}

// Records, in order, what CANCEL's click does to the window and the back end.
class CancelOrder : public QObject {
public:
    // Watches both widgets without owning them; they and the transmitter must outlive this object.
    // Qt drops an event filter when the filter object is destroyed, so nothing has to be removed
    // by hand.
    CancelOrder(QWidget* stop, QWidget* label, const Transmitter* transmitter)
        : stop(stop),
          label(label),
          transmitter(transmitter)
    {
        stop->installEventFilter(this);
        label->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The cancel state is sampled at the moment of the event, which ties the widget changes
        // and the cancel request into one order. Both events arrive after the widget has changed,
        // so isEnabled() already gives the new state; enabling CANCEL is not recorded.
        const QString cancel = transmitter->isCancelled() ? "cancel raised" : "no cancel";
        if (watched == stop && event->type() == QEvent::EnabledChange && !stop->isEnabled())
            steps << "CANCEL disabled, " + cancel + (label->isVisible() ? ", label shown" : ", label hidden");
        if (watched == label && event->type() == QEvent::Hide)
            steps << "label hidden, " + cancel + (stop->isEnabled() ? ", CANCEL enabled" : ", CANCEL disabled");
        // False lets the event go on to the widget, so watching does not alter the behaviour under
        // test.
        return false;
    }
    QStringList steps;

private:
    QWidget* stop;
    QWidget* label;
    const Transmitter* transmitter;
};

TEST_F(Wiring, CancelDuringAHeldPreviewDisablesItselfCancelsAndHidesTheLabelInThatOrder)
{
    useFakePlugin();
    start();
    ASSERT_TRUE(waitForShownWindow());
    const QString hash = openInCompareView(writeColourPicture(folder + "/colours.png"));
    QSignalSpy ends(c().threadStatusHandler.get(), &ThreadStatusHandler::processingOfTasksFinished);
    // As after an earlier preview.
    c().imageModel->setPreview(true);
    ASSERT_TRUE(ui()->previewLabel->isVisible());

    // This preview waits in the plug-in until cancelled.
    fake().estimationWaitsForCancel = true;
    // Taken before the click, so a higher number later proves that this run has entered the
    // plug-in and is held there. Cancelling earlier could hit a run that has not reached it yet.
    const int callsBefore = fake().operationCalls;
    QTest::mouseClick(ui()->previewButton, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return fake().operationCalls > callsBefore; }));
    ASSERT_TRUE(ui()->stopButton->isEnabled());
    ASSERT_TRUE(ui()->previewLabel->isVisible());
    ASSERT_FALSE(ui()->saveButton->isEnabled());
    // The fake keeps the pointer under another type; the cast gives access to isCancelled() and
    // yields null when the object is no Transmitter.
    auto* transmitter = dynamic_cast<Transmitter*>(fake().transmitter);
    ASSERT_NE(transmitter, nullptr);
    CancelOrder order(ui()->stopButton, ui()->previewLabel, transmitter);

    QTest::mouseClick(ui()->stopButton, Qt::LeftButton);
    // Read straight after the click, with no event loop in between, so the steps must happen
    // within the click handler. Hiding the label first would instead give "label hidden, no
    // cancel, CANCEL enabled" as the first entry.
    EXPECT_EQ(order.steps,
              QStringList({"CANCEL disabled, no cancel, label shown", "label hidden, cancel raised, CANCEL disabled"}));
    ASSERT_TRUE(waitForTasksEnd(ends));
    EXPECT_EQ(c().threadStatusHandler->lastProcessingStatus(), int(ProcessingStatus::Cancelled));
    EXPECT_TRUE(waitUntil([&] { return !boxes.isEmpty(); }, 5000));
    EXPECT_EQ(boxes, QStringList{"Processing was cancelled by user"});
    // Gives late events a chance to enable a button or show the label again before the final state
    // is checked.
    QTest::qWait(50);
    EXPECT_FALSE(ui()->saveButton->isEnabled());
    EXPECT_FALSE(ui()->previewLabel->isVisible());
    EXPECT_FALSE(ui()->stopButton->isEnabled());
    EXPECT_EQ(c().imageDataStorage->currentHash(), hash);
}

// A control of the settings panel the user moves with the mouse.
struct ControlCase {
    const char* name;
    // A function and not a widget, because the cases are created before any window exists; the
    // test calls it once the panel is there. Lambdas without captures convert to this type.
    ExtendedSlider* (*slider)(Ui::AdvancedSettings*);
};

class UserChanges : public Wiring, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(UserChanges, MarkTheSelectedImagesAndAModelLoadDoesNot)
{
    useFakePlugin();
    start();
    ASSERT_TRUE(waitForShownWindow());
    builder->viewModes()->configureBatchViewMode();
    ImageDataStorage& storage = *c().imageDataStorage;
    // No file is written for either path: the test needs the hashes and states of the two entries,
    // not their pictures.
    const QString selected = storage.addImage(folder + "/a.jpg");
    const QString other = storage.addImage(folder + "/b.jpg");
    c().processingSettings->initSettings(selected);
    c().processingSettings->initSettings(other);
    // A small model takes the place of the image list: row 0 stands for the first image added and
    // row 1 for the second. It is declared before the selection model that refers to it, so it is
    // destroyed after it.
    QStandardItemModel cells(2, 1);
    QItemSelectionModel selection(&cells);
    builder->selection()->setSelectionModel(&selection);
    selection.select(cells.index(0, 0), QItemSelectionModel::Select);
    ASSERT_EQ(builder->selection()->selectedHashes(), QStringList{selected});
    window()->settingsFrame()->enableControlFrame();
    // Both states are reset after the selection is made, so a later ToBeProcessed can only come
    // from what follows.
    storage.setState(selected, NotSelected);
    storage.setState(other, NotSelected);

    // The model loads another image's settings: the slider moves, nothing is marked.
    ExtendedSlider* slider = GetParam().slider(panel());
    ASSERT_TRUE(slider->isEnabled());
    // The three values are all changed, so whichever slider the case picks has to move: size 2
    // becomes 3 and others 2, Regularized becomes Fast and others Regularized, a negative
    // sharpness becomes 0.5 and others -0.5.
    UIParameters moved = c().processingSettings->parameters(other);
    moved.psfSize = moved.psfSize == 2 ? 3 : 2;
    moved.deconvolutionType = moved.deconvolutionType == DeconvolutionMethod::Regularized
                                  ? DeconvolutionMethod::Fast
                                  : DeconvolutionMethod::Regularized;
    moved.sharpness = moved.sharpness < 0 ? 0.5 : -0.5;
    c().processingSettings->initSettings(other, moved);
    const int before = slider->value();
    c().processingSettingsModel->loadItemSettingsToUI(other);
    ASSERT_NE(slider->value(), before);
    EXPECT_EQ(storage.state(selected), NotSelected);
    EXPECT_EQ(storage.state(other), NotSelected);

    // The user clicks at the far end from where it stands.
    const bool nearStart = slider->value() - slider->minimum() < slider->maximum() - slider->value();
    // On a range of 0 to 10, a slider at 3 has 3 below and 7 above it, so the click lands 3 pixels
    // from the right edge; at 7 it lands 3 pixels from the left. A click where the handle already
    // stands might change nothing.
    const QPoint end(nearStart ? slider->width() - 3 : 3, slider->height() / 2);
    const int beforeClick = slider->value();
    QTest::mouseClick(slider, Qt::LeftButton, {}, end);
    ASSERT_NE(slider->value(), beforeClick);
    // The panel shows the settings of the other image, yet the selected one is marked: the
    // selection decides, not the image last loaded into the sliders.
    EXPECT_EQ(storage.state(selected), ToBeProcessed);
    EXPECT_EQ(storage.state(other), NotSelected);
    // The handler was given the address of a local object, so it is detached before that object
    // goes out of scope.
    builder->selection()->setSelectionModel(nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Wiring, UserChanges,
    ::testing::Values(ControlCase{"BlurSlider", [](Ui::AdvancedSettings* f) { return f->blurSlider; }},
                      ControlCase{"DeconvolutionSlider",
                                  [](Ui::AdvancedSettings* f) { return f->deconvolutionSlider; }},
                      ControlCase{"SharpnessSlider", [](Ui::AdvancedSettings* f) { return f->sharpnessSlider; }}),
    [](const ::testing::TestParamInfo<ControlCase>& info) { return std::string(info.param.name); });

TEST_F(Wiring, GpuMemoryWarningShowsTheIconUntilTheTaskEnds)
{
    useFakePlugin();
    start();
    ASSERT_TRUE(waitForShownWindow());
    openInCompareView(writeColourPicture(folder + "/colours.png"));
    ASSERT_FALSE(ui()->GpuWarningIcon->isVisible());
    // As the tools menu says with a GPU present and in use.
    window()->updateGpuState(true);
    fake().gpuWarningCode = GpuWarning::NotEnoughGpuMemory;
    // Holding the run in the plug-in keeps the task alive long enough to observe the icon; without
    // it the task could end between two looks.
    fake().estimationWaitsForCancel = true;
    QSignalSpy ends(c().threadStatusHandler.get(), &ThreadStatusHandler::processingOfTasksFinished);
    // The icon as each report of the processor arrives, before the window's own receivers.
    QStringList iconAtReports;
    // Context object of the connection: the lambda runs in this object's thread, the GUI thread,
    // even if the signal comes from another one, and the connection ends with the scope. Being
    // declared after the list, it is destroyed before the list the lambda writes to.
    QObject scope;
    QObject::connect(c().imageProcessor.get(), &ImageProcessor::processingFinished, &scope,
                     [&] { iconAtReports << (ui()->GpuWarningIcon->isVisible() ? "shown" : "hidden"); });
    QTest::mouseClick(ui()->processButton, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return ui()->GpuWarningIcon->isVisible(); }));
    EXPECT_EQ(ui()->GpuWarningIcon->toolTip(), "Not sufficient GPU RAM");
    // It stays while the task runs.
    QTest::qWait(200);
    EXPECT_TRUE(ui()->GpuWarningIcon->isVisible());
    QTest::mouseClick(ui()->stopButton, Qt::LeftButton);
    ASSERT_TRUE(waitForTasksEnd(ends));
    // Connected after the wiring: the report has already hidden it.
    EXPECT_EQ(iconAtReports, QStringList{"hidden"});
    EXPECT_FALSE(ui()->GpuWarningIcon->isVisible());
}

TEST_F(Wiring, ClosingTheWindowDuringAHeldRunCancelsItAndCloses)
{
    useFakePlugin();
    start();
    ASSERT_TRUE(waitForShownWindow());
    const QString hash = openInCompareView(writeColourPicture(folder + "/colours.png"));
    fake().estimationWaitsForCancel = true;
    const int callsBefore = fake().operationCalls;
    QStringList reports;
    QObject scope;
    // A direct connection runs the lambda in the emitting thread, so the report is recorded even
    // while close() keeps the GUI thread busy. A queued one would wait for an event loop that this
    // test does not run again.
    QObject::connect(
        c().imageProcessor.get(), &ImageProcessor::processingFinished, &scope,
        [&](const QString& h, int status) { reports << QString("%1 %2").arg(h == hash ? "current" : h).arg(status); },
        Qt::DirectConnection);
    QTest::mouseClick(ui()->processButton, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return fake().operationCalls > callsBefore; }));

    QElapsedTimer clock;
    clock.start();
    window()->close();
    EXPECT_FALSE(window()->isVisible());
    // Well before the fake would give up waiting by itself.
    EXPECT_LT(clock.elapsed(), 15000);
    // A limit of zero leaves no time to wait, so the threads must already be finished when close()
    // returns. It also means that nothing is still adding to reports when it is read below.
    EXPECT_TRUE(c().threadStatusHandler->waitForThreads(0));
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_EQ(reports.front(), QString("current %1").arg(int(ProcessingStatus::Cancelled)));
}

TEST_F(Wiring, SaveAfterAPreviewRunsTheWholeImageAndSavesItOnce)
{
    ASSERT_TRUE(previewColourPicture());
    QSignalSpy& ends = *previewEnds;
    const QString saved = folder + "/colours_velk.png";
    EXPECT_FALSE(QFile::exists(saved));

    // SAVE after a preview: the whole image first, then the save.
    QTest::mouseClick(ui()->saveButton, Qt::LeftButton);
    // The flag must be up as soon as the click returns, since it is what tells the end of this run
    // from that of an ordinary one. It has to be down again after the save.
    EXPECT_TRUE(c().processingController->isFullImageProcessingForSaving());
    ASSERT_TRUE(waitForTasksEnd(ends, 2));
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(saved); }, 5000));
    EXPECT_FALSE(c().processingController->isFullImageProcessingForSaving());
    EXPECT_TRUE(boxes.isEmpty()) << qPrintable(boxes.join('\n'));
    EXPECT_TRUE(waitUntil([&] { return finishedBoxes == 1; }, 5000));

    // A later preview saves nothing.
    QFile::remove(saved);
    QTest::mouseClick(ui()->previewButton, Qt::LeftButton);
    ASSERT_TRUE(waitForTasksEnd(ends, 3));
    // An unwanted save cannot be awaited, so the test gives it 300 ms to begin, then waits until
    // no processing is left before looking for the file.
    QTest::qWait(300);
    EXPECT_TRUE(waitUntil([&] { return !c().threadStatusHandler->isProcessing(); }, 5000));
    EXPECT_FALSE(QFile::exists(saved));
    EXPECT_EQ(finishedBoxes, 1);
}

// How the whole-image run that SAVE started ends.
struct FullRunEnd {
    const char* name;
    int status;
    // Pointer to the counter in the fake's state that triggers this ending, so one test body
    // serves both the cancelled and the failed case.
    int FakePluginState::*at;
};

class FullRunForSaving : public Wiring, public ::testing::WithParamInterface<FullRunEnd> {};

TEST_P(FullRunForSaving, ThatDidNotFinishLeavesTheNextPreviewUnsaved)
{
    const FullRunEnd end = GetParam();
    ASSERT_TRUE(previewColourPicture());
    QSignalSpy& ends = *previewEnds;
    const QString saved = folder + "/colours_velk.png";

    // The whole-image run's first operation ends it.
    fake().*end.at = fake().operationCalls + 1;
    QTest::mouseClick(ui()->saveButton, Qt::LeftButton);
    ASSERT_TRUE(waitForTasksEnd(ends, 2));
    // Cleared before the next preview, which has to succeed for the test to mean anything.
    fake().*end.at = 0;
    EXPECT_EQ(c().threadStatusHandler->lastProcessingStatus(), end.status);
    EXPECT_FALSE(c().processingController->isFullImageProcessingForSaving());
    EXPECT_FALSE(ui()->saveButton->isEnabled());

    // The next task is a preview that succeeds: nothing is saved unasked.
    QTest::mouseClick(ui()->previewButton, Qt::LeftButton);
    ASSERT_TRUE(waitForTasksEnd(ends, 3));
    QTest::qWait(300);
    EXPECT_TRUE(waitUntil([&] { return !c().threadStatusHandler->isProcessing(); }, 5000));
    // The three ends are the first preview, the broken whole-image run and the second preview. A
    // fourth would mean that the earlier request to save was still pending.
    EXPECT_EQ(ends.count(), 3) << "no further run was started";
    EXPECT_FALSE(QFile::exists(saved));
    EXPECT_TRUE(ui()->saveButton->isEnabled());
}

// The two cases differ in the status reported and in the counter used; what the user sees
// afterwards has to be the same.
INSTANTIATE_TEST_SUITE_P(
    Wiring, FullRunForSaving,
    ::testing::Values(FullRunEnd{"Cancelled", ProcessingStatus::Cancelled, &FakePluginState::cancelAtCall},
                      FullRunEnd{"Failed", ProcessingStatus::Failed, &FakePluginState::failAtCall}),
    [](const ::testing::TestParamInfo<FullRunEnd>& info) { return std::string(info.param.name); });

// The participation answer at the start decides whether PROCESS shares its kernel.
class Participation : public Wiring, public ::testing::WithParamInterface<bool> {};

TEST_P(Participation, TheAnswerAtTheStartDecidesWhetherProcessSendsTheKernel)
{
    const bool ticked = GetParam();
    UploadProxy proxy;
    ASSERT_TRUE(proxy.start());
    storetest::UploadConfig config;
    // Neither consent nor sharing is on at first, so sharing found enabled after the start can
    // only come from the answer given in the dialog. The settings are applied before start() reads
    // them.
    config.consent = false;
    config.sharing = false;
    config.apply();
    useFakePlugin();
    bool asked = false;
    uitest::whenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<ParticipateDialog*>(modal);
        asked = dialog != nullptr;
        // The comma expression drops the bool from close(), since the lambda must return void for
        // the ASSERT_NE further down to compile.
        if (!dialog) return modal->close(), void();
        auto* box = dialog->findChild<QCheckBox*>("participateCheckBox");
        ASSERT_NE(box, nullptr);
        EXPECT_FALSE(box->isChecked());
        // Aims at the tick mark near the left edge; the middle of a wide check box may lie beyond
        // its text, where a click has no effect.
        if (ticked) QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
        EXPECT_EQ(box->isChecked(), ticked);
        QTest::mouseClick(dialog->findChild<QPushButton*>("okButton"), Qt::LeftButton);
    });
    start();
    ASSERT_TRUE(asked);
    ASSERT_TRUE(waitForShownWindow());
    EXPECT_FALSE(ParticipateDialog::shouldBeShown());
    EXPECT_EQ(isPsfSharingEnabled(), ticked);

    openInCompareView(writeColourPicture(folder + "/colours.png"));
    QSignalSpy ends(c().threadStatusHandler.get(), &ThreadStatusHandler::processingOfTasksFinished);
    QTest::mouseClick(ui()->processButton, Qt::LeftButton);
    ASSERT_TRUE(waitForTasksEnd(ends));
    EXPECT_EQ(c().threadStatusHandler->lastProcessingStatus(), int(ProcessingStatus::Done));
    QStringList kernels;
    for (const QFileInfo& file : QDir(profilesFolder()).entryInfoList({"*.psf"}, QDir::Files, QDir::Name))
        kernels << file.fileName();
    // This walk also visits the top folder, so a kernel stored there is listed twice. That does no
    // harm, as the list is used only for its first entry and for being non-empty. SetUp() emptied
    // the folder, so the files come from this run.
    QDirIterator below(profilesFolder(), {"*.psf"}, QDir::Files, QDirIterator::Subdirectories);
    while (below.hasNext()) kernels << QFileInfo(below.next()).fileName();
    ASSERT_FALSE(kernels.isEmpty());
    // Evaluated anew in each round of the wait, because requests arrive while events run. A match
    // is a PUT whose target contains the file name of the first kernel.
    const auto sentKernel = [&] {
        for (const RecordedRequest& request : proxy.requests)
            if (request.method == "PUT" && request.target.contains(kernels.front().toUtf8())) return true;
        return false;
    };
    if (ticked) {
        EXPECT_TRUE(waitUntil(sentKernel, 10000)) << proxy.requests.size() << " requests";
    } else {
        // There is nothing to wait for when no upload is expected, so half a second is allowed for
        // one to show up. A request of any kind fails the test, not just a PUT.
        QTest::qWait(500);
        EXPECT_TRUE(proxy.requests.isEmpty()) << proxy.requests.size() << " requests";
    }
}

INSTANTIATE_TEST_SUITE_P(Wiring, Participation, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Ticked" : "Unticked");
                         });

#ifdef VELK_REAL_PLUGIN
// Mean of the squared differences between horizontal neighbours, over the gray levels.
double edgeEnergy(const QImage& picture)
{
    // A row of 10, 20, 20 gives differences of 10 and 0, hence a mean of 50. There is one pair
    // fewer than pixels in a row, so the picture must be at least two pixels wide or the division
    // is by zero.
    const QImage gray = picture.convertToFormat(QImage::Format_Grayscale8);
    double sum = 0;
    for (int y = 0; y < gray.height(); ++y) {
        const uchar* row = gray.constScanLine(y);
        for (int x = 1; x < gray.width(); ++x) sum += double(row[x] - row[x - 1]) * (row[x] - row[x - 1]);
    }
    return sum / (double(gray.width() - 1) * gray.height());
}

// Mean absolute difference of the left and right halves of a picture, over the gray levels.
double halvesDifference(const QImage& picture)
{
    // Equal halves give 0. With an odd width the last column is left out: 101 pixels make two
    // halves of 50. The picture needs at least two columns and one row.
    const QImage gray = picture.convertToFormat(QImage::Format_Grayscale8);
    const int half = gray.width() / 2;
    double sum = 0;
    for (int y = 0; y < gray.height(); ++y)
        for (int x = 0; x < half; ++x)
            sum += std::abs(int(gray.pixel(x, y) & 0xff) - int(gray.pixel(x + half, y) & 0xff));
    return sum / (double(half) * gray.height());
}

TEST_F(Wiring, RealPluginDeblursABlurredCropInCompareView)
{
    // The centre of a sample photograph, blurred in linear light as a soft lens would.
    const Photo photo = loadPhoto("coins.png");
    // The crop must fit into the photograph: the sizes are unsigned, so a smaller one would wrap
    // around in the subtraction below and give huge offsets.
    const std::size_t width = 256, height = 192;
    const std::size_t left = (photo.width - width) / 2, top = (photo.height - height) / 2;
    Photo linear{width, height, 1, std::vector<double>(width * height)};
    for (std::size_t y = 0; y < height; ++y)
        for (std::size_t x = 0; x < width; ++x) linear.at(x, y) = srgbDecode(photo.at(left + x, top + y));
    // Blurring averages light, so it works on decoded values; the result is encoded again before
    // the noise is added and the picture is stored.
    Photo blurred = blurNaive(linear, gaussianKernel(9, 1.6));
    for (double& v : blurred.values) v = srgbEncode(v);
    addNoise(blurred, 0.003, 11);
    QImage input(int(width), int(height), QImage::Format_RGB888);
    for (std::size_t y = 0; y < height; ++y)
        for (std::size_t x = 0; x < width; ++x) {
            // The noise can push a value slightly below 0 or above 1, which QColor::fromRgbF()
            // does not take as an ordinary colour.
            const double v = std::clamp(blurred.at(x, y), 0.0, 1.0);
            input.setPixelColor(int(x), int(y), QColor::fromRgbF(v, v, v));
        }
    const QString path = folder + "/coins_soft.png";
    ASSERT_TRUE(input.save(path, "PNG"));

    // Started without useFakePlugin(), so the plug-in comes from the build's shared folder.
    start();
    ASSERT_TRUE(waitForShownWindow());
    window()->resize(1100, 760);
    openInCompareView(path);
    ASSERT_TRUE(ui()->processButton->isEnabled());
    QSignalSpy ends(c().threadStatusHandler.get(), &ThreadStatusHandler::processingOfTasksFinished);
    QTest::mouseClick(ui()->processButton, Qt::LeftButton);
    bool barSeen = false;
    ASSERT_TRUE(waitUntil(
        [&] {
            // Remembers a single sighting, because the bar may be hidden again before the end is
            // noticed. The wait is four minutes instead of the usual one, as real computation runs
            // here.
            barSeen = barSeen || ui()->compareView->progressBar()->isVisible();
            return ends.count() > 0;
        },
        240000));
    EXPECT_TRUE(barSeen);
    EXPECT_EQ(c().threadStatusHandler->lastProcessingStatus(), int(ProcessingStatus::Done));
    EXPECT_TRUE(boxes.isEmpty()) << qPrintable(boxes.join('\n'));
    ASSERT_TRUE(waitUntil([&] { return ui()->saveButton->isEnabled(); }, 5000));
    QTest::qWait(100);

    const QImage original = c().imageModel->originalImage();
    const QImage processed = c().imageModel->processedImage();
    // The two energies are means per pixel pair, comparable only for pictures of the same size.
    ASSERT_EQ(processed.size(), original.size());
    // Deblurring brings edges back.
    EXPECT_GT(edgeEnergy(processed), 1.3 * edgeEnergy(original));
    const QImage shown = ui()->compareView->grab().toImage();
    // Taken from the widget as drawn, not from the model, so it also fails when the view shows the
    // same content on both sides.
    EXPECT_GT(halvesDifference(shown), 0.5);
    EXPECT_TRUE(uitest::screenshot(window(), "wiring_real_compare"));
}
#endif

}  // namespace
