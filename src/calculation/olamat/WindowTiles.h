#pragma once
// Window tiles on the tile runner: in parallel, or in order on the calling
// thread when there is a single tile or the caller already is a tile worker
// (products are called from tile bodies; nested runners would start N^2
// threads).

#include <cstddef>

#include "calculation/engines/ICalculationStepsDelegate.h"
#include "calculation/engines/IPPParallelEngine.h"
#include "calculation/engines/IParallelEngine.h"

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
