// Non-local means on 2048² with R = 2, in ns per pixel and search offset,
// against a bare pass that only accumulates one offset's weighted values
// (the least work any offset needs), measured in the same run.

#include <benchmark/benchmark.h>
#include <omp.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "calculation/engines/IPPFilterEngine.h"
#include "support/StubStepsDelegate.h"

namespace {

using Size = GeneralSize<std::size_t>;
using Clock = std::chrono::steady_clock;

constexpr std::size_t side = 2048;
// Divides the time per pixel into time per search offset. It is not derived from the arguments
// passed to engine.denoising, so it has to be reconsidered whenever those change.
constexpr double offsets = 225;

RawImage<float> noisyImage()
{
    // The fixed seed gives the same image in every run.
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> dist(-5, 5);
    // Three interleaved channels, matching the 3 * i indexing below. The first varies around 120,
    // the other two around 128, each by up to 5.
    RawImage<float> image(Size{side, side}, std::uint64_t(3));
    for (std::size_t i = 0; i < side * side; ++i) {
        image.data()[3 * i] = 120 + dist(rng);
        image.data()[3 * i + 1] = 128 + dist(rng);
        image.data()[3 * i + 2] = 128 + dist(rng);
    }
    return image;
}

// One offset's accumulation alone: three multiply-adds and a weight sum per
// pixel, rows split over the OpenMP threads like the filter's.
double accumulateNsPerPixel(const RawImage<float>& image)
{
    // Both arrays are written in full here, before the clock starts, so page faults stay out of
    // the measurement.
    std::vector<float> acc(side * side * 3, 0.0f), wsum(side * side, 0.0f);
    const float* in = image.data();
    const int passes = 20;
    const auto start = Clock::now();
    for (int pass = 0; pass < passes; ++pass) {
        const float w = 0.5f + 0.001f * pass;
#pragma omp parallel for schedule(static)
        // Starts at row 1 because each row reads the one above it. A thread writes only to its own
        // rows of acc and wsum and the input is read-only, so the rows need no locking.
        for (std::ptrdiff_t y = 1; y < std::ptrdiff_t(side); ++y) {
            const float* partner = in + (y - 1) * side * 3;
            float* a = acc.data() + y * side * 3;
            float* s = wsum.data() + y * side;
            for (std::size_t x = 0; x < side; ++x) {
                a[3 * x] = partner[3 * x] * w + a[3 * x];
                a[3 * x + 1] = partner[3 * x + 1] * w + a[3 * x + 1];
                a[3 * x + 2] = partner[3 * x + 2] * w + a[3 * x + 2];
                s[x] = s[x] + w;
            }
        }
        benchmark::DoNotOptimize(acc.data());
    }
    // Divides by the whole image although row 0 is skipped; that row is 1/2048 of the pixels,
    // under 0.05 %.
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / (double(passes) * side * side);
}

template <typename T>
void denoising(benchmark::State& state)
{
    StubStepsDelegate<T> set;
    IPPFilterEngine<T> engine(&set);
    const RawImage<float> image = noisyImage();
    const double bound = accumulateNsPerPixel(image);
    double elapsed = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        // Timed with its own clock so that the loop's total can be turned into the per-offset
        // counters afterwards.
        benchmark::DoNotOptimize(engine.denoising(image, 2, 25, 1, 235, 0.5f, 240));
        elapsed += std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    }
    // One iteration covers 2048 * 2048 * 225 = 943,718,400 pixel-offset pairs, so an iteration of
    // one second comes to about 1.06 ns.
    const double perOffset = elapsed / double(state.iterations()) / (double(side) * side * offsets);
    state.counters["ns_per_pixel_offset"] = perOffset;
    state.counters["ratio"] = perOffset / bound;
    std::printf(
        "non-local means R=2 on %zux%zu (%s engine, %d threads): %.3f ns per pixel and offset, "
        "bare accumulation %.3f ns, ratio %.2f\n",
        side, side, sizeof(T) == 4 ? "float" : "double", omp_get_max_threads(), perOffset, bound, perOffset / bound);
}

// Two fixed iterations replace the library's search for a count. Wall time is used because the
// work is spread over threads.
BENCHMARK(denoising<float>)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
