#pragma once
// Window tiles on the tile runner: in parallel, or in order on the calling
// thread when there is a single tile or the caller already is a tile worker
// (products are called from tile bodies; nested runners would start N^2
// threads).

#include <cstddef>

#include "calculation/engines/ICalculationStepsDelegate.h"
#include "calculation/engines/IPPParallelEngine.h"
#include "calculation/engines/IParallelEngine.h"
#include "calculation/olamat/BandedAdder.h"

template <typename T>
bool runsWindowTilesInline(const GeneralSize<std::size_t>& grid)
{
    return grid.area() <= 1 || onTileWorker();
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

// Every window of `grid` on the tile runner, each adding its result into
// `output` through the band locks of the adder it is given, rather than
// handing it to the one consumer. Windows are handed out down the grid's
// columns, so those that run at once lie step rows apart and seldom wait for
// a band. What no window reached is zeroed.
template <typename T, typename AddWindow>
void addWindowsInBands(ICalculationStepsDelegate<T>* delegate, RawImage<T>& output,
                       const GeneralSize<std::size_t>& grid, const GeneralSize<std::size_t>& windowSize,
                       const GeneralSize<std::size_t>& step, AddWindow addWindow)
{
    using Size = GeneralSize<std::size_t>;
    BandedAdder<T> adder(output);
    auto producer = [&](const Size& handedOut, typename IParallelEngine<T>::TileCutter) -> RawImage<T> {
        const std::size_t k = grid.linearIndex(handedOut);
        addWindow(Size{k / grid.height, k % grid.height}, adder);
        return {};
    };
    runWindowTiles<T>(
        delegate, producer, [](const RawImage<T>&, const Size&) {}, grid, windowSize, step);
    adder.zeroUntouched();
}
