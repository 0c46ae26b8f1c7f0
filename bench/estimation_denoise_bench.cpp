// Denoising of the estimation input (clip, scale to a peak of 1, bilateral
// filter, shock filter, clip) on a 12 Mpx image, against one pass of the
// bilateral filter alone on the same image with the same threads: the ratio
// is what the steps around the filter add. Each figure is the fastest of
// five runs.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <map>
#include <random>
#include <string>

#include "calculation/estimation/EstimationDenoise.h"
#include "support/CpuEngineSet.h"

namespace {

using Size = GeneralSize<std::size_t>;
using Clock = std::chrono::steady_clock;

const Size frame{4000, 3000};
// Filled by timeRuns and read by main once all benchmarks have finished. Keys are a base name plus
// "<float>" or "<double>", and main builds the same strings, so a changed spelling makes its ratio
// line vanish without an error.
std::map<std::string, double> fastest;

// The fixed seed gives both benchmarks of one precision identical pixels. Values reach below zero:
// 0.05 of a range of 1.05, so about 4.8 % of them are negative.
template <typename T>
RawImage<T> randomImage(const Size& size)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> value(-0.05, 1.0);
    RawImage<T> image(size);
    for (std::size_t i = 0; i < size.area(); ++i) image.data()[i] = static_cast<T>(value(random));
    return image;
}

template <typename T>
PredictionSettings<T> motionSettings()
{
    CalculationParameters<T> parameters;
    parameters.motionDefaults();
    return parameters.prediction;
}

// Expects the benchmark to run with a fixed iteration count, so that one call covers all the runs
// and best is their minimum. Starting from infinity lets the first run set it.
template <typename T, typename F>
void timeRuns(benchmark::State& state, const std::string& name, F&& run)
{
    double best = std::numeric_limits<double>::infinity();
    for (auto _ : state) {
        const auto start = Clock::now();
        // The image returned by run() is a temporary that dies at the end of this statement, so
        // releasing it is timed along with computing it.
        benchmark::DoNotOptimize(run());
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    fastest[name + (sizeof(T) == 4 ? "<float>" : "<double>")] = best;
    state.counters["min_ms"] = best * 1e3;
}

template <typename T>
void BM_EstimationDenoise(benchmark::State& state)
{
    CpuEngineSet<T> engines;
    const RawImage<T> image = randomImage<T>(frame);
    const PredictionSettings<T> settings = motionSettings<T>();
    timeRuns<T>(state, "denoise", [&] { return denoise(&engines.delegate, image, settings); });
}

template <typename T>
void BM_BilateralPass(benchmark::State& state)
{
    CpuEngineSet<T> engines;
    const RawImage<T> image = randomImage<T>(frame);
    const PredictionSettings<T> s = motionSettings<T>();
    timeRuns<T>(state, "bilateral", [&] {
        return engines.filter.bilateralFilter(image, static_cast<int>(s.bilateralSize), s.bilateralSigma1,
                                              s.bilateralSigma2);
    });
}

// Iterations(5) fixes the number of runs, so the library makes no trial calls to size it.
// UseRealTime makes its own report show wall time, since CPU time would cover the main thread
// alone.
BENCHMARK_TEMPLATE(BM_BilateralPass, float)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_EstimationDenoise, float)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_BilateralPass, double)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_EstimationDenoise, double)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\nEstimation denoising of %zux%zu / one bilateral pass (fastest of 5 each):\n", frame.width,
                frame.height);
    for (const char* type : {"<float>", "<double>"}) {
        const std::string denoiseName = std::string("denoise") + type;
        const std::string bilateralName = std::string("bilateral") + type;
        // A command-line filter can leave out either benchmark. Without this test operator[] would
        // insert a zero and the ratio would be meaningless. Times of 0.9 s and 0.6 s print as
        // 900.0 ms / 600.0 ms = 1.50.
        if (fastest.count(denoiseName) && fastest.count(bilateralName))
            std::printf("  %-8s %.1f ms / %.1f ms = %.2f\n", type, fastest[denoiseName] * 1e3,
                        fastest[bilateralName] * 1e3, fastest[denoiseName] / fastest[bilateralName]);
    }
    benchmark::Shutdown();
    return 0;
}
