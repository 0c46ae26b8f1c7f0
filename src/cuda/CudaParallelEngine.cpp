/*
 * Runs a tiled job strictly in sequence: each producer receives a callable that cuts its own tile
 * on demand, and the tile it returns is consumed before the next index starts. A grid with no rows
 * or no columns calls nothing.
 */
#include "cuda/CudaParallelEngine.h"

#include "calculation/engines/TilePolling.h"

template <typename T>
CudaParallelEngine<T>::CudaParallelEngine(ICalculationStepsDelegate<T>* delegate)
    : IPPParallelEngine<T>(delegate),
      delegate(delegate)
{
}

template <typename T>
void CudaParallelEngine<T>::runTilesParallel(CuttingTileProducer producer, TileConsumer consumer, const Size& grid,
                                             const Size& tileSize, const Size& step)
{
    for (std::size_t row = 0; row < grid.height; ++row)
        for (std::size_t column = 0; column < grid.width; ++column) {
            const Size index{column, row};
            // Captures index by reference, so a producer may call it only during its own call and
            // must not keep it.
            auto cutTile = [this, &index, &tileSize, &step](const RawImage<T>& image) {
                RawImage<T> buffer(tileSize, T(0));
                return this->extractTile(image, buffer, index, tileSize, step);
            };
            RawImage<T> tile = producer(index, cutTile);
            consumer(tile, index);
            // A cancel reaches GPU runs between tiles, as it does the CPU runners.
            if (const auto* poll = TilePollScope::current()) (*poll)();
        }
}

template class CudaParallelEngine<float>;
template class CudaParallelEngine<double>;
