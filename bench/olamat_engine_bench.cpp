// The overlap-add engine's products against the bare FFT pairs their tiles
// need: as many r2c + c2r pairs as windows, spread over the same number of
// threads, with the same plans (a grid of fewer windows than workers shares
// the workers out: each window's plans split over workers / windows threads), once at the engine's own FFT size and
// once at the FFT-friendly table's size. The four alternate inside every
// iteration and each keeps its fastest time, so load from other processes
// hits them alike. Prints per product:
//   <product>: <ms> ms, own-size ratio <r1>, table-size ratio <r2>
// and a line of the same ratios in process CPU time, which other processes'
// load moves less. VELK_BENCH_RUNS sets the runs per case (at least 5, 8 by
// default).

#include <benchmark/benchmark.h>
#include <omp.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "calculation/engines/FftFriendlySize.h"
#include "calculation/olamat/CacheKeys.h"
#include "calculation/olamat/Windows.h"
#include "platform/FftwPlans.h"
#include "support/CpuEngineSet.h"

namespace {
using Size = GeneralSize<std::size_t>;
using Clock = std::chrono::steady_clock;

struct Case {
    std::string name;
    Size image, grid, psf;
};

const std::vector<Case> cases = {
    {"4096x4096, 31x31 windows 256/128, PSF 31", {4096, 4096}, {31, 31}, {31, 31}},
    {"12 Mpx lens grid 12x8, PSF 15", {4000, 3000}, {12, 8}, {15, 15}},
    {"12 Mpx one motion window, PSF 31", {4000, 3000}, {1, 1}, {31, 31}},
};

struct AlignedFree {
    void operator()(void* p) const { std::free(p); }
};
float* alignedFloats(std::size_t n)
{
    void* p = std::aligned_alloc(64, std::max<std::size_t>(64, (n * sizeof(float) + 63) / 64 * 64));
    std::memset(p, 0, n * sizeof(float));
    return static_cast<float*>(p);
}

// One thread's buffers for a bare pair at one size.
struct PairBuffers {
    std::unique_ptr<float, AlignedFree> real, spectrum, out;
    explicit PairBuffers(const Size& n)
        : real(alignedFloats(n.area())),
          spectrum(alignedFloats(2 * (n.width / 2 + 1) * n.height)),
          out(alignedFloats(n.area()))
    {
        for (std::size_t k = 0; k < n.area(); ++k) real.get()[k] = float(k % 7);
    }
};

// `tiles` r2c + c2r pairs at size n on the workers: min(workers, tiles)
// threads taking tiles in turn, each pair split over the threads the engine
// gives a window (all workers' share), on the engine's plans.
struct BarePairs {
    Size n;
    std::size_t tiles;
    unsigned threads;
    const FftwPlan<float>* forward;
    const FftwPlan<float>* backward;
    std::vector<std::unique_ptr<PairBuffers>> buffers;

    BarePairs(const Size& n, std::size_t tiles, unsigned workers, FftwPlanning planning)
        : n(n),
          tiles(tiles),
          threads(static_cast<unsigned>(std::min<std::size_t>(workers, std::max<std::size_t>(1, tiles))))
    {
        const int pairThreads =
            tiles < workers && n.area() >= sharedWorkMinimumArea ? int(workers / std::max<std::size_t>(1, tiles)) : 1;
        for (unsigned t = 0; t < threads; ++t) buffers.push_back(std::make_unique<PairBuffers>(n));
        PairBuffers& b = *buffers.front();
        forward = FftwPlan<float>::find(FftwDirection::RealToComplex, int(n.width), int(n.height), b.real.get(),
                                        b.spectrum.get(), planning, pairThreads);
        backward = FftwPlan<float>::find(FftwDirection::ComplexToReal, int(n.width), int(n.height), b.spectrum.get(),
                                         b.out.get(), planning, pairThreads);
    }
    void run()
    {
        std::atomic<std::size_t> next{0};
        auto work = [&](unsigned t) {
            PairBuffers& b = *buffers[t];
            while (next.fetch_add(1) < tiles) {
                forward->execute(b.real.get(), b.spectrum.get());
                backward->execute(b.spectrum.get(), b.out.get());
            }
        };
        if (threads == 1) return work(0);
        std::vector<std::thread> workers;
        for (unsigned t = 0; t < threads; ++t) workers.emplace_back(work, t);
        for (auto& w : workers) w.join();
    }
};

// Wall and process CPU seconds; CPU time moves less than wall time when
// other processes take cores from some of the threads.
struct Timing {
    double wall = std::numeric_limits<double>::infinity();
    double cpu = std::numeric_limits<double>::infinity();
    void keepFastest(const Timing& t)
    {
        wall = std::min(wall, t.wall);
        cpu = std::min(cpu, t.cpu);
    }
};

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

struct Fastest {
    Timing convolve, transposed, bareOwn, bareTable;
    Size ownSize, tableSize;
    std::size_t runs = 0;
};
std::map<std::string, Fastest> fastest;

template <typename F>
Timing timed(F&& f)
{
    const double cpu = processCpuSeconds();
    const auto start = Clock::now();
    f();
    return {std::chrono::duration<double>(Clock::now() - start).count(), processCpuSeconds() - cpu};
}

void BM_Olamat(benchmark::State& state, const Case& c)
{
    CpuEngineSet<float> engines;
    IPPCacheEngine<float>::setCaching(true, IPPCacheEngine<float>::defaultMemoryThreshold);
    const Windows<float> windows(&engines.delegate, c.image, c.grid, 1, 0.5);
    std::mt19937 random(1);
    std::uniform_real_distribution<float> d(0, 1);
    RawImage<float> image(c.image);
    for (std::size_t k = 0; k < c.image.area(); ++k) image.data()[k] = d(random);
    std::vector<RawImage<float>> kernels;
    for (std::size_t k = 0; k < c.grid.area(); ++k) {
        RawImage<float> psf(c.psf);
        for (std::size_t i = 0; i < c.psf.area(); ++i) psf.data()[i] = d(random);
        kernels.push_back(psf);
    }
    const ImageGrid<float> psfs(kernels, c.grid);
    const std::uint64_t key = nextCacheKey(), transposedKey = nextCacheKey();
    const Size anchor{c.psf.width / 2, c.psf.height / 2};
    auto convolve = [&] {
        return engines.olamat.convolve(image, c.image, anchor, c.psf, psfs, windows, RawImage<float>(), false, key);
    };
    auto transposed = [&] {
        return engines.olamat.convolveTransposed(image, c.image, c.psf, psfs, windows, RawImage<float>(), false, 1,
                                                 anchor, transposedKey);
    };

    const Size minimum = windows.windowSize().elementwiseSum(c.psf).shrunkBy(1);
    const FftwPlanning planning = IPPOlamatEngine<float>::planningFor(c.grid);
    Fastest& best = fastest[c.name];
    best.ownSize = IPPOlamatEngine<float>::fftSizeFor(windows.windowSize(), c.psf);
    best.tableSize = nextFftFriendlySize(minimum);
    // All the workers the products may use, as the tile runner counts them.
    const unsigned workers = engines.parallel.freeWorkers();
    BarePairs own(best.ownSize, c.grid.area(), workers, planning);
    BarePairs table(best.tableSize, c.grid.area(), workers, planning);
    // As under an operator, which keeps its result sizes registered: a
    // dropped result is recycled, already touched, by the next product.
    MemoryPool<float>::registerSize(c.image);
    // First calls plan and fill the spectrum cache.
    convolve();
    transposed();
    // Each iteration runs the four in another order, so none always follows the same one.
    std::array<int, 4> order{0, 1, 2, 3};
    for (auto _ : state) {
        for (int k : order) switch (k) {
            case 0: best.convolve.keepFastest(timed([&] { benchmark::DoNotOptimize(convolve().data()); })); break;
            case 1: best.transposed.keepFastest(timed([&] { benchmark::DoNotOptimize(transposed().data()); })); break;
            case 2: best.bareOwn.keepFastest(timed([&] { own.run(); })); break;
            default: best.bareTable.keepFastest(timed([&] { table.run(); })); break;
            }
        for (int step = 0; step < 7; ++step) std::next_permutation(order.begin(), order.end());
        ++best.runs;
    }
    MemoryPool<float>::unregisterSize(c.image);
}
}  // namespace

int main(int argc, char** argv)
{
    // More runs give a steadier minimum on a busy machine.
    const char* runsText = std::getenv("VELK_BENCH_RUNS");
    const int runs = std::max(5, runsText ? std::atoi(runsText) : 8);
    for (const Case& c : cases)
        benchmark::RegisterBenchmark(("BM_Olamat/" + c.name).c_str(), BM_Olamat, c)
            ->Iterations(runs)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("threads %u (workers %u); fastest of each product over the runs\n", std::thread::hardware_concurrency(),
                std::max(1, omp_get_max_threads()));
    for (const Case& c : cases) {
        if (!fastest.count(c.name)) continue;
        const Fastest& f = fastest.at(c.name);
        std::printf("%s: engine FFT %zux%zu, table FFT %zux%zu, %zu runs; bare pairs %.1f ms own, %.1f ms table\n",
                    c.name.c_str(), f.ownSize.width, f.ownSize.height, f.tableSize.width, f.tableSize.height, f.runs,
                    f.bareOwn.wall * 1e3, f.bareTable.wall * 1e3);
        std::printf("convolve [%s]: %.1f ms, own-size ratio %.2f, table-size ratio %.2f\n", c.name.c_str(),
                    f.convolve.wall * 1e3, f.convolve.wall / f.bareOwn.wall, f.convolve.wall / f.bareTable.wall);
        std::printf("convolveTransposed [%s]: %.1f ms, own-size ratio %.2f, table-size ratio %.2f\n", c.name.c_str(),
                    f.transposed.wall * 1e3, f.transposed.wall / f.bareOwn.wall, f.transposed.wall / f.bareTable.wall);
        std::printf("  CPU time: convolve %.1f ms (%.2f, %.2f), convolveTransposed %.1f ms (%.2f, %.2f)\n",
                    f.convolve.cpu * 1e3, f.convolve.cpu / f.bareOwn.cpu, f.convolve.cpu / f.bareTable.cpu,
                    f.transposed.cpu * 1e3, f.transposed.cpu / f.bareOwn.cpu, f.transposed.cpu / f.bareTable.cpu);
    }
    benchmark::Shutdown();
}
