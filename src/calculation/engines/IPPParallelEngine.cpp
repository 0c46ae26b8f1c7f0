#include "calculation/engines/IPPParallelEngine.h"

#include <omp.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "calculation/engines/TileExtraction.h"
#include "calculation/engines/TilePolling.h"

namespace {
thread_local bool tileWorker = false;
thread_local const std::function<void()>* tilePoll = nullptr;
thread_local unsigned workerShare = 1;

constexpr std::size_t endOfQueue = std::numeric_limits<std::size_t>::max();

// The thread as a tile worker with `share` threads for the scope; all is
// restored on the way out (a test or a single tile runs a worker on its own
// thread). Engines with OpenMP loops called from a tile would otherwise
// start a full team inside every worker: each gets its share only.
class WorkerScope {
public:
    explicit WorkerScope(unsigned share)
        : before(tileWorker),
          shareBefore(workerShare),
          teamBefore(omp_get_max_threads())
    {
        tileWorker = true;
        workerShare = std::max(1u, share);
        omp_set_num_threads(static_cast<int>(workerShare));
    }
    ~WorkerScope()
    {
        tileWorker = before;
        workerShare = shareBefore;
        omp_set_num_threads(teamBefore);
    }
    WorkerScope(const WorkerScope&) = delete;
    WorkerScope& operator=(const WorkerScope&) = delete;

private:
    bool before;
    unsigned shareBefore;
    int teamBefore;
};

// Joins every started thread however the call is left: a joinable
// std::thread that is destroyed terminates the process.
struct JoinAll {
    std::vector<std::thread>& threads;
    ~JoinAll()
    {
        for (auto& t : threads)
            if (t.joinable()) t.join();
    }
};
}  // namespace

TilePollScope::TilePollScope(std::function<void()> poll) : poll(std::move(poll)), previous(tilePoll)
{
    tilePoll = &this->poll;
}

TilePollScope::~TilePollScope()
{
    tilePoll = previous;
}

const std::function<void()>* TilePollScope::current()
{
    // A tile worker never polls: the host is called on the operation's thread only.
    return tileWorker ? nullptr : tilePoll;
}

bool onTileWorker()
{
    return tileWorker;
}

unsigned freeThreadsHere()
{
    return tileWorker ? workerShare : static_cast<unsigned>(std::max(1, omp_get_max_threads()));
}

template <typename T>
void IPPParallelProcessor<T>::run()
{
    const WorkerScope scope(share);
    const CarriedEngineSets carried(engineSets);
    try {
        for (;;) {
            Size index = nextIndex();
            if (index.width == endOfQueue && index.height == endOfQueue) break;
            RawImage<T> tile = produce(index);
            consume(tile, index);
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (finished) finished();
}

template <typename T>
unsigned IPPParallelEngine<T>::hardwareThreads() const
{
    return std::thread::hardware_concurrency();
}

template <typename T>
unsigned IPPParallelEngine<T>::freeWorkers() const
{
    if (tileWorker) return workerShare;
    return std::min(std::max(1u, hardwareThreads()), freeThreadsHere());
}

template <typename T>
std::thread IPPParallelEngine<T>::startWorker(IPPParallelProcessor<T>& worker, unsigned)
{
    return std::thread(&IPPParallelProcessor<T>::run, &worker);
}

template <typename T>
typename IPPParallelEngine<T>::TileCutter IPPParallelEngine<T>::cutterFor(const Size& index, const Size& tileSize,
                                                                          const Size& step)
{
    // Refers to the running call's sizes: valid only during the producer call.
    return [this, &index, &tileSize, &step](const RawImage<T>& image) {
        // Workers cut the same shared image: the first cut brings a
        // device-current image to the host under the runner's lock, so the
        // copies below only read it.
        {
            std::lock_guard lock(syncLock);
            image.syncToHost();
        }
        // Only a tile that reaches past the image needs its buffer cleared;
        // pooled blocks are zeroed under the pool's lock, which every worker shares.
        const bool inside = (index.width * step.width + tileSize.width <= image.width() &&
                             index.height * step.height + tileSize.height <= image.height());
        RawImage<T> buffer = inside ? RawImage<T>(tileSize) : RawImage<T>(tileSize, T(0));
        return this->extractTile(image, buffer, index, tileSize, step);
    };
}

template <typename T>
void IPPParallelEngine<T>::runTilesParallel(CuttingTileProducer producer, TileConsumer consumer, const Size& grid,
                                            const Size& tileSize, const Size& step)
{
    // A single tile runs here, as the one worker with every free thread: no
    // thread to start, and its OpenMP team is this thread's, already made.
    if (grid.area() == 1) {
        const Size index{0, 0};
        {
            const WorkerScope scope(freeWorkers());
            RawImage<T> tile = producer(index, cutterFor(index, tileSize, step));
            consumer(tile, index);
        }
        if (const auto* poll = TilePollScope::current()) (*poll)();
        return;
    }

    // Guards `queue`: one index is popped per lock.
    std::mutex queueLock;
    // Held for each whole consumer call, so consumers never overlap and may
    // add into a shared result without locks of their own.
    std::mutex consumerLock;

    std::deque<Size> queue;
    for (std::size_t row = 0; row < grid.height; ++row)
        for (std::size_t column = 0; column < grid.width; ++column) queue.push_back({column, row});

    const unsigned count = std::max(1u, hardwareThreads());
    // With fewer tiles than workers the idle ones join the tiles' own work.
    const auto share =
        static_cast<unsigned>(std::max<std::size_t>(1, freeWorkers() / std::max<std::size_t>(1, grid.area())));
    // Workers are reserved up front: each thread holds the address of its
    // record, which takes the engine sets bound on this thread.
    std::vector<IPPParallelProcessor<T>> workers(count);
    std::vector<std::thread> threads;
    threads.reserve(count);

    // With a poll installed, this thread polls once per finished tile while
    // the workers run (see TilePolling.h).
    const std::function<void()>* poll = TilePollScope::current();
    std::mutex doneLock;
    std::condition_variable doneSignal;
    std::size_t tilesDone = 0;
    unsigned workersRunning = count;
    std::exception_ptr pollError;
    {
        JoinAll joinAll{threads};
        for (unsigned number = 0; number < count; ++number) {
            auto& worker = workers[number];
            worker.share = share;
            worker.nextIndex = [&queue, &queueLock]() -> Size {
                std::lock_guard lock(queueLock);
                if (queue.empty()) return {endOfQueue, endOfQueue};
                Size index = queue.front();
                queue.pop_front();
                return index;
            };
            worker.produce = [this, &producer, &tileSize, &step](const Size& index) {
                return producer(index, cutterFor(index, tileSize, step));
            };
            worker.consume = [&consumer, &consumerLock, &doneLock, &doneSignal, &tilesDone, poll](
                                 const RawImage<T>& tile, const Size& index) {
                {
                    std::lock_guard lock(consumerLock);
                    consumer(tile, index);
                }
                if (!poll) return;
                {
                    std::lock_guard lock(doneLock);
                    ++tilesDone;
                }
                doneSignal.notify_one();
            };
            if (poll)
                worker.finished = [&doneLock, &doneSignal, &workersRunning]() {
                    {
                        std::lock_guard lock(doneLock);
                        --workersRunning;
                    }
                    doneSignal.notify_one();
                };
            threads.push_back(startWorker(worker, number));
        }
        if (poll) {
            // One poll per finished tile, so a run makes as many polls as it
            // has tiles, however the workers' ends bunch together.
            std::size_t polled = 0;
            std::unique_lock lock(doneLock);
            for (;;) {
                doneSignal.wait(lock, [&] { return tilesDone > polled || workersRunning == 0; });
                if (tilesDone == polled) break;
                ++polled;
                lock.unlock();
                try {
                    (*poll)();
                } catch (...) {
                    pollError = std::current_exception();
                    std::lock_guard queueGuard(queueLock);
                    queue.clear();
                }
                if (pollError) break;
                lock.lock();
            }
        }
    }  // every thread joined here, in start order, also when a start failed

    for (auto& worker : workers)
        if (worker.error) std::rethrow_exception(worker.error);
    if (pollError) std::rethrow_exception(pollError);
}

template <typename T>
void IPPParallelEngine<T>::runTiles(TileProducer producer, TileConsumer consumer, const Size& grid)
{
    for (std::size_t row = 0; row < grid.height; ++row)
        for (std::size_t column = 0; column < grid.width; ++column) {
            const Size index{column, row};
            RawImage<T> tile = producer(index);
            consumer(tile, index);
            if (const auto* poll = TilePollScope::current()) (*poll)();
        }
}

template <typename T>
void IPPParallelEngine<T>::runTilesExtracting(CuttingTileProducer producer, TileConsumer consumer, const Size& grid,
                                              const Size& tileSize, const Size& step)
{
    for (std::size_t row = 0; row < grid.height; ++row)
        for (std::size_t column = 0; column < grid.width; ++column) {
            const Size index{column, row};
            RawImage<T> tile = producer(index, cutterFor(index, tileSize, step));
            consumer(tile, index);
            if (const auto* poll = TilePollScope::current()) (*poll)();
        }
}

template <typename T>
RawImage<T> IPPParallelEngine<T>::extractTile(const RawImage<T>& image, RawImage<T>& tileBuffer, const Size& index,
                                              const Size& tileSize, const Size& step)
{
    return ::extractTile(delegate, image, tileBuffer, index, tileSize, step);
}

template struct IPPParallelProcessor<float>;
template struct IPPParallelProcessor<double>;
template class IPPParallelEngine<float>;
template class IPPParallelEngine<double>;
