// The single-image user interface over the real application core and
// pipeline, with the fake compute plug-in (or the real one) found in the
// shared folder, as the programs start it.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include "FakePlugins.h"
#include "WiringBuilder.h"
#include "app/ApplicationCore.h"
#include "backend/ThreadSafeImage.h"
#include "core/ImageDataStorage.h"
#include "core/ImageModel.h"
#include "core/ProcessingSettings.h"
#include "core/SettingsStore.h"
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
#include "ui/MainWindow.h"
#include "ui/ParticipateDialog.h"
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
    return fakePluginState("FakeWorkflowWrapper");
}

// A 96 x 64 colour picture.
QString writeColourPicture(const QString& path)
{
    QImage image(96, 64, QImage::Format_RGB888);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) image.setPixelColor(x, y, QColor(x * 2, y * 3, 128));
    image.save(path, "PNG");
    return path;
}

class Wiring : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake().estimationWaitsForCancel = false;
        fake().gpuWarningCode = 0;
        SingleImageUIBuilder::setFreeMemorySource([] { return std::uint64_t(8) << 30; });
        ParticipateDialog::setAnswered();
        folder = QString::fromStdString(uitest::root()) + "/" +
                 QString::fromStdString(::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder.toStdString());
    }

    // The fake in a shared folder of its own (else the build's, with the real plug-in).
    void useFakePlugin()
    {
        const fs::path shared = fs::path(folder.toStdString()) / "common" / "TVN shared" / "Velkaro+";
        fs::create_directories(shared);
        fs::create_symlink(fakePluginPath("FakeWorkflowWrapper"), shared / "FakeWorkflowWrapper.so");
        setenv("COMMONPROGRAMFILES", (folder + "/common").toLocal8Bit().constData(), 1);
    }

    // The program's start: core, builder, the threads, the wiring and the start-up step.
    void start()
    {
        context = std::make_shared<UIContext>();
        core = std::make_unique<ApplicationCore>(std::make_shared<IOLoader>(), std::make_shared<IOLoader>(),
                                                 std::make_shared<IOSaver>(), context);
        builder = std::make_unique<WiringBuilder>(context);
        core->start();
        builder->build();
    }

    void TearDown() override
    {
        if (builder && window()->isVisible()) {
            // Nothing to ask about at the close.
            context->imageDataStorage->setCurrentImageSaved(true);
            window()->close();
        }
        if (core) core->stopThreads();
        builder.reset();
        core.reset();
        unsetenv("COMMONPROGRAMFILES");
        SingleImageUIBuilder::setFreeMemorySource(nullptr);
    }

    MainWindow* window() const { return builder->mainWindow().get(); }
    Ui::MainWindow* ui() const { return window()->form(); }
    Ui::AdvancedSettings* panel() const { return window()->settingsFrame()->form(); }
    const UIContext& c() const { return *context; }

    // Opens the picture in compare view, as opening one image does, and waits for it.
    QString openInCompareView(const QString& path)
    {
        builder->viewModes()->configureCompareViewMode();
        window()->setCompareViewMode();
        c().loadingController->addImagesToLoad({path}, true);
        const QString hash = c().imageDataStorage->currentHash();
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
        return waitUntil([&] { return ends.count() >= count; });
    }

    QString folder;
    std::shared_ptr<UIContext> context;
    std::unique_ptr<ApplicationCore> core;
    std::unique_ptr<WiringBuilder> builder;
};

TEST_F(Wiring, ParticipationQuestionComesBeforeTheWindowWhenDue)
{
    useFakePlugin();
    openSettingsStore()->setValue("ParticipateDialog/shouldBeShown", true);
    bool asked = false;
    bool windowShownWhileAsked = true;
    uitest::whenModal([&](QWidget* modal) {
        asked = qobject_cast<ParticipateDialog*>(modal) != nullptr;
        windowShownWhileAsked = builder && builder->mainWindow()->isVisible();
        // The close button: nothing stored, asked again next time.
        modal->close();
    });
    start();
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
        if (modal && (!builder || modal != builder->mainWindow().get())) {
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
    const char* name;
    std::uint64_t bytes;
    bool icon;
};

class FreeMemory : public Wiring, public ::testing::WithParamInterface<MemoryCase> {};

TEST_P(FreeMemory, OnlyTheIconTellsOfLowMemory)
{
    const MemoryCase m = GetParam();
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
    EXPECT_FALSE(ui()->previewLabel->isVisible());
    QSignalSpy ends(c().threadStatusHandler.get(), &ThreadStatusHandler::processingOfTasksFinished);
    QTest::mouseClick(ui()->previewButton, Qt::LeftButton);
    ASSERT_TRUE(waitForTasksEnd(ends));
    EXPECT_TRUE(waitUntil([&] { return ui()->previewLabel->isVisible(); }, 5000));
    EXPECT_EQ(ui()->previewLabel->text(), "PREVIEW");
    EXPECT_TRUE(ui()->saveButton->isEnabled());

    // The model setting the sliders leaves the label.
    const int before = panel()->blurSlider->value();
    c().processingSettings->setPsfSize(before == 2 ? 3 : 2);
    c().processingSettingsModel->loadItemSettingsToUI(c().imageDataStorage->currentHash());
    ASSERT_NE(panel()->blurSlider->value(), before);
    EXPECT_TRUE(ui()->previewLabel->isVisible());

    // A click on the sharpness slider does not.
    ExtendedSlider* slider = panel()->sharpnessSlider;
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() / 4, slider->height() / 2));
    EXPECT_FALSE(ui()->previewLabel->isVisible());
}

}  // namespace
