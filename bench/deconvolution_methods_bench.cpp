// The three overlap-add deconvolutions on a 12 Mpx float channel, once with
// one window and a 31 px motion kernel and once with the 12 x 8 lens grid of
// 15 px kernels, against the bare FFTW transforms each method must do:
//   regularized:     1 forward + 1 inverse per window (PSF spectra cached);
//   fast:            6 passes x (2 forward + 1 inverse) per window;
//   Lucy-Richardson: per iteration 2 forward + 2 inverse per window (A and A^T),
//                    and once the estimate reaches the saturation level 0.9
//                    two products more (the support operator and A^T of the
//                    masked residual). On this image the first iteration's
//                    estimate (the observation, at most 0.8) is below it and
//                    every later one above, so 2 + 4 (n - 1) products.
// The bound runs the same transforms at the same FFT size with the same plans,
// the windows spread over the threads as the tile runner spreads them, and
// with fewer windows than workers each window's transforms split over its
// share of them, as the methods do. Minimum of 5 runs each.

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "calculation/olamat/IPPOlamatEngine.h"
#include "calculation/olamat/OverlapAddMatrix.h"
#include "platform/FftwPlans.h"
#include "support/CpuEngineSet.h"

namespace {
using Size = GeneralSize<std::size_t>;

const Size imageSize{4000, 3000};
constexpr std::uint64_t lucyRichardsonIterations = 5;

struct Config {
    const char* name;
    Size grid;
    std::size_t psf;
    double overlap;
};
const Config configs[] = {{"motion 1x1, 31 px", {1, 1}, 31, 0.0}, {"lens 12x8, 15 px", {12, 8}, 15, 0.5}};

// A unit-sum bent stroke: what a shake or a lens kernel costs is its size.
RawImage<float> strokeKernel(std::size_t n)
{
    RawImage<float> k(Size{n, n}, 0.0f);
    const double c = (n - 1) / 2.0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t y = static_cast<std::size_t>(std::lround(c + 0.4 * c * std::sin(3.0 * i / n)));
        k.data()[y * n + i] = 1.0f / static_cast<float>(n);
    }
    return k;
}

struct Fixture {
    CpuEngineSet<float> engines;
    RawImage<float> image{imageSize};
    std::vector<std::unique_ptr<Windows<float>>> windows;
    std::vector<std::unique_ptr<OverlapAddMatrix<float>>> operators;

    Fixture()
    {
        IPPCacheEngine<float>::setCaching(true, IPPCacheEngine<float>::defaultMemoryThreshold);
        std::mt19937 random(1);
        std::uniform_real_distribution<float> d(0.1f, 0.8f);
        for (std::size_t k = 0; k < imageSize.area(); ++k) image.data()[k] = d(random);
        for (const Config& c : configs) {
            windows.push_back(std::make_unique<Windows<float>>(&engines.delegate, imageSize, c.grid, 1, c.overlap));
            const ImageGrid<float> psfs(strokeKernel(c.psf), c.grid);
            if (c.grid == Size{1, 1})
                operators.push_back(std::make_unique<OverlapAddConst<float>>(
                    &engines.delegate, psfs, 1, 1, *windows.back(), nullptr, RawImage<float>(), false));
            else
                operators.push_back(std::make_unique<OverlapAddMatrix<float>>(
                    &engines.delegate, psfs, 1, 1, *windows.back(), nullptr, RawImage<float>(), false));
        }
    }
    Size fftSize(std::size_t config)
    {
        return engines.fourier.fftFriendlySize(
            windows[config]->windowSize().elementwiseSum(operators[config]->psfSize()).shrunkBy(1));
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// The workers the methods may use, as the tile runner counts them.
unsigned threadCount()
{
    return fixture().engines.parallel.freeWorkers();
}

// Buffers of their own for one thread, and the plans the methods use (made
// once per size, outside the timing): measured for grids of many windows,
// estimated below that, where measuring a 4030 x 3030 plan takes a minute.
struct Transforms {
    Size n;
    float* real;
    fftwf_complex* spectrum;
    const FftwPlan<float>* forward;
    const FftwPlan<float>* backward;
    Transforms(const Size& n, FftwPlanning planning, int threads)
        : n(n),
          real(fftwf_alloc_real(n.area())),
          spectrum(fftwf_alloc_complex((n.width / 2 + 1) * n.height))
    {
        const int w = static_cast<int>(n.width), h = static_cast<int>(n.height);
        float* s = reinterpret_cast<float*>(spectrum);
        forward = FftwPlan<float>::find(FftwDirection::RealToComplex, w, h, real, s, planning, threads);
        backward = FftwPlan<float>::find(FftwDirection::ComplexToReal, w, h, s, real, planning, threads);
        // Both arrays touched here, so no first-touch page faults fall into the timing.
        for (std::size_t k = 0; k < n.area(); ++k) real[k] = float(k % 7);
        std::memset(static_cast<void*>(spectrum), 0, (n.width / 2 + 1) * n.height * sizeof(fftwf_complex));
    }
    ~Transforms()
    {
        fftwf_free(real);
        fftwf_free(spectrum);
    }
};

// The bare transforms of a method: `forward` and `inverse` per window, the
// windows spread over the threads.
void BM_Bound(benchmark::State& state)
{
    Fixture& f = fixture();
    const std::size_t config = static_cast<std::size_t>(state.range(0));
    const int forward = static_cast<int>(state.range(1));
    const int inverse = static_cast<int>(state.range(2));
    const std::size_t tiles = configs[config].grid.area();
    const unsigned threads = static_cast<unsigned>(std::min<std::size_t>(threadCount(), tiles));
    const Size fft = f.fftSize(config);
    const int transformThreads =
        tiles < threadCount() && fft.area() >= sharedWorkMinimumArea ? int(threadCount() / tiles) : 1;
    std::vector<std::unique_ptr<Transforms>> work;
    const FftwPlanning planning = IPPOlamatEngine<float>::planningFor(configs[config].grid);
    for (unsigned t = 0; t < threads; ++t)
        work.push_back(std::make_unique<Transforms>(fft, planning, transformThreads));
    for (auto _ : state) {
        std::vector<std::thread> workers;
        for (unsigned t = 0; t < threads; ++t)
            workers.emplace_back([&, t] {
                Transforms& w = *work[t];
                for (std::size_t k = t; k < tiles; k += threads) {
                    float* s = reinterpret_cast<float*>(w.spectrum);
                    for (int i = 0; i < forward; ++i) w.forward->execute(w.real, s);
                    for (int i = 0; i < inverse; ++i) w.backward->execute(s, w.real);
                }
            });
        for (auto& w : workers) w.join();
        benchmark::ClobberMemory();
    }
}

void BM_Method(benchmark::State& state)
{
    Fixture& f = fixture();
    OverlapAddMatrix<float>& op = *f.operators[static_cast<std::size_t>(state.range(0))];
    const int method = static_cast<int>(state.range(1));
    auto run = [&] {
        switch (method) {
        case 0: return op.regularizedDeconvolution(f.image, {}, {}, false, 0.003f, 1e-4f, false);
        case 1: return op.fastDeconvolution(f.image, false, 2000.0f, 2.0f / 3.0f);
        default: return op.lucyRichardsonDeconvolution(f.image, false, 0.0f, lucyRichardsonIterations);
        }
    };
    run();  // spectra into the cache, pools warm
    for (auto _ : state) {
        RawImage<float> x = run();
        benchmark::DoNotOptimize(x.data());
    }
}

// Keeps the minimum wall time of each benchmark over its repetitions.
class MinimumReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
            const std::string name = run.run_name.function_name + "/" + run.run_name.args;
            const double s = run.real_accumulated_time / static_cast<double>(run.iterations);
            auto it = seconds.find(name);
            if (it == seconds.end() || s < it->second) seconds[name] = s;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

const char* const methodNames[] = {"regularized", "fast", "Lucy-Richardson"};
// Forward and inverse transforms per window of each method.
constexpr int lucyRichardsonProducts = 2 + 4 * (lucyRichardsonIterations - 1);
const int transformCounts[3][2] = {{1, 1}, {12, 6}, {lucyRichardsonProducts, lucyRichardsonProducts}};
}  // namespace

int main(int argc, char** argv)
{
    for (int config = 0; config < 2; ++config)
        for (int method = 0; method < 3; ++method) {
            benchmark::RegisterBenchmark("BM_Bound", BM_Bound)
                ->Args({config, transformCounts[method][0], transformCounts[method][1]})
                ->UseRealTime()
                ->Iterations(1)
                ->Repetitions(5)
                ->ReportAggregatesOnly(false)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark("BM_Method", BM_Method)
                ->Args({config, method})
                ->UseRealTime()
                ->Iterations(1)
                ->Repetitions(5)
                ->Unit(benchmark::kMillisecond);
        }
    benchmark::Initialize(&argc, argv);
    MinimumReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%ux%u float channel, %u threads, Lucy-Richardson %llu iterations\n", unsigned(imageSize.width),
                unsigned(imageSize.height), threadCount(), static_cast<unsigned long long>(lucyRichardsonIterations));
    for (int config = 0; config < 2; ++config) {
        const Size n = fixture().fftSize(static_cast<std::size_t>(config));
        std::printf("%s (FFT %zux%zu):\n", configs[config].name, n.width, n.height);
        for (int method = 0; method < 3; ++method) {
            const std::string m = "BM_Method/" + std::to_string(config) + "/" + std::to_string(method);
            const std::string b = "BM_Bound/" + std::to_string(config) + "/" +
                                  std::to_string(transformCounts[method][0]) + "/" +
                                  std::to_string(transformCounts[method][1]);
            if (!reporter.seconds.count(m) || !reporter.seconds.count(b)) continue;
            std::printf("  %-16s %8.3f s   FFT bound %8.3f s   ratio %.2f\n", methodNames[method], reporter.seconds[m],
                        reporter.seconds[b], reporter.seconds[m] / reporter.seconds[b]);
        }
    }
    benchmark::Shutdown();
    return 0;
}
