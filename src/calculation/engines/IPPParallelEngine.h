#pragma once
// CPU tile runner: one worker thread per hardware thread for each parallel
// call, created and joined within the call; nothing is kept between calls.
// A call of a single tile runs it on the calling thread as the one worker.

#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "calculation/engines/EngineSetBinding.h"
#include "calculation/engines/ICalculationStepsDelegate.h"
#include "calculation/engines/IParallelEngine.h"
#include "platform/FftwPlans.h"

// One worker of runTilesParallel: takes indices until the end-of-queue index
// and keeps the first exception it meets. Its tiles run on the engine sets
// bound where the record was made (the caller of runTilesParallel).
template <typename T>
struct IPPParallelProcessor {
    using Size = GeneralSize<std::size_t>;

    BoundEngineSets engineSets;
    std::function<Size()> nextIndex;
    std::function<RawImage<T>(const Size&)> produce;
    std::function<void(const RawImage<T>&, const Size&)> consume;
    std::exception_ptr error;
    // Called as the worker leaves, however it leaves (may be empty).
    std::function<void()> finished;
    // Threads this worker's tiles may use: the free workers over the tiles
    // when there are fewer tiles than workers, else 1.
    unsigned share = 1;

    void run();
};

// True on a worker thread of runTilesParallel, while it takes tiles: a tile
// body that runs tiles again runs them inline rather than nesting workers.
bool onTileWorker();
// A transform (or element pass) of fewer values than this stays on one
// thread: handing it out costs more than the threads save.
constexpr std::size_t sharedWorkMinimumArea = std::size_t(1) << 17;
// A transform of a frame this large or larger gains from every free thread:
// split into runs of rows and columns, even a 97 x 97 frame (a prime side,
// a fifth of a millisecond on one thread) runs four times faster on eight.
// Such frames are cut into the same runs on any number of threads, so that
// their values do not depend on it.
constexpr std::size_t sharedTransformMinimumArea = std::size_t(1) << 13;

// How work planned by `planning` transforms frames of `fftSize`: split into
// runs when they may be shared out (estimate planning: a single transform, or
// a grid of fewer windows than workers on some machine), whatever the threads
// at hand.
inline FftwPlanning sharedPlanning(const GeneralSize<std::size_t>& fftSize, FftwPlanning planning)
{
    const bool shared = planning == FftwPlanning::Estimate && fftSize.area() >= sharedTransformMinimumArea;
    return shared ? FftwPlanning::Split : planning;
}

// Threads the calling thread may use for work of its own: a tile worker's
// share (see IPPParallelProcessor::share), elsewhere the OpenMP team size.
unsigned freeThreadsHere();

template <typename T>
class IPPParallelEngine : public IParallelEngine<T> {
public:
    using typename IParallelEngine<T>::Size;
    using typename IParallelEngine<T>::TileProducer;
    using typename IParallelEngine<T>::TileCutter;
    using typename IParallelEngine<T>::CuttingTileProducer;
    using typename IParallelEngine<T>::TileConsumer;

    explicit IPPParallelEngine(ICalculationStepsDelegate<T>* delegate) : delegate(delegate) {}

    void runTilesParallel(CuttingTileProducer producer, TileConsumer consumer, const Size& grid, const Size& tileSize,
                          const Size& step) override;
    void runTiles(TileProducer producer, TileConsumer consumer, const Size& grid) override;
    void runTilesExtracting(CuttingTileProducer producer, TileConsumer consumer, const Size& grid, const Size& tileSize,
                            const Size& step) override;
    RawImage<T> extractTile(const RawImage<T>& image, RawImage<T>& tileBuffer, const Size& index, const Size& tileSize,
                            const Size& step) override;
    // The workers, capped by the OpenMP team size (which a caller or
    // OMP_NUM_THREADS may lower); on a tile worker, its share of them.
    unsigned freeWorkers() const override;

protected:
    // Hardware threads as the system reports them (may be 0 on Linux).
    virtual unsigned hardwareThreads() const;
    // Starts worker `number` (0-based, in start order) on its record.
    virtual std::thread startWorker(IPPParallelProcessor<T>& worker, unsigned number);

private:
    TileCutter cutterFor(const Size& index, const Size& tileSize, const Size& step);

    ICalculationStepsDelegate<T>* delegate;
    // Serialises the host syncs of the images that tile workers cut; after
    // its sync an image's accessors only read it.
    std::mutex syncLock;
};

extern template class IPPParallelEngine<float>;
extern template class IPPParallelEngine<double>;
