// Filter engine speed, each figure printed as a ratio to a bound measured in
// the same run: the 2-D filter against w·h·k² multiply-adds at the machine's
// multiply-add rate, the bilateral filter against a bare loop of as many
// exponentials.

#include <benchmark/benchmark.h>
#include <omp.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "calculation/engines/IPPFilterEngine.h"
#include "calculation/engines/IPPResizeEngine.h"
#include "support/StubStepsDelegate.h"

namespace {

using Size = GeneralSize<std::size_t>;
using Clock = std::chrono::steady_clock;

template <typename T>
RawImage<T> randomImage(Size size)
{
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> dist(0.0, 1.0);
    RawImage<T> image(size);
    for (std::size_t i = 0; i < size.area(); ++i) image.data()[i] = T(dist(rng));
    return image;
}

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Multiply-adds per second of a cache-resident axpy on every OpenMP thread:
// the same inner loop the direct filters run.
template <typename T>
double multiplyAddRate()
{
    // Two arrays of 1024 values take 8 KiB per thread in float and 16 KiB in double.
    const int length = 1024;
    const int repeats = 200000;
    double total = 0;
    const auto start = Clock::now();
#pragma omp parallel reduction(+ : total)
    {
        // Declared inside the parallel region, so each thread works on its own pair of arrays and
        // none waits for another's cache lines.
        std::vector<T> x(length, T(1.0001)), y(length, T(0));
        const T a = T(0.999);
        for (int r = 0; r < repeats; ++r) {
            // Promises the compiler that out and in do not overlap, so it can vectorise the loop
            // without checking for aliasing.
            T* __restrict out = y.data();
            const T* in = x.data();
            for (int i = 0; i < length; ++i) out[i] += a * in[i];
            // Makes each pass count as observed. Without it the compiler could merge or drop
            // passes, as y is never read afterwards.
            benchmark::DoNotOptimize(y.data());
        }
        // Each thread adds 1024 x 200000 = 204.8 million, and the reduction sums them, so the rate
        // is that of the whole team.
        total += double(length) * repeats;
    }
    return total / seconds(Clock::now() - start);
}

// Exponentials per second of a bare loop on every OpenMP thread.
template <typename T>
double exponentialRate(std::size_t count)
{
    std::vector<T> args(count);
    // Arguments cycle from 0 down to -0.999. The minus sign applies after the conversion to T, as
    // negating the unsigned remainder would wrap around to a huge value.
    for (std::size_t i = 0; i < count; ++i) args[i] = -T(i % 1000) * T(0.001);
    T sink = 0;
    const auto start = Clock::now();
#pragma omp parallel for schedule(static) reduction(+ : sink)
    for (std::ptrdiff_t i = 0; i < std::ptrdiff_t(count); ++i) sink += std::exp(args[i]);
    const double elapsed = seconds(Clock::now() - start);
    // The sum has to be used somewhere, or the whole timed loop could be optimised away.
    benchmark::DoNotOptimize(sink);
    return double(count) / elapsed;
}

template <typename T>
void filter2D(benchmark::State& state)
{
    const std::size_t side = 2048, k = 21;
    IPPResizeEngine<T> resize;
    StubStepsDelegate<T> set;
    // The delegate gets its resize engine before the filter engine is built on it. Both are
    // declared ahead of that engine and so are destroyed after it.
    set.resize = &resize;
    IPPFilterEngine<T> engine(&set);
    RawImage<T> image = randomImage<T>({side, side});
    RawImage<T> kernel = IPPFilterEngine<T>::makeGaussianKernel(k, T(3));
    const double rate = multiplyAddRate<T>();
    double elapsed = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(engine.gaussianFilter(image, kernel));
        elapsed += seconds(Clock::now() - start);
    }
    // 2048 x 2048 x 21 x 21 is about 1.85 billion multiply-adds, so a rate of 100 billion per
    // second gives a bound of 18.5 ms.
    const double bound = double(side) * side * k * k / rate;
    // A mean over all iterations, not a fastest time, so one slow call raises the ratio.
    const double perCall = elapsed / double(state.iterations());
    state.counters["bound_ms"] = bound * 1e3;
    state.counters["ratio"] = perCall / bound;
    // Runs on every call of this function, trial calls included, so a line may appear more than
    // once; the last one belongs to the measured call.
    std::printf("2-D filter k=%zu on %zux%zu (%s): %.1f ms, multiply-add bound %.1f ms, ratio %.2f\n", k, side, side,
                sizeof(T) == 4 ? "float" : "double", perCall * 1e3, bound * 1e3, perCall / bound);
}

template <typename T>
void bilateral(benchmark::State& state)
{
    const std::size_t side = 1024;
    const int radius = 3;
    IPPResizeEngine<T> resize;
    StubStepsDelegate<T> set;
    set.resize = &resize;
    IPPFilterEngine<T> engine(&set);
    RawImage<T> image = randomImage<T>({side, side});
    const std::size_t window = std::size_t(2 * radius + 1) * (2 * radius + 1);
    // A quarter of the filter's exponentials, 1024 x 1024 x 49 / 4 = 12,845,056, is enough to
    // measure a rate. The bound below scales it back up to the full 51,380,224.
    const double rate = exponentialRate<T>(side * side * window / 4);
    double elapsed = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(engine.bilateralFilter(image, radius, T(2), T(0.1)));
        elapsed += seconds(Clock::now() - start);
    }
    const double bound = double(side) * side * window / rate;
    const double perCall = elapsed / double(state.iterations());
    state.counters["bound_ms"] = bound * 1e3;
    state.counters["ratio"] = perCall / bound;
    std::printf("bilateral r=%d on %zux%zu (%s): %.1f ms, bare exp loop %.1f ms, ratio %.2f\n", radius, side, side,
                sizeof(T) == 4 ? "float" : "double", perCall * 1e3, bound * 1e3, perCall / bound);
}

// With UseRealTime the library also sizes the iteration count by wall time, which suits work
// spread over several threads.
BENCHMARK(filter2D<float>)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(filter2D<double>)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bilateral<float>)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bilateral<double>)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// The stock main prints no summary of its own, which is why the benchmarks print their ratios
// themselves.
BENCHMARK_MAIN();
