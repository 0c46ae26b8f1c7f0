#pragma once
// Window tiles on the tile runner: in parallel, or in order on the calling
// thread when there is a single tile or the caller already is a tile worker
// (products are called from tile bodies; nested runners would start N^2
// threads).

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "calculation/engines/ICalculationStepsDelegate.h"
#include "calculation/engines/IPPParallelEngine.h"
#include "calculation/engines/IParallelEngine.h"
#include "calculation/olamat/BandedAdder.h"
#include "platform/Forking.h"

template <typename T>
bool runsWindowTilesInline(const GeneralSize<std::size_t>& grid)
{
    return grid.area() <= 1 || onTileWorker();
}

// Threads each window of `grid` may use for its own transforms and element
// passes at `fftSize`: the free workers when the windows run inline (one at a
// time), else the free workers over the windows (1 with as many windows as
// workers); 1 for small frames.
template <typename T>
unsigned windowThreads(ICalculationStepsDelegate<T>* delegate, const GeneralSize<std::size_t>& grid,
                       const GeneralSize<std::size_t>& fftSize)
{
    if (fftSize.area() < sharedTransformMinimumArea) return 1;
    const unsigned free = std::max(1u, delegate->parallelEngine()->freeWorkers());
    if (runsWindowTilesInline<T>(grid)) return free;
    return static_cast<unsigned>(std::max<std::size_t>(1, free / grid.area()));
}

// f(begin, end) over [0, count) in `threads` contiguous parts on the OpenMP
// team (in order on the calling thread for one), each part a multiple of
// `granule` but the last. f must not throw.
template <typename F>
void splitRange(unsigned threads, std::size_t count, std::size_t granule, F&& f)
{
    granule = std::max<std::size_t>(1, granule);
    const std::size_t parts = std::min<std::size_t>(std::max(1u, threads), (count + granule - 1) / granule);
    if (parts <= 1) {
        if (count) f(std::size_t(0), count);
        return;
    }
    const std::size_t per = ((count + parts - 1) / parts + granule - 1) / granule * granule;
    forParts(static_cast<int>(parts), [&](int part) {
        const std::size_t begin = std::min(count, static_cast<std::size_t>(part) * per),
                          end = std::min(count, begin + per);
        if (begin < end) f(begin, end);
    });
}

// adder.add of the window `index`'s `rows` x `columns` at (left, top), its
// rows split over `threads` in bands.
template <typename T>
void addWindowRows(BandedAdder<T>& adder, const GeneralSize<std::size_t>& index, const T* source, std::size_t stride,
                   const T* weight, std::size_t weightStride, std::size_t rows, std::size_t columns, std::int64_t left,
                   std::int64_t top, unsigned threads)
{
    splitRange(threads, rows, banded_adding::bandRows, [&](std::size_t begin, std::size_t end) {
        adder.add(index, source + begin * stride, stride, weight ? weight + begin * weightStride : nullptr,
                  weightStride, end - begin, columns, left, top + static_cast<std::int64_t>(begin));
    });
}

template <typename T>
void runWindowTiles(ICalculationStepsDelegate<T>* delegate, typename IParallelEngine<T>::CuttingTileProducer producer,
                    typename IParallelEngine<T>::TileConsumer consumer, const GeneralSize<std::size_t>& grid,
                    const GeneralSize<std::size_t>& tileSize, const GeneralSize<std::size_t>& step)
{
    IParallelEngine<T>* parallel = delegate->parallelEngine();
    if (runsWindowTilesInline<T>(grid))
        parallel->runTilesExtracting(std::move(producer), std::move(consumer), grid, tileSize, step);
    else
        parallel->runTilesParallel(std::move(producer), std::move(consumer), grid, tileSize, step);
}

// Every window of `grid` on the tile runner, each adding its windowSize
// result at its step into `output` through the adder it is given, rather
// than handing it to the one consumer. Windows are handed out in the order
// the adder keeps in each band. What no window reached is zeroed.
template <typename T, typename AddWindow>
void addWindowsInBands(ICalculationStepsDelegate<T>* delegate, RawImage<T>& output,
                       const GeneralSize<std::size_t>& grid, const GeneralSize<std::size_t>& windowSize,
                       const GeneralSize<std::size_t>& step, AddWindow addWindow)
{
    using Size = GeneralSize<std::size_t>;
    BandedAdder<T> adder(output, grid, [&](const Size& index) {
        return typename BandedAdder<T>::Rows{static_cast<std::int64_t>(index.height * step.height), windowSize.height};
    });
    auto producer = [&](const Size& handedOut, typename IParallelEngine<T>::TileCutter) -> RawImage<T> {
        const Size index = adder.windowAt(grid.linearIndex(handedOut));
        const typename BandedAdder<T>::Finishing finishing(adder, index);
        addWindow(index, adder);
        return {};
    };
    runWindowTiles<T>(
        delegate, producer, [](const RawImage<T>&, const Size&) {}, grid, windowSize, step);
    adder.zeroUntouched();
}
