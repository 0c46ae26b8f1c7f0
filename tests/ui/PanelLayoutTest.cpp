// The right-hand column of the main window (settings panel, PREVIEW,
// navigator or projects, buttons) at the smallest sizes the window allows: no
// two of its widgets may be drawn over each other, and none may leave the
// window. The column fits the small-screen floor; a taller one raises the
// window's minimum.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "pipeline/IThreadStatus.h"
#include "support/UiHarness.h"
#include "ui/MainWindow.h"
#include "ui_MainWindow.h"

namespace {

class SingleImageStatus : public IThreadStatus {
public:
    bool isProcessing() const override { return false; }
    bool isLoading() const override { return false; }
    bool isSingleImageMode() const override { return true; }
    int pendingProcessingTasks() const override { return 0; }
    int lastProcessingStatus() const override { return 0; }
    bool isCurrentImageSaved() const override { return true; }
    bool waitForThreads(int) override { return true; }
};

// Every control of the column, shown or not; containers (the panel, the navigator frame)
// are left out, their children are listed.
const char* const columnWidgets[] = {
    "algorithmBox",   "labelSpeedVsQuality", "deconvolutionSlider", "labelSpeed",
    "labelQuality",   "labelSuperQuality",   "blurLabel",           "blurSlider",
    "labelMicro",     "labelMedium",         "labelLarge",          "chromaticAberrationsCheckBox",
    "labelRendering", "sharpEdit",           "sharpnessSlider",     "labelDetails",
    "labelContrast",  "denoisingCheckBox",   "denoiseEdit",         "intensitySlider",
    "resetButton",    "saveSettingsButton",  "previewButton",       "navigatorLabel",
    "loupeView",      "fileNameLabel",       "metaDataLabel",       "processButton",
    "saveButton",     "stopButton",          "closeButton",         "projectsLabel",
    "projectsView",
};

struct Placed {
    QString name;
    QRect rect;
};

std::vector<Placed> placedWidgets(QWidget* window)
{
    std::vector<Placed> placed;
    for (const char* name : columnWidgets) {
        auto* widget = window->findChild<QWidget*>(name);
        EXPECT_TRUE(widget) << name;
        if (!widget || !widget->isVisibleTo(window)) continue;
        placed.push_back({name, QRect(widget->mapTo(window, QPoint(0, 0)), widget->size())});
    }
    return placed;
}

// Widgets mapped to the window overlap; "" when none do.
std::string firstOverlap(QWidget* window)
{
    const std::vector<Placed> placed = placedWidgets(window);
    EXPECT_GE(placed.size(), 20u);
    for (std::size_t i = 0; i < placed.size(); ++i) {
        if (!window->rect().contains(placed[i].rect)) return placed[i].name.toStdString() + " leaves the window";
        for (std::size_t j = i + 1; j < placed.size(); ++j)
            if (placed[i].rect.intersects(placed[j].rect))
                return placed[i].name.toStdString() + " and " + placed[j].name.toStdString();
    }
    return {};
}

TEST(PanelLayoutTest, ColumnWidgetsNeverOverlapAtTheSmallestWindowSizes)
{
    struct Case {
        const char* name;
        bool oneImage;
        // A column taller than the small-screen floor, as a larger font or
        // screen resolution makes it.
        int loupeMinimumHeight;
    };
    // One image as the filter plug-in and single mode show it (compare view,
    // navigator), several as the batch mode shows them (projects list).
    for (const Case& c : {Case{"one image", true, 0}, Case{"batch", false, 0}, Case{"taller column", true, 220}}) {
        MainWindow window;
        window.setThreadStatusHandler(std::make_shared<SingleImageStatus>());
        window.resetWarnings();
        Ui::MainWindow& ui = *window.form();
        if (c.loupeMinimumHeight) ui.loupeView->setMinimumHeight(c.loupeMinimumHeight);
        window.setCompareViewMode();
        if (!c.oneImage) window.setOneImageUIinvisible();
        ui.stopButton->hide();
        ui.closeButton->show();
        window.fitMinimumSizeToScreen();
        window.show();

        const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
        const QSize sizes[] = {screen, {1, 1}, {screen.width(), 1}, {1, 715}};
        for (const QSize& asked : sizes) {
            window.resize(asked);
            QApplication::processEvents();
            SCOPED_TRACE(testing::Message() << c.name << ": asked " << asked.width() << " x " << asked.height()
                                            << ", window " << window.width() << " x " << window.height());
            EXPECT_EQ(firstOverlap(&window), "");
        }
        if (c.loupeMinimumHeight) {
            // The window refuses to shrink below the column; back to the
            // floor once the column fits again.
            EXPECT_GT(window.minimumHeight(), 715);
            ui.loupeView->setMinimumHeight(100);
            // The panel's layout requests first, the window's after it.
            for (int pass = 0; pass < 2; ++pass) QApplication::processEvents();
            EXPECT_EQ(window.minimumSize(), QSize(screen.width(), 670));
            continue;
        }
        // The small-screen floor holds for the column as built.
        EXPECT_EQ(window.minimumSize(), QSize(screen.width(), 670));
        window.resize(screen);
        QApplication::processEvents();
        EXPECT_TRUE(uitest::screenshot(&window, c.oneImage ? "main-window-smallest" : "main-window-smallest-batch"));
    }
}

}  // namespace
