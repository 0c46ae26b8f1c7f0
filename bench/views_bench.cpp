// Painting a 6000 x 4000 picture in the views against a bare
// QPainter::drawImage of the same source rectangle at the same scale and the
// same smoothing: the single view at fit scale and at 100 %, one hand-drag
// step at 100 % (selection moved, scroll bars set, repaint), and the split
// view at 100 %. Painting runs on the GUI thread only, so both sides use one core.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>

#include "core/ImageModel.h"
#include "ui/ImageWidget.h"
#include "ui/SingleView.h"
#include "ui/SplitView.h"
#include "ui/views/ViewScene.h"

namespace {

// At 100 % the 1600 x 1000 view shows 1.6 of the picture's 24 million pixels, one fifteenth of it.
const QSize imageSize(6000, 4000);
const QSize viewSize(1600, 1000);
constexpr int runs = 5;

struct Result {
    double view = 0, bare = 0;
};
// Filled by measure() and printed by main once the benchmarks have run. The key is the printed
// label, so two benchmarks must not share a name.
std::map<std::string, Result> results;

template <typename Work>
double secondsOf(Work work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

QImage photo()
{
    QImage image(imageSize, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // Masking with 255 wraps each channel into a byte, giving ramps that repeat at different
        // periods: pixel (40, 60) has red 280 & 255 = 24, and green and blue 300 & 255 = 44.
        for (int x = 0; x < image.width(); ++x) line[x] = qRgb((x * 7) & 255, (y * 5) & 255, ((x + y) * 3) & 255);
    }
    return image;
}

// The tests' model and wiring, with a large picture.
struct Scene : viewtest::Scene {
    Scene()
    {
        // Original and processed are the same picture, so whichever of them a view paints, its
        // pixels match those the bare side draws from originalImage().
        const QImage image = photo();
        model->setOriginalImage(image);
        model->setProcessedImage(image);
    }
    template <typename View>
    void show(View& view)
    {
        wire(view);
        // The same size as the canvas the benchmarks render into, so the whole view lands on it
        // without clipping.
        view.resize(viewSize);
        view.show();
    }
};

// The bound: the visible source rectangle drawn as the views draw it.
void bareDraw(QImage& canvas, const QImage& image, const QRectF& source, double scale)
{
    QPainter painter(&canvas);
    painter.scale(scale, scale);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The target rectangle is in source units and the painter's scale shrinks it: at a scale of
    // 0.25, for example, a 6000 x 4000 source covers 1500 x 1000 canvas pixels.
    painter.drawImage(QRectF(QPointF(0, 0), source.size()), image, source);
}

// Fastest of `runs` each, alternating the two sides.
void measure(benchmark::State& state, const std::string& name, const std::function<void()>& view,
             const std::function<void()>& bare)
{
    // One untimed call of each side first, so that first-use work such as filling caches stays out
    // of the minimum.
    view();
    bare();
    double v = std::numeric_limits<double>::max(), b = v;
    for (auto _ : state) {
        v = std::min(v, secondsOf(view));
        b = std::min(b, secondsOf(bare));
    }
    results[name] = {v, b};
    state.counters["view_ms"] = v * 1e3;
    state.counters["bare_ms"] = b * 1e3;
}

void singleAtFit(benchmark::State& state)
{
    Scene scene;
    SingleView view;
    scene.show(view);
    // Drops the scale so that the render below has to fit it. Reading the scale must come after
    // that render, as the bare side has to draw at the fitted value.
    scene.model->clearScale();
    QImage canvas(viewSize, QImage::Format_ARGB32_Premultiplied);
    view.render(&canvas);  // the first paint fits the scale
    const double scale = scene.model->scale();
    state.counters["scale"] = scale;
    const QImage image = scene.model->originalImage();
    measure(
        state, "single view, fit scale", [&] { view.render(&canvas); },
        [&] { bareDraw(canvas, image, QRectF(QPointF(0, 0), imageSize), scale); });
}
BENCHMARK(singleAtFit)->Iterations(runs)->Unit(benchmark::kMillisecond);

template <typename View>
void atFull(benchmark::State& state, const std::string& name)
{
    Scene scene;
    View view;
    scene.show(view);
    scene.model->setScale(1.0);
    QImage canvas(viewSize, QImage::Format_ARGB32_Premultiplied);
    const QImage image = scene.model->originalImage();
    // Taken after setScale, since the selection depends on the scale. At 1.0 one source pixel
    // covers one view pixel, so viewSize serves as the size of the source rectangle too.
    const QRectF source(scene.model->selectionRectangle().topLeft(), viewSize);
    measure(
        state, name, [&] { view.render(&canvas); }, [&] { bareDraw(canvas, image, source, 1.0); });
}
void singleAtFull(benchmark::State& state)
{
    atFull<SingleView>(state, "single view, 100 %");
}
BENCHMARK(singleAtFull)->Iterations(runs)->Unit(benchmark::kMillisecond);

void splitAtFull(benchmark::State& state)
{
    atFull<SplitView>(state, "split view, 100 %");
}
BENCHMARK(splitAtFull)->Iterations(runs)->Unit(benchmark::kMillisecond);

void dragStep(benchmark::State& state)
{
    Scene scene;
    SingleView view;
    scene.show(view);
    scene.model->setScale(1.0);
    QImage canvas(viewSize, QImage::Format_ARGB32_Premultiplied);
    const QImage image = scene.model->originalImage();
    QWidget* widget = view.imageWidget();
    const QPoint from(800, 500);
    QMouseEvent press(QEvent::MouseButtonPress, from, widget->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // The press has to reach the widget before the moves, which otherwise would not belong to a
    // drag. No release follows, so the button counts as held throughout the measurement.
    QApplication::sendEvent(widget, &press);
    int step = 0;
    // Back and forth by 10 px, so the selection never reaches the edge.
    auto dragAndPaint = [&] {
        // Step 0 goes to x = 790, step 1 to 810, and so on. measure()'s untimed call takes step 0,
        // so each timed step moves the pointer 20 px and has something new to paint.
        const QPoint to = from + QPoint(step++ % 2 ? 10 : -10, 0);
        // A move is not caused by a button, hence NoButton, while the buttons argument still
        // reports the left one as held.
        QMouseEvent move(QEvent::MouseMove, to, widget->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
        view.render(&canvas);
    };
    // Fixed once, before the first step: the bare side draws the same number of pixels each time,
    // though not from the shifted position.
    const QRectF source(scene.model->selectionRectangle().topLeft(), viewSize);
    measure(state, "single view, hand-drag step at 100 %", dragAndPaint, [&] { bareDraw(canvas, image, source, 1.0); });
}
BENCHMARK(dragStep)->Iterations(runs)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plug-in while QApplication is constructed, so this must come first.
    // The last argument replaces a value already set, and the benchmark needs no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\n%d x %d picture in a %d x %d view, fastest of %d each, one core\n", imageSize.width(),
                imageSize.height(), viewSize.width(), viewSize.height(), runs);
    // Benchmarks left out by a filter have no entry and print no line; the rest come in the map's
    // alphabetical order.
    for (const auto& [name, result] : results)
        if (result.bare > 0)
            std::printf("%-38s %8.3f ms = %6.2f x bare QPainter::drawImage of the same source (%.3f ms)\n",
                        name.c_str(), result.view * 1e3, result.view / result.bare, result.bare * 1e3);
    return 0;
}
