// PREVIEW of a 24 Mpx 16-bit RGB image in the single-image user interface,
// through the real application core and pipeline with the fake compute
// plug-in handing its input back: from the click to the result in the image
// model. Bound: the steps such a run cannot avoid, timed bare on the same
// selection (cut it out of the 16-bit image, make its 8-bit picture, convert
// that for the model). Fastest of 5 each, and their ratio.

#include <stdlib.h>

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <vector>

#include "FakePlugins.h"
#include "WiringBuilder.h"
#include "app/Application.h"
#include "app/ApplicationCore.h"
#include "core/ImageModel.h"
#include "pipeline/IOLoader.h"
#include "pipeline/IOSaver.h"
#include "pipeline/LoadingController.h"
#include "pipeline/ThreadStatusHandler.h"
#include "ui/MainWindow.h"
#include "ui/ParticipateDialog.h"
#include "ui/ViewModeSwitchController.h"
#include "ui_MainWindow.h"

namespace {

constexpr int runs = 5;
constexpr int width = 6000, height = 4000;

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point begin)
{
    return std::chrono::duration<double>(Clock::now() - begin).count();
}

bool waitUntil(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 600000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// A smooth 16-bit colour picture with some detail.
QImage picture16()
{
    QImage image(width, height, QImage::Format_RGBA64);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<quint16*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            row[4 * x + 0] = quint16((x * 11 + y * 3) & 0xffff);
            row[4 * x + 1] = quint16((y * 13) & 0xffff);
            row[4 * x + 2] = quint16(((x ^ y) * 7) & 0xffff);
            row[4 * x + 3] = 0xffff;
        }
    }
    return image;
}

// The unavoidable steps on an interleaved 16-bit RGB buffer: the rectangle
// copied out, its 8-bit picture, and that converted to the model's format.
QImage bareSteps(const std::vector<quint16>& source, const QRect& r)
{
    std::vector<quint16> cut(std::size_t(r.width()) * r.height() * 3);
    for (int y = 0; y < r.height(); ++y)
        std::memcpy(cut.data() + std::size_t(y) * r.width() * 3,
                    source.data() + (std::size_t(r.top() + y) * width + r.left()) * 3,
                    std::size_t(r.width()) * 3 * sizeof(quint16));
    QImage eight(r.width(), r.height(), QImage::Format_RGB888);
    for (int y = 0; y < r.height(); ++y) {
        uchar* out = eight.scanLine(y);
        const quint16* in = cut.data() + std::size_t(y) * r.width() * 3;
        for (int i = 0; i < r.width() * 3; ++i) out[i] = uchar(in[i] >> 8);
    }
    return eight.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    setenv("HOME", home.path().toUtf8().constData(), 1);
    setenv("APPDATA", home.filePath("appdata").toUtf8().constData(), 1);
    setenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8().constData(), 1);
    setenv("XDG_DATA_HOME", home.filePath("data").toUtf8().constData(), 1);
    if (!getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::filesystem::path shared =
        std::filesystem::path(home.filePath("common").toStdString()) / "TVN shared" / "Velkaro+";
    std::filesystem::create_directories(shared);
    std::filesystem::create_symlink(fakePluginPath("FakeWorkflowWrapper"), shared / "FakeWorkflowWrapper.so");
    setenv("COMMONPROGRAMFILES", home.filePath("common").toUtf8().constData(), 1);
    fakePluginState("FakeWorkflowWrapper").deconvolutionReturnsInput = true;

    Application application(argc, argv);
    const QImage source = picture16();
    const QString path = home.filePath("large16.png");
    if (!source.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    ParticipateDialog::setAnswered();

    auto context = std::make_shared<UIContext>();
    auto core = std::make_unique<ApplicationCore>(std::make_shared<IOLoader>(), std::make_shared<IOLoader>(),
                                                  std::make_shared<IOSaver>(), context);
    auto builder = std::make_unique<WiringBuilder>(context);
    core->start();
    builder->build();
    MainWindow* window = builder->mainWindow();
    waitUntil([&] { return window->isVisible(); });
    window->resize(1400, 900);
    builder->viewModes()->configureCompareViewMode();
    window->setCompareViewMode();
    context->loadingController->addImagesToLoad({path}, true);
    if (!waitUntil([&] {
            return !context->threadStatusHandler->isLoading() && !context->imageModel->originalImage().isNull();
        })) {
        std::fprintf(stderr, "the image did not load\n");
        return 1;
    }
    window->enableControls();

    // At 100 % the selection is what the view shows, as a user previews.
    QTest::mouseClick(window->form()->oneToOneButton, Qt::LeftButton);
    QCoreApplication::processEvents();
    bool arrived = false;
    QObject::connect(context->imageModel.get(), &ImageModel::resultImageSet, [&] { arrived = true; });
    int ends = 0;
    QObject::connect(context->threadStatusHandler.get(), &ThreadStatusHandler::processingOfTasksFinished,
                     [&] { ++ends; });
    double program = std::numeric_limits<double>::max();
    QRect rectangle;
    QSize result;
    for (int i = 0; i < runs; ++i) {
        arrived = false;
        const int endsBefore = ends;
        const auto begin = Clock::now();
        QTest::mouseClick(window->form()->previewButton, Qt::LeftButton);
        if (!waitUntil([&] { return arrived; })) return 1;
        program = std::min(program, seconds(begin));
        waitUntil([&] { return ends > endsBefore; });
        rectangle = context->imageModel->selectionRectangle();
        result = context->imageModel->processedImage().size();
    }

    // The same selection, the steps alone.
    std::vector<quint16> interleaved(std::size_t(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const quint16*>(source.constScanLine(y));
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) interleaved[(std::size_t(y) * width + x) * 3 + c] = row[4 * x + c];
    }
    double bare = std::numeric_limits<double>::max();
    for (int i = 0; i < runs; ++i) {
        const auto begin = Clock::now();
        const QImage made = bareSteps(interleaved, rectangle);
        bare = std::min(bare, seconds(begin));
        if (made.isNull()) return 1;
    }
    std::printf(
        "PREVIEW of %dx%d 16-bit RGB, selection %dx%d (result in the model %dx%d), fastest of %d: "
        "click to model %.1f ms, bare cut + 8-bit + conversion %.2f ms, ratio %.1f\n",
        width, height, rectangle.width(), rectangle.height(), result.width(), result.height(), runs, program * 1e3,
        bare * 1e3, program / bare);

    context->imageDataStorage->setCurrentImageSaved(true);
    window->close();
    core->stopThreads();
    builder.reset();
    core.reset();
    return 0;
}
