// Shock filter on 1024², 10 steps, tiles of 256, over the CPU sibling
// engines, against one read and one write of the image per step (a memcpy
// of the image), measured in the same run.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "calculation/engines/IPPFilterEngine.h"
#include "calculation/engines/IPPMathEngine.h"
#include "calculation/engines/IPPPatchEngine.h"
#include "calculation/engines/IPPResizeEngine.h"
#include "calculation/engines/IPPSortEngine.h"
#include "support/StubStepsDelegate.h"

namespace {

using Size = GeneralSize<std::size_t>;
using Clock = std::chrono::steady_clock;

constexpr std::size_t side = 1024;
constexpr int steps = 10;

template <typename T>
double copySeconds()
{
    std::vector<T> a(side * side, T(1)), b(side * side);
    const int passes = 50;
    const auto start = Clock::now();
    for (int i = 0; i < passes; ++i) {
        std::memcpy(b.data(), a.data(), a.size() * sizeof(T));
        benchmark::DoNotOptimize(b.data());
    }
    return std::chrono::duration<double>(Clock::now() - start).count() / passes;
}

template <typename T>
void shock(benchmark::State& state)
{
    IPPMathEngine<T> math;
    IPPPatchEngine<T> patch;
    IPPResizeEngine<T> resize;
    IPPSortEngine<T> sort;
    StubStepsDelegate<T> set;
    set.math = &math;
    set.patch = &patch;
    set.resize = &resize;
    set.sort = &sort;
    IPPFilterEngine<T> engine(&set);

    std::mt19937 rng(1);
    std::uniform_real_distribution<double> dist(0.0, 1.0);
    RawImage<T> input(Size{side, side});
    for (std::size_t i = 0; i < side * side; ++i) input.data()[i] = T(dist(rng));

    const double bound = steps * copySeconds<T>();
    double elapsed = 0;
    for (auto _ : state) {
        RawImage<T> image = input;
        const auto start = Clock::now();
        benchmark::DoNotOptimize(engine.shock(image, steps, 0.25, 1, 0, {256, 256}));
        elapsed += std::chrono::duration<double>(Clock::now() - start).count();
    }
    const double perCall = elapsed / double(state.iterations());
    state.counters["ratio"] = perCall / bound;
    std::printf("shock %zux%zu, %d steps, tiles 256 (%s): %.1f ms, %d image copies %.2f ms, ratio %.1f\n", side, side,
                steps, sizeof(T) == 4 ? "float" : "double", perCall * 1e3, steps, bound * 1e3, perCall / bound);
}

BENCHMARK(shock<float>)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(shock<double>)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
