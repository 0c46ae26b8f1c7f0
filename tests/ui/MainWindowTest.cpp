/*
 * Drives the main window against a fake of its worker threads. A case sets the fake's fields,
 * calls the window's methods or sends it events, and reads the result from the widgets. Closing is
 * the most involved path: close() blocks in modal boxes, so the answers are armed first and given
 * from inside those runs. Signals and boxes write to one log, so their order is compared as well
 * as their number.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <memory>
#include <string>
#include <vector>

#include "core/ImageDataStorage.h"
#include "core/ImageModel.h"
#include "core/SettingsManager.h"
#include "core/SettingsStore.h"
#include "pipeline/IThreadStatus.h"
#include "support/UiHarness.h"
#include "ui/AdvancedSettings.h"
#include "ui/ClosingDialog.h"
#include "ui/CompareView.h"
#include "ui/LoupeView.h"
#include "ui/MainWindow.h"
#include "ui/QuestionDialog.h"
#include "ui/ScaleComboBox.h"
#include "ui/SingleView.h"
#include "ui/SplitView.h"
#include "ui_AdvancedSettings.h"
#include "ui_MainWindow.h"

namespace {

// The workers' state as the window reads it; the threads end when told.
class FakeThreadStatus : public IThreadStatus {
public:
    bool isProcessing() const override { return processing; }
    bool isLoading() const override { return loading; }
    bool isSingleImageMode() const override { return singleMode; }
    int pendingProcessingTasks() const override { return processing ? 1 : 0; }
    int lastProcessingStatus() const override { return status; }
    bool isCurrentImageSaved() const override { return saved; }
    // Ignores its argument and returns at once, so the caller has to ask again until threadsEnded
    // is set.
    bool waitForThreads(int) override
    {
        ++waits;
        return threadsEnded;
    }

    bool processing = false;
    bool loading = false;
    bool singleMode = true;
    // The close table names the values: 0 done, 1 cancelled, 2 failed, 3 stopped.
    int status = 0;
    bool saved = true;
    // Starts false, so a close cannot finish before answerClose has seen the closing box.
    bool threadsEnded = false;
    int waits = 0;
};

struct Window {
    Window()
    {
        window.setThreadStatusHandler(status);
        window.resetWarnings();
    }
    std::shared_ptr<FakeThreadStatus> status = std::make_shared<FakeThreadStatus>();
    MainWindow window;
    // Refers into window, so it must be declared after it: members are built in this order.
    Ui::MainWindow& ui = *window.form();
};

// Close table.

enum class Answer { None, Yes, No };

// One row of the table: the state before closing, the answer to give, and the log that must come
// out, in order. Answer::None means no question may appear; one that did would be logged and break
// the comparison.
struct CloseCase {
    const char* name;
    bool processing, loading;
    int status;
    bool saved;
    Answer answer;
    std::vector<std::string> expected;
};

// A question is expected just where the workers are idle, the image is unsaved and the status is 0
// or 3. With status 1 or 2, or a saved image, the temporary image is deleted unasked. While
// workers are processing or loading, neither save nor delete may be signalled. In each row exit
// comes before saveUISettings, and the closing box comes last.
const CloseCase closeCases[] = {
    {"idle and saved", false, false, 0, true, Answer::None, {"delete", "exit", "saveUISettings", "closing box"}},
    {"done and unsaved, yes",
     false,
     false,
     0,
     false,
     Answer::Yes,
     {"question", "save", "exit", "saveUISettings", "closing box"}},
    {"done and unsaved, no",
     false,
     false,
     0,
     false,
     Answer::No,
     {"question", "delete", "exit", "saveUISettings", "closing box"}},
    {"stopped and unsaved, yes",
     false,
     false,
     3,
     false,
     Answer::Yes,
     {"question", "save", "exit", "saveUISettings", "closing box"}},
    {"cancelled and unsaved",
     false,
     false,
     1,
     false,
     Answer::None,
     {"delete", "exit", "saveUISettings", "closing box"}},
    {"failed and unsaved", false, false, 2, false, Answer::None, {"delete", "exit", "saveUISettings", "closing box"}},
    {"processing", true, false, 0, false, Answer::None, {"exit", "saveUISettings", "closing box"}},
    {"processing and loading", true, true, 0, false, Answer::None, {"exit", "saveUISettings", "closing box"}},
    {"loading only", false, true, 0, false, Answer::None, {"exit", "saveUISettings", "closing box"}},
};

// gtest finds this by name and prints the case name instead of the raw bytes of the struct.
void PrintTo(const CloseCase& c, std::ostream* os)
{
    *os << c.name;
}

class CloseTest : public ::testing::TestWithParam<CloseCase> {
protected:
    // An empty store makes the last check of the case meaningful: the key must have been written
    // during it.
    void SetUp() override { openSettingsStore()->clear(); }
    void TearDown() override { openSettingsStore()->clear(); }
};

// Answers the modal runs of one close: the question (if any), then the
// closing box, which goes once the fake's threads have ended.
void answerClose(Window& w, Answer answer, std::vector<std::string>& log)
{
    uitest::whenModal([&w, answer, &log](QWidget* modal) {
        // The window itself can be handed over as the modal widget; it is not a box to answer, so
        // arm again for the next one.
        if (modal == &w.window) {
            answerClose(w, answer, log);
            return;
        }
        if (auto* question = qobject_cast<QuestionDialog*>(modal)) {
            log.push_back("question");
            // Armed before the answer is given, since accept() or reject() lets the close go on to
            // the closing box.
            answerClose(w, answer, log);
            if (answer == Answer::Yes)
                question->accept();
            else
                question->reject();
            return;
        }
        if (qobject_cast<ClosingDialog*>(modal)) {
            log.push_back("closing box");
            // Still up while the workers run, and so is the window.
            EXPECT_TRUE(w.window.isVisible());
            EXPECT_FALSE(w.ui.settingsFrame->form()->resetButton->isEnabled());
            EXPECT_FALSE(w.ui.processButton->isEnabled());
            // The box is left open here: the next waitForThreads returns true, and the closing
            // code takes it down.
            w.status->threadsEnded = true;
            return;
        }
        // An unexpected box is logged and closed, so the case fails on the log instead of hanging.
        log.push_back(std::string("other box: ") + modal->metaObject()->className());
        modal->close();
    });
}

TEST_P(CloseTest, ClosesAsTheWorkersAndTheResultRequire)
{
    const CloseCase& c = GetParam();
    Window w;
    auto settings = std::make_shared<SettingsManager>();
    w.window.setSettingsManager(settings);
    w.status->processing = c.processing;
    w.status->loading = c.loading;
    w.status->status = c.status;
    w.status->saved = c.saved;
    // Switched on first, so that finding the panel and button disabled in answerClose proves the
    // close did it.
    w.window.settingsFrame()->enableControlFrame();
    w.ui.processButton->setEnabled(true);
    std::vector<std::string> log;
    QObject::connect(&w.window, &MainWindow::exit, [&] { log.push_back("exit"); });
    QObject::connect(&w.window, &MainWindow::saveUISettings, [&] { log.push_back("saveUISettings"); });
    QObject::connect(&w.window, &MainWindow::saveSingleImageRequested, [&] { log.push_back("save"); });
    QObject::connect(&w.window, &MainWindow::deleteSingleTmpImageRequested, [&] { log.push_back("delete"); });
    w.window.show();
    // Must come before close(), which does not return while a box is open.
    answerClose(w, c.answer, log);
    w.window.close();
    EXPECT_EQ(log, c.expected);
    EXPECT_FALSE(w.window.isVisible());
    EXPECT_GE(w.status->waits, 1);
    EXPECT_FALSE(settings->windowGeometry().isEmpty());
    EXPECT_TRUE(openSettingsStore()->contains("GPU/useGPU"));
}

INSTANTIATE_TEST_SUITE_P(Cases, CloseTest, ::testing::ValuesIn(closeCases),
                         [](const ::testing::TestParamInfo<CloseCase>& info) {
                             // gtest allows letters, digits and underscores in these names, so the
                             // rest is dropped: "done and unsaved, yes" becomes doneandunsavedyes.
                             // Two names that differ in punctuation alone would clash.
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             return name;
                         });

// Zoom keys.

TEST(MainWindowTest, CtrlPlusAndMinusStepTheZoomOnlyInSingleImageMode)
{
    struct Case {
        const char* name;
        bool single;
        int from;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int to;
    };
    // Indexes run from 0 for 5% to 9 for 400%; at either end the key leaves the index where it is.
    const Case cases[] = {
        {"plus", true, 3, Qt::Key_Plus, Qt::ControlModifier, 4},
        {"minus", true, 3, Qt::Key_Minus, Qt::ControlModifier, 2},
        {"plus at 400%", true, 9, Qt::Key_Plus, Qt::ControlModifier, 9},
        {"minus at 5%", true, 0, Qt::Key_Minus, Qt::ControlModifier, 0},
        {"plus without Ctrl", true, 3, Qt::Key_Plus, Qt::NoModifier, 3},
        {"plus in batch mode", false, 3, Qt::Key_Plus, Qt::ControlModifier, 3},
        {"minus in batch mode", false, 3, Qt::Key_Minus, Qt::ControlModifier, 3},
    };
    Window w;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.status->singleMode = c.single;
        // Set anew for each row, because the window is shared and keeps the index of the row
        // before.
        w.ui.scaleComboBox->setCurrentIndex(c.from);
        QTest::keyClick(&w.window, c.key, c.modifiers);
        EXPECT_EQ(w.ui.scaleComboBox->currentIndex(), c.to);
    }
    w.ui.scaleComboBox->setCurrentIndex(9);
    EXPECT_EQ(w.ui.scaleComboBox->currentText(), "400%");
    w.ui.scaleComboBox->setCurrentIndex(0);
    EXPECT_EQ(w.ui.scaleComboBox->currentText(), "5%");
}

// Button regimes.

TEST(MainWindowTest, ProcessButtonsWaitForPendingTasksAndCloseSwapsWithCancel)
{
    Window w;
    // Also checks that Preview and Process agree, so the cases below can speak of one state.
    auto processEnabled = [&] {
        EXPECT_EQ(w.ui.processButton->isEnabled(), w.ui.previewButton->isEnabled());
        return w.ui.processButton->isEnabled();
    };
    EXPECT_FALSE(processEnabled());
    // Both enabling calls are refused while work is pending, though the zoom box does come on.
    w.status->processing = true;
    w.window.enableProcessButtons();
    w.window.enableUIinSingleMode();
    EXPECT_FALSE(processEnabled());
    EXPECT_TRUE(w.ui.scaleComboBox->isEnabled());
    w.status->processing = false;
    w.window.enableProcessButtonInBatchMode();
    EXPECT_FALSE(processEnabled()) << "single-image mode";
    w.status->singleMode = false;
    w.window.enableProcessButtonInBatchMode();
    EXPECT_TRUE(processEnabled());
    w.window.disableControls();
    EXPECT_FALSE(processEnabled());
    EXPECT_FALSE(w.ui.projectsView->isEnabled());
    EXPECT_FALSE(w.ui.settingsFrame->form()->resetButton->isEnabled());
    w.window.enableControls();
    EXPECT_TRUE(processEnabled());
    EXPECT_TRUE(w.ui.projectsView->isEnabled());
    EXPECT_FALSE(w.ui.settingsFrame->form()->resetButton->isEnabled()) << "batch mode keeps the panel off";

    w.window.disableCloseButton();
    // The window is not shown in this case, so isVisible() would be false for both buttons;
    // isVisibleTo tells whether they would appear with it.
    EXPECT_FALSE(w.ui.closeButton->isVisibleTo(&w.window));
    EXPECT_TRUE(w.ui.stopButton->isVisibleTo(&w.window));
    EXPECT_TRUE(w.ui.stopButton->isEnabled());
    // The button switches itself off, so a stop is asked for once.
    w.ui.stopButton->click();
    EXPECT_FALSE(w.ui.stopButton->isEnabled());
    w.window.enableCloseButton();
    EXPECT_TRUE(w.ui.closeButton->isVisibleTo(&w.window));
    EXPECT_TRUE(w.ui.closeButton->isEnabled());
    EXPECT_FALSE(w.ui.stopButton->isVisibleTo(&w.window));
}

// Warning indications.

class GpuWarningTest : public ::testing::Test {
protected:
    bool iconShown() const { return w.ui.GpuWarningIcon->isVisibleTo(&w.window); }
    // The border exists as a colour in the style sheet, so a change of that colour has to be made
    // here too.
    bool borderShown() const { return w.ui.warningFrame->styleSheet().contains("#737472"); }
    bool qualityPlusBlue() const
    {
        return w.ui.settingsFrame->form()->labelSuperQuality->styleSheet().contains("color: #009ad9");
    }
    Window w;
};

TEST_F(GpuWarningTest, MemoryWarningLastsForOneRun)
{
    w.window.updateGpuState(true);
    EXPECT_TRUE(w.ui.GpuLabel->isEnabled());
    EXPECT_TRUE(qualityPlusBlue());
    w.window.showGpuWarning(GpuWarning::NotEnoughGpuMemory);
    EXPECT_TRUE(iconShown());
    EXPECT_TRUE(borderShown());
    EXPECT_EQ(w.ui.GpuWarningIcon->toolTip(), "Not sufficient GPU RAM");
    EXPECT_FALSE(w.ui.GpuLabel->isEnabled());
    EXPECT_FALSE(qualityPlusBlue());
    w.window.hideTemporaryGpuWarning();
    EXPECT_FALSE(iconShown());
    EXPECT_FALSE(borderShown());
    EXPECT_TRUE(w.ui.GpuLabel->isEnabled());
    EXPECT_TRUE(qualityPlusBlue());
}

TEST_F(GpuWarningTest, UnsupportedGpuStaysAndFollowsTheGpuSwitch)
{
    w.window.updateGpuState(true);
    w.window.showGpuWarning(GpuWarning::UnsupportedGpu);
    EXPECT_EQ(w.ui.GpuWarningIcon->toolTip(), "Only NVIDIA GPUs of compute capability 7.5 and higher are supported");
    w.window.hideTemporaryGpuWarning();
    EXPECT_TRUE(iconShown());
    EXPECT_TRUE(borderShown());
    // Switching the GPU off hides the warning without forgetting it; switching it on again shows
    // it.
    w.window.updateGpuState(false);
    EXPECT_FALSE(iconShown());
    EXPECT_FALSE(borderShown());
    EXPECT_FALSE(w.ui.GpuLabel->isEnabled());
    w.window.updateGpuState(true);
    EXPECT_TRUE(iconShown());
    EXPECT_TRUE(borderShown());
}

TEST_F(GpuWarningTest, NoDeviceOnlyGreysTheLabelAndUnusedGpuOnlyStores)
{
    w.window.updateGpuState(true);
    w.window.showGpuWarning(GpuWarning::NoGpu);
    EXPECT_FALSE(iconShown());
    EXPECT_FALSE(borderShown());
    EXPECT_FALSE(w.ui.GpuLabel->isEnabled());

    Window unused;
    unused.window.showGpuWarning(GpuWarning::OutdatedDriver);
    EXPECT_FALSE(unused.ui.GpuWarningIcon->isVisibleTo(&unused.window));
    // Stored: switching the GPU on shows it.
    unused.window.updateGpuState(true);
    EXPECT_TRUE(unused.ui.GpuWarningIcon->isVisibleTo(&unused.window));
}

TEST_F(GpuWarningTest, RamWarningKeepsTheBorder)
{
    // The RAM and GPU warnings share one border, which may go away just when neither needs it.
    // Here the GPU warning is hidden and the GPU switched off, and the border stays for the RAM.
    w.window.showRamWarning("Less than 2GB of free RAM. Please close programs you do not need.");
    EXPECT_TRUE(w.ui.RamWarningIcon->isVisibleTo(&w.window));
    w.window.updateGpuState(true);
    w.window.showGpuWarning(GpuWarning::NotEnoughGpuMemory);
    w.window.hideTemporaryGpuWarning();
    EXPECT_FALSE(iconShown());
    EXPECT_TRUE(borderShown());
    w.window.updateGpuState(false);
    EXPECT_TRUE(borderShown());
}

// Minimum size.

TEST(MainWindowTest, MinimumSizeFitsSmallScreens)
{
    struct Case {
        QSize available, expected;
    };
    // Each side is the smaller of screen and wanted size, but at least 670: 1024 x 600 gives
    // min(1214, 1024) = 1024 by max(600, 670) = 670, and 1300 x 700 gives 1214 by 700.
    const Case cases[] = {{{1024, 600}, {1024, 670}}, {{1920, 1080}, {1214, 715}}, {{800, 600}, {800, 670}},
                          {{600, 500}, {670, 670}},   {{1214, 715}, {1214, 715}},  {{1300, 700}, {1214, 700}}};
    for (const Case& c : cases)
        EXPECT_EQ(minimumSizeForScreen(c.available, QSize(1214, 715)), c.expected)
            << c.available.width() << " x " << c.available.height();

    // The offscreen screen is 800 x 600.
    Window w;
    EXPECT_EQ(w.window.minimumSize(), QSize(1214, 715));
    w.window.fitMinimumSizeToScreen();
    EXPECT_EQ(w.window.minimumSize(), QSize(800, 670));
    // Lowering a minimum does not shrink a widget by itself, so the size is checked separately.
    EXPECT_EQ(w.window.size(), QSize(800, 670));
}

// File-name line.

TEST(MainWindowTest, LongFileNamesKeepTheirHeadAndAsMuchTailAsFits)
{
    Window w;
    QLabel* label = w.ui.fileNameLabel;
    const QString longName = "IMG_20261217_a_very_long_holiday_pic.jpg";
    ASSERT_EQ(longName.length(), 40);
    MetaInformation meta;
    meta.filePath = "/photos/" + longName;

    label->setFixedWidth(90);
    w.window.setMetaData(meta);
    const QString shown = label->text();
    const QFontMetrics metrics = label->fontMetrics();
    // Six characters of head and two dots make 8; a longer text has a real tail, without which
    // endsWith below would pass on an empty string.
    ASSERT_GT(shown.length(), 8);
    EXPECT_TRUE(shown.startsWith(longName.left(6) + ".."));
    EXPECT_TRUE(longName.endsWith(shown.mid(8)));
    EXPECT_LE(metrics.horizontalAdvance(shown), 90);
    // The same form with one more character of tail: a shown length of 12 has a tail of 4, so this
    // takes 5. It must be too wide, which proves the tail is the longest that fits.
    const QString oneMore = longName.left(6) + ".." + longName.right(shown.length() - 8 + 1);
    EXPECT_GT(metrics.horizontalAdvance(oneMore), 90) << "the tail could be longer";

    label->setFixedWidth(600);
    w.window.setMetaData(meta);
    EXPECT_EQ(label->text(), longName);

    // In one pixel the shortest form stays; an 8-character name stays whole.
    struct Case {
        const char* name;
        const char* shown;
    };
    // Shortening needs 8 characters, so names up to that length are left alone. abcde.jpg has 9:
    // its first six, abcde., and two dots give abcde... with three dots in a row.
    const Case cases[] = {{"IMG_20261217_a_very_long_holiday_pic.jpg", "IMG_20.."},
                          {"abcd.jpg", "abcd.jpg"},
                          {"abcde.jpg", "abcde..."},
                          {"abcdef.jpg", "abcdef.."},
                          {"a.b", "a.b"}};
    label->setFixedWidth(1);
    for (const Case& c : cases) {
        meta.filePath = QString("/photos/") + c.name;
        w.window.setMetaData(meta);
        EXPECT_EQ(label->text(), c.shown) << c.name;
    }
}

// Projects list.

TEST(MainWindowTest, ProjectsMenuNotOnTheNewProjectRow)
{
    Window w;
    QStandardItemModel projects;
    projects.appendRow(new QStandardItem("CREATE NEW PROJECT"));
    projects.appendRow(new QStandardItem("Holiday"));
    w.ui.projectsView->setModel(&projects);
    // The view emits this signal under the custom context menu policy alone, so the case also
    // depends on that setting.
    QObject::connect(w.ui.projectsView, &QWidget::customContextMenuRequested, &w.window,
                     &MainWindow::showProjectContextMenu);
    w.window.show();
    QMenu* menu = w.window.projectsContextMenu();
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().first()->text(), "Delete");

    QWidget* viewport = w.ui.projectsView->viewport();
    // Sent straight to the viewport, because visualRect gives viewport coordinates.
    auto rightClick = [&](const QPoint& pos) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, viewport->mapToGlobal(pos));
        QApplication::sendEvent(viewport, &event);
    };
    rightClick(w.ui.projectsView->visualRect(projects.index(0, 0)).center());
    EXPECT_FALSE(menu->isVisible());
    rightClick(w.ui.projectsView->visualRect(projects.index(1, 0)).center());
    EXPECT_TRUE(menu->isVisible());
    // Hidden again, or the next check would pass on the menu still open from this click.
    menu->hide();
    // Twenty pixels under the last row there is no project, yet the menu still opens: row 0 alone
    // is barred.
    const QPoint below = w.ui.projectsView->visualRect(projects.index(1, 0)).bottomLeft() + QPoint(5, 20);
    ASSERT_LT(below.y(), viewport->height());
    rightClick(below);
    EXPECT_TRUE(menu->isVisible());
    menu->hide();

    w.window.selectProject(1);
    EXPECT_EQ(w.ui.projectsView->currentIndex().row(), 1);
    EXPECT_EQ(w.ui.projectsView->selectionModel()->selectedRows().size(), 1);
    // Row 0 must replace row 1 in the selection, not join it.
    w.window.selectProject(0);
    EXPECT_EQ(w.ui.projectsView->selectionModel()->selectedIndexes().size(), 1);
    EXPECT_EQ(w.ui.projectsView->currentIndex().row(), 0);
}

// Views.

QImage syntheticPhoto()
{
    QImage image(640, 420, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 420);
    sky.setColorAt(0, QColor(40, 90, 170));
    sky.setColorAt(1, QColor(230, 200, 150));
    painter.fillRect(image.rect(), sky);
    painter.setBrush(QColor(30, 110, 50));
    // The centre sits on the bottom edge, so just the upper half of the ellipse is drawn.
    painter.drawEllipse(QPoint(200, 420), 260, 140);
    painter.setBrush(QColor(250, 230, 90));
    painter.drawEllipse(QPoint(480, 110), 45, 45);
    return image;
}

TEST(MainWindowTest, ViewModesAndAScreenshotWithAnImage)
{
    Window w;
    auto storage = std::make_shared<ImageDataStorage>();
    auto model = std::make_shared<ImageModel>(storage);
    model->setOriginalImage(syntheticPhoto());
    model->setScale(0.8);
    w.ui.singleView->setImageModel(model);
    w.ui.splitView->setImageModel(model);
    w.ui.compareView->setImageModel(model);
    w.ui.loupeView->setImageModel(model);

    w.window.setSplitViewMode();
    EXPECT_EQ(w.ui.viewStackedWidget->currentWidget(), w.ui.splitWidget);
    EXPECT_TRUE(w.ui.splitButton->isChecked());
    EXPECT_FALSE(w.ui.singleButton->isChecked());
    w.window.setSingleViewMode();
    EXPECT_EQ(w.ui.viewStackedWidget->currentWidget(), w.ui.singleWidget);
    EXPECT_TRUE(w.ui.singleButton->isChecked());
    EXPECT_FALSE(w.ui.splitButton->isChecked());
    EXPECT_FALSE(w.ui.compareButton->isChecked());

    w.ui.singleView->setHotSpot(QPoint(120, 80));
    w.window.propagateHotSpot(0);
    EXPECT_EQ(w.ui.splitView->hotSpot(), QPoint(120, 80));
    EXPECT_EQ(w.ui.compareView->hotSpot(), QPoint(120, 80));

    MetaInformation meta;
    meta.filePath = "/photos/IMG_0042.jpg";
    meta.tags["ISO"] = "100";
    w.window.setMetaData(meta);
    w.status->singleMode = true;
    w.window.enableUIinSingleMode();
    w.window.enableViewModeButtons();
    w.window.updateGpuState(true);
    w.window.show();
    // Lets the window lay itself out, so that the views have their real sizes when the scale is
    // applied; the second call lets the repaints run before the picture.
    QApplication::processEvents();
    w.window.updateViewsWithCurrentScale();
    QApplication::processEvents();
    EXPECT_TRUE(w.ui.processButton->isEnabled());
    EXPECT_TRUE(uitest::screenshot(&w.window, "main-window"));
}

}  // namespace
