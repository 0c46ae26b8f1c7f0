#pragma once
// The GPU parallel engine. No slot runs on the device yet: each one forwards to
// the CPU twin, which reaches pixels through the host accessors.

#include "calculation/engines/ICalculationStepsDelegate.h"
#include "calculation/engines/IPPParallelEngine.h"
#include "calculation/engines/IParallelEngine.h"

template <typename T>
class CudaParallelEngine : public IParallelEngine<T> {
public:
    using typename IParallelEngine<T>::Size;
    using typename IParallelEngine<T>::TileProducer;
    using typename IParallelEngine<T>::TileCutter;
    using typename IParallelEngine<T>::CuttingTileProducer;
    using typename IParallelEngine<T>::TileConsumer;

    explicit CudaParallelEngine(ICalculationStepsDelegate<T>* delegate);
    ~CudaParallelEngine();
    CudaParallelEngine(const CudaParallelEngine&) = delete;
    CudaParallelEngine& operator=(const CudaParallelEngine&) = delete;

    void runTilesParallel(CuttingTileProducer producer, TileConsumer consumer, const Size& grid, const Size& tileSize,
                          const Size& step) override
    {
        twin.runTilesParallel(producer, consumer, grid, tileSize, step);
    }
    void runTiles(TileProducer producer, TileConsumer consumer, const Size& grid) override
    {
        twin.runTiles(producer, consumer, grid);
    }
    void runTilesExtracting(CuttingTileProducer producer, TileConsumer consumer, const Size& grid, const Size& tileSize,
                            const Size& step) override
    {
        twin.runTilesExtracting(producer, consumer, grid, tileSize, step);
    }
    RawImage<T> extractTile(const RawImage<T>& image, RawImage<T>& tileBuffer, const Size& index, const Size& tileSize,
                            const Size& step) override
    {
        return twin.extractTile(image, tileBuffer, index, tileSize, step);
    }

private:
    // Not owned: the engine set that holds this engine.
    ICalculationStepsDelegate<T>* delegate;
    IPPParallelEngine<T> twin;
};

extern template class CudaParallelEngine<float>;
extern template class CudaParallelEngine<double>;
