// Blind motion deblurring of 12 and 24 Mpx 8-bit RGB images (a photograph
// tiled up, blurred with a 31 px shake) with the host's motion settings, and
// of a small photograph (a 512 x 512 crop blurred with a 35 px shake, PSF 35)
// on 8 (or VELK_BENCH_THREADS) and 1 threads, whose one window's work must use every worker.
// Prints seconds per workflow step, the scaling over 1, 2, 4 and 8 worker
// threads (tile runner and OpenMP team alike), the peak resident memory of a
// deblur and the PSNR gain; times are the minimum of the runs, also as a ratio
// to a memcpy of the image in the same process. VELK_BENCH_THREADS=n puts n in
// place of 8 (on a machine shared with other work), VELK_BENCH_QUICK=1 runs 12 Mpx
// with 8 threads only, VELK_BENCH_SMALL=1 the small photograph only,
// VELK_BENCH_RUNS=n sets the number of runs, VELK_BENCH_ESTIMATE_ONLY=1 times
// the motion PSF estimation alone.

#include <benchmark/benchmark.h>
#include <omp.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "ProcessMemory.h"
#include "calculation/workflow/CPUCalculationWorkflow.h"
#include "interface/ILogDelegate.h"
#include "interface/Log.h"
#include "support/CpuEngineSet.h"
#include "support/Photos.h"
#include "support/WorkerCountEngine.h"

namespace {

using Size = GeneralSize<std::size_t>;
using Clock = std::chrono::steady_clock;

double seconds(const Clock::time_point& from, const Clock::time_point& to)
{
    return std::chrono::duration<double>(to - from).count();
}

// Keeps the time of the log lines that open each step of a deblur.
class StepClock : public ILogDelegate {
public:
    bool write(const char* text, int) override
    {
        const std::string line(text ? text : "");
        std::lock_guard<std::mutex> lock(mutex);
        const Clock::time_point now = Clock::now();
        if (line.find("Convert image to grayscale") != std::string::npos) grayscale = now;
        if (line.find("Building image pyramid") != std::string::npos) pyramid = now;
        if (line.find("Final non-blind image deconvolution") != std::string::npos) final = now;
        if (line.find("Done") != std::string::npos) done = now;
        return true;
    }
    std::mutex mutex;
    Clock::time_point grayscale, pyramid, final, done;
};

struct Steps {
    double prepare = 1e30, region = 1e30, estimate = 1e30, deconvolve = 1e30, total = 1e30, cpu = 1e30;
    void keepLeast(const Steps& s)
    {
        prepare = std::min(prepare, s.prepare);
        region = std::min(region, s.region);
        estimate = std::min(estimate, s.estimate);
        deconvolve = std::min(deconvolve, s.deconvolve);
        total = std::min(total, s.total);
        cpu = std::min(cpu, s.cpu);
    }
};

// The scene repeats the photograph without mirroring, so blurring the
// photograph cyclically and repeating that is the exact blur of the whole
// scene, without a naive convolution over millions of pixels.
struct Scene {
    Photo sharpTile;
    IntImage<unsigned char> input;
};

Scene makeScene(const Size& size, std::size_t shake)
{
    Scene scene;
    scene.sharpTile = channelOf(loadPhoto("coins.png"), 0);
    const Photo& tile = scene.sharpTile;
    const Kernel k = centredShakeKernel(shake);
    const long w = static_cast<long>(tile.width), h = static_cast<long>(tile.height);
    const long half = static_cast<long>(k.width / 2);
    Photo blurred = tile;
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) {
            double sum = 0;
            for (long j = 0; j < static_cast<long>(k.height); ++j)
                for (long i = 0; i < static_cast<long>(k.width); ++i)
                    sum += k.values[j * k.width + i] *
                           tile.at(((x - (i - half)) % w + w) % w, ((y - (j - half)) % h + h) % h);
            blurred.at(x, y) = sum;
        }
    scene.input = IntImage<unsigned char>(size, 3, 8, false);
    std::mt19937 random(5);
    std::normal_distribution<double> noise(0.0, 0.01);
    unsigned char* out = scene.input.data();
    for (std::size_t y = 0; y < size.height; ++y)
        for (std::size_t x = 0; x < size.width; ++x) {
            const double v = blurred.at(x % tile.width, y % tile.height);
            for (std::size_t c = 0; c < 3; ++c)
                *out++ = static_cast<unsigned char>(std::lround(255.0 * std::clamp(v + noise(random), 0.0, 1.0)));
        }
    return scene;
}

double scenePsnr(const IntImage<unsigned char>& image, const Photo& tile)
{
    const std::size_t margin = 32;
    double error = 0;
    std::size_t count = 0;
    for (std::size_t y = margin; y + margin < image.height; ++y)
        for (std::size_t x = margin; x + margin < image.width; ++x)
            for (std::size_t c = 0; c < 3; ++c) {
                const double d =
                    image.data()[(y * image.width + x) * 3 + c] / 255.0 - tile.at(x % tile.width, y % tile.height);
                error += d * d;
                ++count;
            }
    return 10 * std::log10(static_cast<double>(count) / error);
}

// User plus system seconds of the whole process so far, all threads.
double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

void resetPeakMemory()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

void run(const char* name, const Size& size, const std::vector<unsigned>& threadCounts, std::size_t psf = 31)
{
    const bool estimateOnly = std::getenv("VELK_BENCH_ESTIMATE_ONLY") != nullptr;
    const Scene scene = makeScene(size, psf);
    const int teamBefore = omp_get_max_threads();
    StepClock clock;
    setMessageLogDelegate(&clock);
    CpuEngineSet<float> set;
    std::vector<std::pair<unsigned, double>> totals;
    // Spectra cached as the compute plug-in has them.
    IPPCacheEngine<float>::setCaching(true, IPPCacheEngine<float>::defaultMemoryThreshold);
    for (unsigned threads : threadCounts) {
        WorkerCountEngine<float> engine(&set.delegate, threads);
        set.delegate.parallel = &engine;
        omp_set_num_threads(static_cast<int>(threads));
        CPUCalculationWorkflow<float, unsigned char> workflow(&set.delegate, nullptr);
        const char* runsText = std::getenv("VELK_BENCH_RUNS");
        const int runs = runsText ? std::max(1, std::atoi(runsText)) : threads == threadCounts.front() ? 5 : 2;
        Steps least;
        IntImage<unsigned char> output;
        ImageGrid<float> grid;
        double peak = 0;
        for (int r = 0; r < runs; ++r) {
            CalculationParameters<float> p;
            p.motionDefaults();
            p.psfSize = {psf, psf};
            p.logEnabled = true;
            resetPeakMemory();
            const double cpuStart = processCpuSeconds();
            const Clock::time_point start = Clock::now();
            const Status status = estimateOnly ? workflow.estimateMotionPsf(scene.input, p, grid)
                                               : workflow.deblur(scene.input, p, output);
            const Clock::time_point end = Clock::now();
            peak = std::max(peak, statusMiB("VmHWM:"));
            if (status.isError) {
                std::printf("%s: deblur failed: %s %s\n", name, status.title.c_str(), status.message.c_str());
                return;
            }
            Steps s;
            s.prepare = seconds(start, clock.grayscale);
            s.region = seconds(clock.grayscale, clock.pyramid);
            s.estimate = seconds(clock.pyramid, clock.final);
            s.deconvolve = estimateOnly ? 0 : seconds(clock.final, end);
            if (estimateOnly) s.estimate = seconds(clock.pyramid, end);
            s.total = seconds(start, end);
            s.cpu = processCpuSeconds() - cpuStart;
            least.keepLeast(s);
        }
        std::vector<unsigned char> copy(scene.input.elementCount);
        const Clock::time_point start = Clock::now();
        std::memcpy(copy.data(), scene.input.data(), scene.input.elementCount);
        benchmark::DoNotOptimize(copy.data());
        const double bound = std::max(seconds(start, Clock::now()), 1e-9);
        totals.emplace_back(threads, least.total);
        std::printf(
            "%s %u threads: deblur %.3f s = prepare %.3f + region %.3f + estimate %.3f + final deconvolution %.3f "
            "(%.0fx memcpy), %.1f CPU s, peak RSS %.0f MiB\n",
            name, threads, least.total, least.prepare, least.region, least.estimate, least.deconvolve,
            least.total / bound, least.cpu, peak);
        if (threads == threadCounts.front() && !estimateOnly)
            std::printf("%s PSNR %.2f dB -> %.2f dB\n", name, scenePsnr(scene.input, scene.sharpTile),
                        scenePsnr(output, scene.sharpTile));
        std::fflush(stdout);
        set.delegate.parallel = &set.parallel;
    }
    omp_set_num_threads(teamBefore);
    if (totals.size() > 1) {
        std::printf("%s speed-up over 1 thread:", name);
        for (const auto& [threads, total] : totals) std::printf(" %u: %.2fx", threads, totals.back().second / total);
        std::printf("\n");
    }
    setMessageLogDelegate(nullptr);
}

void BM_MotionDeblur(benchmark::State& state)
{
    const bool quick = std::getenv("VELK_BENCH_QUICK") != nullptr;
    const char* threadsText = std::getenv("VELK_BENCH_THREADS");
    const unsigned most = threadsText ? static_cast<unsigned>(std::max(1, std::atoi(threadsText))) : 8;
    std::vector<unsigned> scaling{most};
    for (unsigned t : {4u, 2u, 1u})
        if (t < most) scaling.push_back(t);
    for (auto _ : state) {
        if (quick) {
            run("12 Mpx", Size{4240, 2832}, {most});
            continue;
        }
        run("small photograph 512x512, PSF 35", Size{512, 512}, {most, 1}, 35);
        if (std::getenv("VELK_BENCH_SMALL")) continue;
        run("12 Mpx", Size{4240, 2832}, scaling);
        run("24 Mpx", Size{6000, 4000}, scaling);
    }
}
BENCHMARK(BM_MotionDeblur)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
