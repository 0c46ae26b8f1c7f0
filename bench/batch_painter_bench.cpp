// Painting the 60 visible cells of a 1,000-image batch grid (200 x 200
// thumbnails, captions, metadata strips, state icons) against drawing the same
// thumbnails at the same places with bare QPainter::drawImage. Painting runs
// on the GUI thread only, so both sides use one core.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <memory>

#include "core/ImageDataStorage.h"
#include "pipeline/BatchModel.h"
#include "pipeline/BatchPainterDelegate.h"

namespace {

// The canvas is sized with visibleCells / columns in whole numbers, so visibleCells has to stay a
// multiple of columns: 60 / 10 gives 6 full rows, while 65 would lose the last 5 cells.
constexpr int imageCount = 1000;
constexpr int columns = 10;
constexpr int visibleCells = 60;
const QSize cellSize(210, 240);
// Carries the results from the benchmark to main. They stay 0 when a command-line filter leaves
// the benchmark out, which main tests before it divides.
double fastestCells = 0, fastestBare = 0;

template <typename Work>
double secondsOf(Work work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Fills the grid row by row from the top left: position 23 lies in column 3 and row 2, so its cell
// starts at (630, 480).
QRect cellRect(int position)
{
    return QRect(QPoint((position % columns) * cellSize.width(), (position / columns) * cellSize.height()), cellSize);
}

void paintVisibleCells(benchmark::State& state)
{
    auto storage = std::make_shared<ImageDataStorage>();
    storage->setSingleMode(false);
    std::vector<QImage> thumbnails;
    for (int i = 0; i < imageCount; ++i) {
        const QString hash =
            storage->addImage(QString("/home/user/Pictures/trip/IMG_%1.CR2").arg(i, 4, 10, QChar('0')));
        QImage thumbnail(200, 200, QImage::Format_RGB32);
        thumbnail.fill(QColor::fromHsv(i % 360, 160, 200));
        storage->setImage(hash, thumbnail, QSize(6000, 4000), "1/60 s  |  f2.8  |  ISO 400", false);
        // Images 0, 3, 6 and so on get the other state, so 20 of the 60 visible cells are
        // NotSelected and 40 are ToBeProcessed.
        storage->setState(i, static_cast<ImageState>(i % 3 == 0 ? NotSelected : ToBeProcessed));
        // The bare side draws the very images the storage was given. QImage shares its pixels, so
        // keeping them here copies none.
        if (i < visibleCells) thumbnails.push_back(thumbnail);
    }
    BatchModel model(storage, columns);
    BatchPainterDelegate delegate(cellSize, 5);
    QImage canvas(columns * cellSize.width(), (visibleCells / columns) * cellSize.height(),
                  QImage::Format_ARGB32_Premultiplied);
    QStyleOptionViewItem option;
    option.font = QApplication::font();

    auto cells = [&] {
        QPainter painter(&canvas);
        for (int i = 0; i < visibleCells; ++i) {
            option.rect = cellRect(i);
            // Cell 7 alone is painted as selected, so the selected look is part of the measured
            // work.
            option.state = QStyle::State_Enabled | (i == 7 ? QStyle::State_Selected : QStyle::State_None);
            delegate.paint(&painter, option, model.cellIndex(i));
        }
    };
    auto bare = [&] {
        QPainter painter(&canvas);
        for (int i = 0; i < visibleCells; ++i) {
            const QRect cell = cellRect(i);
            // The left margin of 5 centres a 200 px thumbnail in the 210 px cell.
            painter.drawImage(cell.left() + 5, cell.top() + 10, thumbnails[i]);
        }
    };
    // One untimed pass of each side, so that work done only on first use stays out of the minima.
    cells();
    bare();
    double c = std::numeric_limits<double>::max(), b = c;
    int turn = 0;
    for (auto _ : state) {
        for (int k = 0; k < 2; ++k) {
            // The side that goes first changes every round: cells then bare in round 0, bare then
            // cells in round 1. Neither always profits from running second.
            if ((turn + k) % 2 == 0)
                c = std::min(c, secondsOf(cells));
            else
                b = std::min(b, secondsOf(bare));
        }
        ++turn;
    }
    fastestCells = c;
    fastestBare = b;
    // The benchmark's own time covers both sides of a round, so the cells' share is reported as a
    // counter.
    state.counters["cells_ms"] = c * 1e3;
}
BENCHMARK(paintVisibleCells)->Iterations(9)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plug-in when the application object is constructed, so this has to
    // come first. With "offscreen" no display is needed.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (fastestBare <= 0) return 0;
    std::printf("\n%d visible cells of %d images (200 x 200 thumbnails), fastest of 9 each, one core\n", visibleCells,
                imageCount);
    std::printf("cells %8.3f ms = %6.2f x bare QPainter::drawImage of the same thumbnails (%.3f ms)\n",
                fastestCells * 1e3, fastestCells / fastestBare, fastestBare * 1e3);
    return 0;
}
