// Overlap-add convolution on a 4096 x 4096 float image (window 256, step 128,
// PSF 31, spectra cached) against the bare FFTW bound: tiles x (one r2c + one
// c2r at the engine's FFT size) / threads.

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstdio>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "calculation/olamat/CacheKeys.h"
#include "calculation/olamat/Windows.h"
#include "support/CpuEngineSet.h"

namespace {
using Size = GeneralSize<std::size_t>;

const Size imageSize{4096, 4096}, gridSize{31, 31}, psfSize{31, 31};

struct Fixture {
    CpuEngineSet<float> engines;
    Windows<float> windows{&engines.delegate, imageSize, gridSize, 1, 0.5};
    RawImage<float> image{imageSize};
    ImageGrid<float> psfs;
    std::uint64_t key = nextCacheKey(), transposedKey = nextCacheKey();
    Size fftSize;

    Fixture()
    {
        IPPCacheEngine<float>::setCaching(true, 1073741824ULL);
        std::mt19937 random(1);
        std::uniform_real_distribution<float> d(0, 1);
        for (std::size_t k = 0; k < imageSize.area(); ++k) image.data()[k] = d(random);
        std::vector<RawImage<float>> kernels;
        for (std::size_t k = 0; k < gridSize.area(); ++k) {
            RawImage<float> psf(psfSize);
            for (std::size_t i = 0; i < psfSize.area(); ++i) psf.data()[i] = d(random);
            kernels.push_back(psf);
        }
        psfs = ImageGrid<float>(kernels, gridSize);
        fftSize = engines.fourier.fftFriendlySize(windows.windowSize().elementwiseSum(psfSize).shrunkBy(1));
    }
    RawImage<float> convolve()
    {
        return engines.olamat.convolve(image, imageSize, {15, 15}, psfSize, psfs, windows, RawImage<float>(), false,
                                       key);
    }
    RawImage<float> convolveTransposed()
    {
        return engines.olamat.convolveTransposed(image, imageSize, psfSize, psfs, windows, RawImage<float>(), false, 1,
                                                 {15, 15}, transposedKey);
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

double pairSeconds = 0, boundSeconds = 0, convolveSeconds = 0, transposedSeconds = 0;

unsigned threadCount()
{
    return std::max(1u, std::thread::hardware_concurrency());
}

// FFTW plans and buffers for one r2c and one c2r at the engine's FFT size.
struct FftPair {
    Size n = fixture().fftSize;
    float* real = fftwf_alloc_real(n.area());
    fftwf_complex* spectrum = fftwf_alloc_complex((n.width / 2 + 1) * n.height);
    fftwf_plan forward, backward;

    FftPair(bool measure)
    {
        const unsigned flags = measure ? FFTW_MEASURE : FFTW_ESTIMATE;
        forward = fftwf_plan_dft_r2c_2d(int(n.height), int(n.width), real, spectrum, flags);
        backward = fftwf_plan_dft_c2r_2d(int(n.height), int(n.width), spectrum, real, flags);
        for (std::size_t k = 0; k < n.area(); ++k) real[k] = float(k % 7);
    }
    ~FftPair()
    {
        fftwf_destroy_plan(forward);
        fftwf_destroy_plan(backward);
        fftwf_free(real);
        fftwf_free(spectrum);
    }
    void run()
    {
        fftwf_execute_dft_r2c(forward, real, spectrum);
        fftwf_execute_dft_c2r(backward, spectrum, real);
    }
};

// One pair on one thread: the per-tile floor.
void BM_FftPair(benchmark::State& state)
{
    FftPair pair(true);
    for (auto _ : state) {
        pair.run();
        benchmark::ClobberMemory();
    }
    state.counters["fft"] = double(pair.n.width);
}

// The bound itself: as many pairs as tiles, spread over all threads, each
// thread on its own buffers with the shared best plans.
void BM_FftBound(benchmark::State& state)
{
    const unsigned threads = threadCount();
    std::vector<std::unique_ptr<FftPair>> pairs;
    for (unsigned t = 0; t < threads; ++t) pairs.push_back(std::make_unique<FftPair>(true));
    const std::size_t tiles = gridSize.area();
    for (auto _ : state) {
        std::vector<std::thread> workers;
        for (unsigned t = 0; t < threads; ++t)
            workers.emplace_back([&, t] {
                for (std::size_t k = t; k < tiles; k += threads) pairs[t]->run();
            });
        for (auto& w : workers) w.join();
    }
}

template <bool transposed>
void BM_Olamat(benchmark::State& state)
{
    Fixture& f = fixture();
    // The first call computes and caches the PSF spectra.
    transposed ? f.convolveTransposed() : f.convolve();
    for (auto _ : state) {
        RawImage<float> result = transposed ? f.convolveTransposed() : f.convolve();
        benchmark::DoNotOptimize(result.data());
    }
}

// Keeps each benchmark's mean wall time per iteration.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            const std::string name = run.benchmark_name();
            if (name.rfind("BM_FftPair", 0) == 0) pairSeconds = seconds;
            if (name.rfind("BM_FftBound", 0) == 0) boundSeconds = seconds;
            if (name.rfind("BM_Olamat<false>", 0) == 0) convolveSeconds = seconds;
            if (name.rfind("BM_Olamat<true>", 0) == 0) transposedSeconds = seconds;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};
}  // namespace

BENCHMARK(BM_FftPair);
BENCHMARK(BM_FftBound)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Olamat, false)->UseRealTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Olamat, true)->UseRealTime()->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const unsigned threads = threadCount();
    const double nominal = double(gridSize.area()) * pairSeconds / threads;
    std::printf("FFT size %zux%zu, %zu tiles, %u threads\n", fixture().fftSize.width, fixture().fftSize.height,
                gridSize.area(), threads);
    std::printf("bound: tiles x pair / threads = %.1f ms; the same pairs run on %u threads = %.1f ms\n", nominal * 1e3,
                threads, boundSeconds * 1e3);
    if (nominal > 0 && boundSeconds > 0) {
        std::printf("convolve / bound = %.2f (against the measured parallel bound %.2f)\n", convolveSeconds / nominal,
                    convolveSeconds / boundSeconds);
        std::printf("convolveTransposed / bound = %.2f (against the measured parallel bound %.2f)\n",
                    transposedSeconds / nominal, transposedSeconds / boundSeconds);
    }
    benchmark::Shutdown();
}
