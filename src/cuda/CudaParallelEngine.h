#pragma once
// The GPU tile runner: the CPU engine with its threaded runner replaced by a
// sequential one, so no two tiles are ever in the GPU engines at once. Tiles
// are cut through the engine set's current patch engine (a device copy in
// GPU mode). The other slots are the CPU bodies, which run tiles in order.

#include "calculation/engines/ICalculationStepsDelegate.h"
#include "calculation/engines/IPPParallelEngine.h"

template <typename T>
class CudaParallelEngine : public IPPParallelEngine<T> {
public:
    using typename IPPParallelEngine<T>::Size;
    using typename IPPParallelEngine<T>::CuttingTileProducer;
    using typename IPPParallelEngine<T>::TileConsumer;

    explicit CudaParallelEngine(ICalculationStepsDelegate<T>* delegate);
    CudaParallelEngine(const CudaParallelEngine&) = delete;
    CudaParallelEngine& operator=(const CudaParallelEngine&) = delete;

    // Row by row, each consumer call right after its producer, then the
    // installed cancel poll.
    void runTilesParallel(CuttingTileProducer producer, TileConsumer consumer, const Size& grid, const Size& tileSize,
                          const Size& step) override;

private:
    // Not owned: the engine set that holds this engine.
    ICalculationStepsDelegate<T>* delegate;
};

extern template class CudaParallelEngine<float>;
extern template class CudaParallelEngine<double>;
