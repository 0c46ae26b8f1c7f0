/*
 * Tests the tile runners of IPPParallelEngine: two that work through a grid in order on the
 * calling thread, and one that shares the tiles out among worker threads. In each of them a
 * producer makes a tile for a grid index and a consumer receives it; two runners also hand the
 * producer a cutter that cuts its tile from an image. The tests compare the tiles with naiveTile
 * and count calls, threads and polls to check order, thread shares, error handling and cancelling.
 * ObservedParallelEngine forces worker counts and start failures, and the fixture wires it to a
 * stub delegate.
 */
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "calculation/engines/IPPParallelEngine.h"
#include "calculation/engines/IPPPatchEngine.h"
#include "calculation/engines/TilePolling.h"
#include "interface/GpuCalls.h"
#include "support/FakeCudaRuntime.h"
#include "support/StatusMatchers.h"
#include "support/StubStepsDelegate.h"
#include "support/TestImages.h"

namespace {
using Size = GeneralSize<std::size_t>;

// Lets a test force the worker count, see which thread is which worker, and
// make a thread start fail.
template <typename T>
class ObservedParallelEngine : public IPPParallelEngine<T> {
public:
    using IPPParallelEngine<T>::IPPParallelEngine;

    // Negative means the real hardware count. 0 is passed on as 0, which lets a test imitate a
    // system that reports no count.
    int forcedThreads = -1;
    // Start number at which startWorker throws; -1 matches no worker.
    int failingStart = -1;
    std::mutex lock;  // guards workerOf
    // Filled while workers start. Thread ids may be reused once a thread is joined, so tests that
    // read the map clear it before each run.
    std::map<std::thread::id, unsigned> workerOf;

protected:
    unsigned hardwareThreads() const override
    {
        return forcedThreads < 0 ? IPPParallelEngine<T>::hardwareThreads() : static_cast<unsigned>(forcedThreads);
    }
    std::thread startWorker(IPPParallelProcessor<T>& worker, unsigned number) override
    {
        // Throws before the base class is called, so no thread exists for this number and the
        // caller has nothing to join for it.
        if (static_cast<int>(number) == failingStart)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        // Held across both the start and the insert, so the new thread's entry is in place before
        // the lock is released.
        std::lock_guard guard(lock);
        std::thread t = IPPParallelEngine<T>::startWorker(worker, number);
        workerOf[t.get_id()] = number;
        return t;
    }
};

template <typename T>
struct ParallelEngineTest : ::testing::Test {
    // Declared before engine, whose initializer takes its address. The constructor then closes the
    // circle by pointing the delegate back at patch and engine; all three live as long as the
    // fixture.
    StubStepsDelegate<T> delegate;
    IPPPatchEngine<T> patch;
    ObservedParallelEngine<T> engine{&delegate};

    ParallelEngineTest()
    {
        delegate.patch = &patch;
        delegate.parallel = &engine;
    }

    // Samples count up from 1 in row-major order, so none is 0 and padding cannot be mistaken for
    // image data. In a 4 by 3 ramp, pixel (2, 2) is 2 * 4 + 2 + 1 = 11.
    static RawImage<T> ramp(const Size& size)
    {
        RawImage<T> image(size);
        for (std::size_t k = 0; k < size.area(); ++k) image.data()[k] = T(k + 1);
        return image;
    }

    // The tile at index * step of tileSize, zero outside the image.
    static std::vector<T> naiveTile(const RawImage<T>& image, const Size& index, const Size& tileSize, const Size& step)
    {
        std::vector<T> tile(tileSize.area(), T(0));
        for (std::size_t y = 0; y < tileSize.height; ++y)
            for (std::size_t x = 0; x < tileSize.width; ++x) {
                // For a 5 by 5 image, index (2, 2) and step 2 put the origin at (4, 4). A 3 by 3
                // tile then holds the last pixel, 25, followed by eight zeros.
                std::size_t sx = index.width * step.width + x, sy = index.height * step.height + y;
                if (sx < image.width() && sy < image.height())
                    tile[y * tileSize.width + x] = image.data()[sy * image.width() + sx];
            }
        return tile;
    }
};

using Types = ::testing::Types<float, double>;
TYPED_TEST_SUITE(ParallelEngineTest, Types);

// Sizes are {width, height}, that is columns, then rows. The first three grids have no tiles, and
// runners must accept them without calling anything.
const std::vector<Size> grids{{0, 0}, {0, 3}, {4, 0}, {1, 1}, {3, 2}, {1, 5}, {7, 5}};

TYPED_TEST(ParallelEngineTest, SequentialRunsVisitRowMajorOnce)
{
    using T = TypeParam;
    for (const Size& grid : grids) {
        std::vector<Size> produced, consumed;
        this->engine.runTiles(
            [&](const Size& index) {
                // Plain vectors without a lock are enough, since the sequential runners stay on
                // the calling thread.
                produced.push_back(index);
                // Tags the tile with its index so the consumer can tell that it got the matching
                // one. All grids are less than 10 wide, so tags do not repeat within a grid.
                return RawImage<T>(Size{1, 1}, T(index.width + 10 * index.height));
            },
            [&](const RawImage<T>& tile, const Size& index) {
                EXPECT_EQ(tile.data()[0], T(index.width + 10 * index.height));
                consumed.push_back(index);
            },
            grid);
        std::vector<Size> expected;
        for (std::size_t r = 0; r < grid.height; ++r)
            for (std::size_t c = 0; c < grid.width; ++c) expected.push_back({c, r});
        EXPECT_EQ(produced, expected);
        EXPECT_EQ(consumed, expected);

        std::vector<Size> extracted;
        // The cutter is ignored here, since only the visiting order matters.
        this->engine.runTilesExtracting(
            [&](const Size& index, auto) {
                extracted.push_back(index);
                return RawImage<T>(Size{1, 1}, T(0));
            },
            [](const RawImage<T>&, const Size&) {}, grid, Size{2, 2}, Size{1, 1});
        EXPECT_EQ(extracted, expected);
    }
}

// The producer never looks at its index: the cutter alone must know which tile to cut. Results of
// the parallel and the sequential runner are both held against naiveTile. In the fourth case, a 3
// by 2 image with step 2, column 1 starts at x = 2 and crosses the edge, row 1 starts exactly on
// the edge at y = 2, and column 2 starts beyond it at x = 4.
TYPED_TEST(ParallelEngineTest, CutterYieldsTheTileWithZerosPastTheEdges)
{
    using T = TypeParam;
    struct Case {
        Size image, grid, tileSize, step;
    };
    // Exact fit, crossing the right and bottom edges, origins on and beyond
    // the edge, one-pixel-wide images, 1x1.
    const std::vector<Case> cases{{{6, 4}, {2, 2}, {3, 2}, {3, 2}}, {{5, 5}, {3, 3}, {3, 3}, {2, 2}},
                                  {{4, 4}, {3, 3}, {2, 2}, {2, 2}}, {{3, 2}, {5, 4}, {2, 2}, {2, 2}},
                                  {{1, 7}, {2, 3}, {1, 4}, {1, 3}}, {{7, 1}, {3, 2}, {4, 1}, {3, 1}},
                                  {{1, 1}, {1, 1}, {1, 1}, {1, 1}}};
    for (const Case& c : cases) {
        const RawImage<T> image = this->ramp(c.image);
        std::map<std::pair<std::size_t, std::size_t>, std::vector<T>> parallel, sequential;
        std::mutex lock;  // guards parallel
        auto producer = [&](const Size& index, typename IParallelEngine<T>::TileCutter cutter) {
            RawImage<T> tile = cutter(image);
            EXPECT_EQ(tile.size(), c.tileSize);
            return tile;
        };
        this->engine.runTilesParallel(
            producer,
            [&](const RawImage<T>& tile, const Size& index) {
                std::lock_guard guard(lock);
                parallel[{index.width, index.height}] = samplesOf(tile);
            },
            c.grid, c.tileSize, c.step);
        this->engine.runTilesExtracting(
            producer,
            [&](const RawImage<T>& tile, const Size& index) {
                sequential[{index.width, index.height}] = samplesOf(tile);
            },
            c.grid, c.tileSize, c.step);
        // Checked before the lookups below, because operator[] adds missing keys. A tile missing
        // from the sequential map reads as an empty vector and fails the comparison.
        ASSERT_EQ(parallel.size(), c.grid.area());
        for (std::size_t r = 0; r < c.grid.height; ++r)
            for (std::size_t col = 0; col < c.grid.width; ++col) {
                auto expected = this->naiveTile(image, {col, r}, c.tileSize, c.step);
                EXPECT_EQ((parallel[{col, r}]), expected) << col << "," << r;
                EXPECT_EQ((sequential[{col, r}]), expected) << col << "," << r;
            }
    }
}

TYPED_TEST(ParallelEngineTest, ExtractTileKeepsBufferOutsideRegionAndIgnoresFarOrigins)
{
    using T = TypeParam;
    const RawImage<T> image = this->ramp({4, 3});
    // Filled with -1, which the ramp does not contain, so both untouched and overwritten samples
    // can be told apart.
    RawImage<T> buffer(Size{3, 3}, T(-1));
    RawImage<T> view = this->engine.extractTile(image, buffer, {1, 1}, {3, 3}, {2, 2});
    // The returned image must share the buffer's memory rather than hold a copy.
    EXPECT_EQ(view.data(), buffer.data());
    // Origin (2, 2): columns 2..3 of row 2 copied, the rest untouched.
    const std::vector<T> expected{11, 12, -1, -1, -1, -1, -1, -1, -1};
    EXPECT_EQ(samplesOf(buffer), expected);

    // An origin far beyond the image copies nothing instead of wrapping.
    RawImage<T> zero(Size{3, 3}, T(0));
    // The first origin is at x = 1,000,000,000 in an image 4 wide, the second at y = 5 in one 3
    // high.
    this->engine.extractTile(image, zero, {1000, 0}, {3, 3}, {1000000, 1});
    this->engine.extractTile(image, zero, {0, 5}, {3, 3}, {1, 1});
    EXPECT_EQ(samplesOf(zero), std::vector<T>(9, T(0)));
}

// A buffer smaller than the copied region was written past its end.
TYPED_TEST(ParallelEngineTest, ExtractTileRefusesABufferThatCannotHoldTheTile)
{
    using T = TypeParam;
    const RawImage<T> image = this->ramp({6, 5});
    // Too narrow, too short and empty. At index (0, 0) the full 3 by 3 tile lies inside the image,
    // so none of them can hold it.
    for (Size bufferSize : {Size{2, 3}, Size{3, 2}, Size{0, 0}}) {
        RawImage<T> buffer(bufferSize, T(-1));
        EXPECT_STATUS(this->engine.extractTile(image, buffer, {0, 0}, {3, 3}, {3, 3}), "Size mismatch",
                      "extractTile: tile buffer is smaller than the tile", 0);
    }
    // At the image's edge only the clipped region must fit.
    RawImage<T> edge(Size{1, 3}, T(-1));
    // Index 1 with step 5 starts at x = 5, the last of six columns, so one column of three rows is
    // left: 6, 12 and 18.
    this->engine.extractTile(image, edge, {1, 0}, {3, 3}, {5, 1});
    EXPECT_EQ(samplesOf(edge), (std::vector<T>{6, 12, 18}));
}

TYPED_TEST(ParallelEngineTest, ParallelRunProducesAndConsumesEveryTileOnce)
{
    using T = TypeParam;
    // 0 is what Linux may report; the runner must still use one worker.
    for (int threads : {-1, 0, 1, 3, 16}) {
        this->engine.forcedThreads = threads;
        for (const Size& grid : grids) {
            std::mutex lock;  // guards produced
            // Multisets rather than sets, so a tile handled twice shows up as a difference.
            std::multiset<std::pair<std::size_t, std::size_t>> produced, consumed;
            this->engine.runTilesParallel(
                [&](const Size& index, auto) {
                    std::lock_guard guard(lock);
                    produced.insert({index.width, index.height});
                    return RawImage<T>(Size{1, 1}, T(1));
                },
                [&](const RawImage<T>&, const Size& index) {
                    // No lock here: the insert relies on the runner letting one consumer call in
                    // at a time, which ConsumerNeverRunsTwiceAtOnce checks.
                    consumed.insert({index.width, index.height});
                },
                grid, Size{1, 1}, Size{1, 1});
            std::multiset<std::pair<std::size_t, std::size_t>> expected;
            for (std::size_t r = 0; r < grid.height; ++r)
                for (std::size_t c = 0; c < grid.width; ++c) expected.insert({c, r});
            EXPECT_EQ(produced, expected) << threads << " threads";
            EXPECT_EQ(consumed, expected) << threads << " threads";
        }
    }
}

TYPED_TEST(ParallelEngineTest, ConsumerNeverRunsTwiceAtOnce)
{
    using T = TypeParam;
    this->engine.forcedThreads = 8;
    std::atomic<int> inside{0}, most{0}, calls{0};
    this->engine.runTilesParallel(
        [](const Size&, auto) {
            return RawImage<T>(Size{1, 1}, T(1));
        },
        [&](const RawImage<T>&, const Size&) {
            // Counts the consumers inside the body at this moment. The yields below hold each call
            // open so that an overlapping one would have time to enter.
            int now = ++inside;
            most = std::max(most.load(), now);
            for (int i = 0; i < 200; ++i) std::this_thread::yield();
            --inside;
            ++calls;
        },
        Size{16, 16}, Size{1, 1}, Size{1, 1});
    EXPECT_EQ(most.load(), 1);
    EXPECT_EQ(calls.load(), 256);
}

TYPED_TEST(ParallelEngineTest, WorkersRunOpenMpOnOneThread)
{
    using T = TypeParam;
    this->engine.forcedThreads = 4;
    // Starts at 0, so a final value of 1 also proves that the producer ran. Eight tiles for four
    // workers leave no idle worker to lend threads.
    std::atomic<int> most{0};
    this->engine.runTilesParallel(
        [&](const Size&, auto) {
            most = std::max(most.load(), omp_get_max_threads());
            return RawImage<T>(Size{1, 1}, T(1));
        },
        [](const RawImage<T>&, const Size&) {}, Size{8, 1}, Size{1, 1}, Size{1, 1});
    EXPECT_EQ(most.load(), 1);
}

// With fewer tiles than workers the idle workers join the tiles' own work:
// each worker's OpenMP team and free threads are its share of the workers.
TYPED_TEST(ParallelEngineTest, FewerTilesThanWorkersShareTheWorkersOut)
{
    using T = TypeParam;
    this->engine.forcedThreads = 4;
    const unsigned team = std::max(1, omp_get_max_threads());
    // The free workers are limited by both the forced count and the caller's OpenMP team, so the
    // expected numbers adapt to the machine. With a team of 4 or more, free is 4.
    const unsigned free = std::min(4u, team);
    EXPECT_EQ(this->engine.freeWorkers(), free);
    EXPECT_EQ(freeThreadsHere(), team);
    struct Case {
        Size grid;
        unsigned share;
    };
    // The share is free divided by the number of tiles, rounded down, and at least 1. With free =
    // 4, grids of 1, 2, 3 and 8 tiles give 4, 2, 1 and 1.
    for (const Case c : {Case{{1, 1}, free}, Case{{2, 1}, std::max(1u, free / 2)}, Case{{3, 1}, std::max(1u, free / 3)},
                         Case{{4, 2}, 1u}}) {
        std::mutex seenLock;  // guards seen
        std::set<std::vector<unsigned>> seen;
        this->engine.runTilesParallel(
            [&](const Size&, auto) {
                // Three views of the same share: the OpenMP team size, the engine's free workers
                // and the free threads of this thread. They must all agree.
                const std::vector<unsigned> counts{static_cast<unsigned>(omp_get_max_threads()),
                                                   this->engine.freeWorkers(), freeThreadsHere()};
                std::lock_guard guard(seenLock);
                seen.insert(counts);
                return RawImage<T>(Size{1, 1}, T(1));
            },
            [](const RawImage<T>&, const Size&) {}, c.grid, Size{1, 1}, Size{1, 1});
        // A set with exactly one entry means that every tile saw the same three numbers.
        EXPECT_EQ(seen, (std::set<std::vector<unsigned>>{{c.share, c.share, c.share}})) << c.grid.width;
    }
    // Back on the caller: nothing of the workers' share is left behind.
    EXPECT_EQ(this->engine.freeWorkers(), free);
}

// A grid of one tile starts no thread: the tile runs on the caller as the
// one worker, with every free thread, and the caller's state comes back
// afterwards, also when the tile throws.
TYPED_TEST(ParallelEngineTest, SingleTileRunsOnTheCallerAsTheWorker)
{
    using T = TypeParam;
    this->engine.forcedThreads = 4;
    const int teamBefore = omp_get_max_threads();
    const unsigned free = this->engine.freeWorkers();
    for (const bool throws : {false, true}) {
        // Cleared so that the emptiness check below speaks for this run alone.
        this->engine.workerOf.clear();
        // These need no lock or atomics, because the tile is expected to run on the calling
        // thread.
        std::thread::id ranOn;
        bool wasWorker = false;
        unsigned share = 0;
        int consumed = 0;
        auto call = [&] {
            this->engine.runTilesParallel(
                [&](const Size& index, auto cut) {
                    ranOn = std::this_thread::get_id();
                    wasWorker = onTileWorker();
                    share = freeThreadsHere();
                    if (throws) throw Status("Tile failed", "", 7);
                    return cut(this->ramp({5, 4}));
                },
                [&](const RawImage<T>& tile, const Size& index) {
                    ++consumed;
                    EXPECT_EQ(index, (Size{0, 0}));
                    // The top left 3 by 2 corner of a ramp 5 wide: row 0 starts at 1 and row 1 at
                    // 6.
                    EXPECT_EQ(samplesOf(tile), (std::vector<T>{1, 2, 3, 6, 7, 8}));
                },
                Size{1, 1}, Size{3, 2}, Size{3, 2});
        };
        if (throws)
            EXPECT_STATUS(call(), "Tile failed", "", 7);
        else
            call();
        EXPECT_TRUE(this->engine.workerOf.empty()) << "no worker thread is started";
        EXPECT_EQ(ranOn, std::this_thread::get_id());
        EXPECT_TRUE(wasWorker);
        EXPECT_EQ(share, free);
        // When the producer throws there is no tile to hand over, so the consumer is not called.
        EXPECT_EQ(consumed, throws ? 0 : 1);
        EXPECT_FALSE(onTileWorker());
        EXPECT_EQ(omp_get_max_threads(), teamBefore);
        EXPECT_EQ(this->engine.freeWorkers(), free);
    }
}

// A worker that fails stops, so the two failing tiles always land on different workers. Which
// workers these are depends on scheduling, hence the 20 rounds and an expectation worked out
// afterwards. If worker 3 fails on "1,0" and worker 0 on "2,1", the run must report "2,1",
// whichever failed first in time.
TYPED_TEST(ParallelEngineTest, EarliestStartedFailingWorkerWinsAndOthersFinishTheQueue)
{
    using T = TypeParam;
    this->engine.forcedThreads = 4;
    for (int round = 0; round < 20; ++round) {
        this->engine.workerOf.clear();
        std::mutex lock;  // guards failedBy
        std::map<std::thread::id, std::string> failedBy;
        std::multiset<std::pair<std::size_t, std::size_t>> consumed;
        const std::set<std::pair<std::size_t, std::size_t>> failing{{1, 0}, {2, 1}};
        try {
            this->engine.runTilesParallel(
                [&](const Size& index, auto) {
                    if (failing.count({index.width, index.height})) {
                        std::string text = std::to_string(index.width) + "," + std::to_string(index.height);
                        std::lock_guard guard(lock);
                        failedBy[std::this_thread::get_id()] = text;
                        throw Status("Test failure", text, 0);
                    }
                    return RawImage<T>(Size{1, 1}, T(1));
                },
                [&](const RawImage<T>&, const Size& index) {
                    consumed.insert({index.width, index.height});
                },
                Size{4, 3}, Size{1, 1}, Size{1, 1});
            FAIL() << "no exception";
        } catch (const Status& s) {
            // The failing worker with the lowest start number.
            unsigned best = ~0u;
            std::string expected;
            for (const auto& [id, text] : failedBy)
                if (this->engine.workerOf.at(id) < best) {
                    best = this->engine.workerOf.at(id);
                    expected = text;
                }
            EXPECT_EQ(s.message, expected);
        }
        // Both failing tiles stopped their workers; the others took the rest.
        EXPECT_EQ(failedBy.size(), 2u);
        // 4 * 3 = 12 tiles less the two that failed.
        EXPECT_EQ(consumed.size(), 10u);
    }
}

TYPED_TEST(ParallelEngineTest, FailuresOfSequentialRunsStopAtOnce)
{
    using T = TypeParam;
    int produced = 0;
    EXPECT_STATUS(this->engine.runTiles(
                      [&](const Size& index) -> RawImage<T> {
                          ++produced;
                          if (index.width == 1) throw Status("Stop", "here", 3);
                          return RawImage<T>(Size{1, 1}, T(0));
                      },
                      [](const RawImage<T>&, const Size&) {}, Size{3, 2}),
                  "Stop", "here", 3);
    // Row-major order reaches (1, 0) as the second tile, and nothing is produced after the throw.
    EXPECT_EQ(produced, 2);
    EXPECT_THROW(this->engine.runTilesExtracting(
                     {}, [](const RawImage<T>&, const Size&) {}, Size{1, 1}, Size{1, 1}, Size{1, 1}),
                 std::bad_function_call);
    // Here the exception of the empty function has to reach the caller from a run over four tiles,
    // not just from a plain loop.
    EXPECT_THROW(this->engine.runTilesParallel(
                     {}, [](const RawImage<T>&, const Size&) {}, Size{2, 2}, Size{1, 1}, Size{1, 1}),
                 std::bad_function_call);
    // Empty function objects on an empty grid are never called.
    this->engine.runTilesParallel({}, {}, Size{0, 2}, Size{1, 1}, Size{1, 1});
}

// Workers 0 and 1 start and number 2 throws. The run must join the first two before the
// system_error leaves it, since destroying a joinable std::thread ends the program.
TYPED_TEST(ParallelEngineTest, FailedThreadStartJoinsTheWorkersAlreadyStarted)
{
    using T = TypeParam;
    this->engine.forcedThreads = 4;
    this->engine.failingStart = 2;
    std::atomic<int> produced{0};
    EXPECT_THROW(this->engine.runTilesParallel(
                     [&](const Size&, auto) {
                         ++produced;
                         return RawImage<T>(Size{1, 1}, T(1));
                     },
                     [](const RawImage<T>&, const Size&) {}, Size{5, 5}, Size{1, 1}, Size{1, 1}),
                 std::system_error);
    // Reaching this line means no joinable thread was destroyed; the two
    // workers started before the failure still drain the whole queue.
    EXPECT_EQ(produced.load(), 25);
}
// Workers cutting one shared device-current input used to sync it lazily,
// each writing its host/device state (ThreadSanitizer shows the race).
TYPED_TEST(ParallelEngineTest, WorkersCutOneSharedDeviceImageWithoutRacing)
{
    using T = TypeParam;
    FakeCudaRuntime device;
    const Size size{12, 9};
    const RawImage<T> host = this->ramp(size);
    // The setting is static, shared by all images of this type, so it is switched off again below
    // whether the run returns or throws.
    RawImage<T>::setUseGpu(1);
    RawImage<T> input(size, T(0));
    // The ramp reaches the input only through device memory. A cut that read the host samples
    // without a sync would not match the expected tile.
    gpuCopyToDevice(host.data(), host.byteSize(), input.deviceData());
    // Taken after the upload, so the final count covers only copies made by the run and its
    // checks.
    const int copiesBefore = device.deviceToHost;
    ASSERT_TRUE(input.isDeviceCurrent());
    // Must be at least 4: the producer below spins until four tiles are in progress at once, and
    // with fewer workers it would never get past that.
    this->engine.forcedThreads = 4;
    const Size tileSize{4, 3};
    const Size grid{3, 3};
    std::atomic<int> wrong{0};
    std::atomic<int> produced{0};
    try {
        this->engine.runTilesParallel(
            [&](const Size& index, auto cut) {
                // The first four cuts start together, one per worker.
                if (++produced <= 4)
                    while (produced.load() < 4) {}
                RawImage<T> tile = cut(input);
                // The expectation comes from the host ramp, so computing it does not touch the
                // shared input.
                std::vector<T> expected = ParallelEngineTest<T>::naiveTile(host, index, tileSize, tileSize);
                for (std::size_t k = 0; k < expected.size(); ++k)
                    if (tile.data()[k] != expected[k]) ++wrong;
                return tile;
            },
            [](const RawImage<T>&, const Size&) {}, grid, tileSize, tileSize);
    } catch (...) {
        RawImage<T>::setUseGpu(0);
        throw;
    }
    RawImage<T>::setUseGpu(0);
    EXPECT_EQ(produced.load(), 9);
    EXPECT_EQ(wrong.load(), 0);
    // The input once, and each device-made tile buffer once.
    EXPECT_EQ(device.deviceToHost - copiesBefore, 1 + 9);
}

// With a poll installed, the calling thread polls once per finished tile in
// each runner, never on a tile worker, and not at all once the scope ends.
TYPED_TEST(ParallelEngineTest, InstalledPollRunsOncePerTileOnTheCallingThread)
{
    using T = TypeParam;
    this->engine.forcedThreads = 3;
    const Size grid{4, 3};
    const std::thread::id caller = std::this_thread::get_id();
    // Plain ints, since polls are expected on the calling thread only; a poll from another thread
    // is counted separately and fails the last check.
    int polls = 0;
    int pollsElsewhere = 0;
    std::atomic<int> consumed{0};
    std::vector<int> consumedAtPoll;
    auto produce = [](const Size&, auto) { return RawImage<T>(Size{1, 1}, T(1)); };
    auto consume = [&](const RawImage<T>&, const Size&) { ++consumed; };
    {
        const TilePollScope scope([&] {
            if (std::this_thread::get_id() != caller) ++pollsElsewhere;
            ++polls;
            // Records how many tiles were consumed by the time of each poll, for the order check
            // below.
            consumedAtPoll.push_back(consumed.load());
        });
        this->engine.runTilesParallel(produce, consume, grid, Size{1, 1}, Size{1, 1});
        // One poll for each of the 4 * 3 tiles.
        EXPECT_EQ(polls, 12);
        // A poll comes after the tile it counts.
        for (std::size_t k = 0; k < consumedAtPoll.size(); ++k)
            EXPECT_GE(consumedAtPoll[k], static_cast<int>(k) + 1) << k;
        this->engine.runTilesExtracting(produce, consume, grid, Size{1, 1}, Size{1, 1});
        this->engine.runTiles([](const Size&) { return RawImage<T>(Size{1, 1}, T(1)); }, consume, grid);
        // Two more runs over the same 12 tiles, so 12 + 24 = 36.
        EXPECT_EQ(polls, 36);
        // A tile body that runs tiles itself, on a worker: no poll there.
        this->engine.runTilesParallel(
            [&](const Size& index, auto cut) {
                // Nested run on a tile worker. Its four tiles per outer tile must not poll, so
                // only the two outer tiles count and the total goes from 36 to 38.
                this->engine.runTiles(
                    [](const Size&) {
                        return RawImage<T>(Size{1, 1}, T(1));
                    },
                    [](const RawImage<T>&, const Size&) {}, Size{2, 2});
                return produce(index, cut);
            },
            consume, Size{2, 1}, Size{1, 1}, Size{1, 1});
        EXPECT_EQ(polls, 38);
    }
    // The scope has ended, so these two runs must leave the count at 38.
    this->engine.runTilesParallel(produce, consume, grid, Size{1, 1}, Size{1, 1});
    this->engine.runTiles([](const Size&) { return RawImage<T>(Size{1, 1}, T(1)); }, consume, grid);
    EXPECT_EQ(polls, 38);
    EXPECT_EQ(pollsElsewhere, 0);
}

// A poll that throws stops the run: no tile starts after it, the running
// ones end, and its exception leaves the run once the workers are joined.
TYPED_TEST(ParallelEngineTest, ThrowingPollStopsTheRunAfterTheRunningTiles)
{
    using T = TypeParam;
    // Not derived from std::exception, so the run must carry an exception of any type back to the
    // caller unchanged.
    struct Cancelled {};
    const unsigned workers = 3;
    this->engine.forcedThreads = static_cast<int>(workers);
    const Size grid{10, 10};
    // Stops after the first tile, early in the run and well into the 100 tiles.
    for (int stopAt : {1, 5, 40}) {
        SCOPED_TRACE(stopAt);
        std::atomic<int> started{0};
        std::atomic<int> running{0};
        std::atomic<bool> stopped{false};
        std::atomic<int> startedAfterStop{0};
        int polls = 0;
        // Lives for one round of the loop, so each round installs a fresh poll with its own
        // counters.
        const TilePollScope scope([&] {
            if (++polls < stopAt) return;
            // Set before the throw, so a tile starting from here on is counted as started after
            // the stop.
            stopped = true;
            throw Cancelled{};
        });
        EXPECT_THROW(this->engine.runTilesParallel(
                         [&](const Size&, auto) {
                             ++started;
                             if (stopped) ++startedAfterStop;
                             ++running;
                             std::this_thread::sleep_for(std::chrono::milliseconds(20));
                             --running;
                             return RawImage<T>(Size{1, 1}, T(1));
                         },
                         [](const RawImage<T>&, const Size&) {}, grid, Size{1, 1}, Size{1, 1}),
                     Cancelled);
        // The poll must not be called again once it has thrown.
        EXPECT_EQ(polls, stopAt);
        // Proves that the running tiles finished before the exception left the run.
        EXPECT_EQ(running.load(), 0);
        // A worker that took its index as the poll threw may still start it;
        // tiles take far longer than the queue takes to empty.
        EXPECT_LE(startedAfterStop.load(), static_cast<int>(workers));
        // Allows the tiles already polled, one running tile per worker and one more that each may
        // just have taken. With stopAt = 5 and 3 workers the limit is 11 of 100.
        EXPECT_LE(started.load(), stopAt + 2 * static_cast<int>(workers));
    }
    // Sequential runners stop at the throwing poll.
    int polls = 0;
    int produced = 0;
    const TilePollScope scope([&] {
        // The third poll follows the third tile, so the fourth tile is never produced.
        if (++polls == 3) throw Cancelled{};
    });
    EXPECT_THROW(this->engine.runTiles(
                     [&](const Size&) {
                         ++produced;
                         return RawImage<T>(Size{1, 1}, T(1));
                     },
                     [](const RawImage<T>&, const Size&) {}, grid),
                 Cancelled);
    EXPECT_EQ(produced, 3);
}

}  // namespace
