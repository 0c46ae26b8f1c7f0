// The motion prediction (usefulness mode, first iteration: thresholds are
// sorted) and the estimation-region score map on a 12 Mpx image with a 31 x 31
// PSF, on 1, 2, 4 and 8 workers, against the neighbourhood-sum products both
// run (three per tile, on the same tiles and workers): the ratio is what the
// derivatives, selection and put-back add. Each figure is the fastest of five.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <map>
#include <random>
#include <string>

#include "calculation/estimation/CPUSelectionWorkflow.h"
#include "calculation/estimation/NeighbourhoodSum.h"
#include "support/CpuEngineSet.h"
#include "support/WorkerCountEngine.h"

namespace {

using Size = GeneralSize<std::size_t>;
using Clock = std::chrono::steady_clock;
using T = float;

const Size frame{4000, 3000};
const Size psf{31, 31};
// Best seconds per "name/workers" key, such as "predict/4". timeRuns fills it, and main reads it
// once all benchmarks have finished.
std::map<std::string, double> fastest;

// Smooth blocks with noise: edges of every orientation.
RawImage<T> sceneImage(const Size& size, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> level(0.0, 1.0), noise(-0.02, 0.02);
    // The extra column and row cover a remainder when the size is no multiple of 40. For 4000 x
    // 3000 that makes 101 x 76 levels, and pixel (3999, 2999) reads column 99 of row 74.
    const std::size_t block = 40, columns = size.width / block + 1;
    std::vector<double> levels(columns * (size.height / block + 1));
    // All block levels are drawn before any noise, from one generator, so the image depends only
    // on size and seed. Noise can push values slightly outside 0 to 1, as nothing is clamped.
    for (double& v : levels) v = level(random);
    RawImage<T> image(size);
    for (std::size_t y = 0; y < size.height; ++y)
        for (std::size_t x = 0; x < size.width; ++x)
            image.data()[y * size.width + x] =
                static_cast<T>(levels[(y / block) * columns + x / block] + noise(random));
    return image;
}

// Takes its own clock readings around each call because the library reports the average over the
// iterations, whereas the summary in main needs the fastest one. The benchmark's first argument
// must be the worker count, as it becomes part of the key.
template <typename F>
void timeRuns(benchmark::State& state, const std::string& name, F&& run)
{
    double best = std::numeric_limits<double>::infinity();
    for (auto _ : state) {
        const auto start = Clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    fastest[name + "/" + std::to_string(state.range(0))] = best;
    state.counters["min_ms"] = best * 1e3;
}

struct Fixture {
    CpuEngineSet<T> engines;
    WorkerCountEngine<T> workers;
    RawImage<T> latent = sceneImage(frame, 1);
    RawImage<T> blurred = sceneImage(frame, 2);

    // Swapping the delegate's parallel engine makes whatever is run through this delegate use the
    // requested number of workers. The delegate then points into this object, so a Fixture must
    // not be copied or moved.
    explicit Fixture(unsigned count) : workers(&engines.delegate, count) { engines.delegate.parallel = &workers; }
};

void BM_Predict(benchmark::State& state)
{
    Fixture f(static_cast<unsigned>(state.range(0)));
    // Constructed outside the timed lambda, so only predict itself is measured.
    CPUPredictionWorkflow<T> prediction(&f.engines.delegate, nullptr);
    TileThresholds<T> thresholds;
    thresholds.enabled = true;
    timeRuns(state, "predict",
             [&] { benchmark::DoNotOptimize(prediction.predict(f.latent, f.blurred, psf, thresholds, {})); });
}

void BM_ScoreMap(benchmark::State& state)
{
    Fixture f(static_cast<unsigned>(state.range(0)));
    CPUSelectionWorkflow<T> selection(&f.engines.delegate, nullptr);
    timeRuns(state, "scoreMap",
             [&] { benchmark::DoNotOptimize(selection.estimationScoreMap(f.blurred, psf, SmartImage<T>())); });
}

// The bound: the three neighbourhood-sum products of every tile alone.
void BM_Products(benchmark::State& state)
{
    Fixture f(static_cast<unsigned>(state.range(0)));
    const PredictionTiling tiling = fixedPredictionTiling(frame, psf);
    // Built once, before timing, and shared by all workers, so the bound holds the products but
    // not the preparation of the operator.
    const OverlapAddConst<T> F = neighbourhoodSum(&f.engines.delegate, tiling.tileSize, psf, nullptr);
    timeRuns(state, "products", [&] {
        f.workers.runTilesParallel(
            [&](const Size&, IParallelEngine<T>::TileCutter cut) {
                const RawImage<T> tile = cut(f.blurred);
                // Two products are kept alive through DoNotOptimize and the third by being
                // returned. The empty callback below discards it, which leaves the cost of putting
                // tiles back out of the bound.
                benchmark::DoNotOptimize(F.mtimes(tile));
                benchmark::DoNotOptimize(F.mtimes(tile));
                return F.mtimes(tile);
            },
            [](const RawImage<T>&, const Size&) {}, tiling.grid, tiling.tileSize, tiling.step);
    });
}

void threadCounts(benchmark::internal::Benchmark* b)
{
    // main repeats this list to look up the results, so a count added only here would be timed but
    // missing from the summary.
    for (int n : {1, 2, 4, 8}) b->Arg(n);
    b->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_Products)->Apply(threadCounts);
BENCHMARK(BM_Predict)->Apply(threadCounts);
BENCHMARK(BM_ScoreMap)->Apply(threadCounts);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\n%zux%zu, PSF %zu (fastest of 5): operation / its neighbourhood-sum products\n", frame.width,
                frame.height, psf.width);
    for (int n : {1, 2, 4, 8}) {
        const std::string suffix = "/" + std::to_string(n);
        // Without the products figure for this worker count, for example after filtering, there is
        // nothing to divide by.
        if (!fastest.count("products" + suffix)) continue;
        const double bound = fastest["products" + suffix];
        // 90 ms for predict against 60 ms for products prints 1.50: half as much again on top of
        // the sums.
        for (const char* name : {"predict", "scoreMap"})
            if (fastest.count(name + suffix))
                std::printf("  %-8s %d workers: %.1f ms / %.1f ms = %.2f\n", name, n, fastest[name + suffix] * 1e3,
                            bound * 1e3, fastest[name + suffix] / bound);
    }
    benchmark::Shutdown();
    return 0;
}
