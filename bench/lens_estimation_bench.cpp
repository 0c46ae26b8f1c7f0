// Blind lens PSF estimation on a 24 Mpx 8-bit RGB image (a photograph tiled
// up, blurred by a spatially varying lens field, 1 % noise) through the
// workflow the device object creates, with the host's lens level 3 settings
// and level 4 with aberration correction. Prints seconds per call (minimum of
// the runs at the first thread count), the time between the workflow's log lines, the
// scaling over 1, 2, 4 and 8 threads, and the peak resident memory; the time
// is a ratio to one bare FFT pair per window of the grid and channel, run in
// the same process on the same threads. A second benchmark times the edge
// selection on the same image against one bare FFT pair of the whole image.
//
// Thread counts are set by pinning every thread of the process to that many
// of the cores it was started on (and OpenMP to as many threads): the plug-in
// sizes its own tile runner. VELK_BENCH_THREADS (e.g. "6,1") sets the counts.

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fftw3.h>
#include <omp.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "FftPairBound.h"
#include "ProcessMemory.h"
#include "calculation/estimation/CPUEstimationWorkflow.h"
#include "calculation/olamat/Windows.h"
#include "interface/ICalculationWorkflow.h"
#include "interface/ILogDelegate.h"
#include "interface/Log.h"
#include "plugin/CudaHardware.h"
#include "plugin/RecordingTransmitter.h"
#include "support/CpuEngineSet.h"
#include "support/LensBlurField.h"
#include "support/PhotoImages.h"
#include "support/Photos.h"
#include "support/WorkerCountEngine.h"

namespace {

using Size = GeneralSize<std::size_t>;
using Clock = std::chrono::steady_clock;
const Size blurBlock{1500, 1000};

// VELK_BENCH_SMALL=1 runs 3000 x 2000 (6 Mpx), quick enough to profile.
Size benchImageSize()
{
    const char* small = std::getenv("VELK_BENCH_SMALL");
    return small && std::atoi(small) != 0 ? Size{3000, 2000} : Size{6000, 4000};
}
const Size imageSize = benchImageSize();

double seconds(const Clock::time_point& start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A mirrored tiling of `source` (gray or RGB) over `size`, so no seam adds a
// false edge; gray sources get slightly different channel gains.
Photo mirrorTiled(const Photo& source, const Size& size)
{
    Photo p{size.width, size.height, 3, std::vector<double>(size.area() * 3)};
    const double gain[3] = {1.0, 0.9, 0.8};
    for (std::size_t y = 0; y < size.height; ++y)
        for (std::size_t x = 0; x < size.width; ++x) {
            std::size_t sx = x % (2 * source.width), sy = y % (2 * source.height);
            if (sx >= source.width) sx = 2 * source.width - 1 - sx;
            if (sy >= source.height) sy = 2 * source.height - 1 - sy;
            for (std::size_t c = 0; c < 3; ++c)
                p.at(x, y, c) = source.channels == 3 ? source.at(sx, sy, c) : gain[c] * source.at(sx, sy, 0);
        }
    return p;
}

// The lens field is applied to one 1500 x 1000 block (its own centre and
// radius), which is then mirrored over 24 Mpx: the estimation's cost does not
// depend on the field being one over the whole frame.
const IntImage<unsigned char>& input()
{
    static const IntImage<unsigned char> image = [] {
        const Photo sharp = mirrorTiled(loadPhoto("brick.png"), blurBlock);
        Photo blurred = lensBlur(sharp, LensBlurField{blurBlock.width, blurBlock.height}, 15);
        addNoise(blurred, 0.01, 11);
        return intImageOf(mirrorTiled(blurred, imageSize));
    }();
    return image;
}

// Every thread of the process on the first `count` cores; threads started
// later inherit it from their creator.
void useCores(unsigned count)
{
    // The cores are the first of those the process was started on (taskset
    // leaves a shared machine's other cores alone), taken once, before any pinning.
    static const cpu_set_t allowed = [] {
        cpu_set_t mask;
        CPU_ZERO(&mask);
        if (sched_getaffinity(0, sizeof mask, &mask) != 0)
            for (unsigned c = 0; c < std::max(1u, std::thread::hardware_concurrency()); ++c) CPU_SET(c, &mask);
        return mask;
    }();
    cpu_set_t set;
    CPU_ZERO(&set);
    unsigned taken = 0;
    for (unsigned c = 0; c < CPU_SETSIZE && taken < count; ++c)
        if (CPU_ISSET(c, &allowed)) {
            CPU_SET(c, &set);
            ++taken;
        }
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(tasks))
            if (entry->d_name[0] != '.') sched_setaffinity(std::atoi(entry->d_name), sizeof set, &set);
        closedir(tasks);
    }
    omp_set_num_threads(int(std::max(1u, taken)));
}

// Lets VmHWM show the peak of what follows only.
void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The workflow's log lines with the time they arrived.
class TimedLog : public ILogDelegate {
public:
    bool write(const char* text, int) override
    {
        // Guards lines: log lines may come from tile workers.
        std::lock_guard lock(guard);
        lines.emplace_back(Clock::now(), text ? text : "");
        return true;
    }
    void clear()
    {
        std::lock_guard lock(guard);
        lines.clear();
    }
    // Seconds from `start` to each line, then the line.
    void print(const Clock::time_point& start, std::size_t most)
    {
        std::lock_guard lock(guard);
        Clock::time_point previous = start;
        for (std::size_t i = 0; i < lines.size() && i < most; ++i) {
            std::string text = lines[i].second;
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            std::printf("    +%7.2f s  %s\n", std::chrono::duration<double>(lines[i].first - previous).count(),
                        text.c_str());
            previous = lines[i].first;
        }
        if (lines.size() > most) std::printf("    ... %zu more lines\n", lines.size() - most);
    }

private:
    std::mutex guard;
    std::vector<std::pair<Clock::time_point, std::string>> lines;
};
TimedLog timedLog;

struct Setting {
    const char* name;
    CalculationParameters<float> parameters;
};

// The host's lens record for a blur-size level (level 4 with aberrations:
// every channel estimated, no edge selection).
Setting lensSetting(int level)
{
    Setting s{level == 3 ? "lens level 3" : "lens level 4 + aberrations", {}};
    CalculationParameters<float>& p = s.parameters;
    p.lensDefaults();
    p.prediction.denoiseKind = 1;
    p.logEnabled = true;
    p.reportProgress = true;
    p.linearizeInput = true;
    p.bitsPerSample = 8;
    if (level == 3) {
        p.psfSize = {15, 15};
        p.estimation.initialKernelSize = {15, 15};
        p.useEdgeSelection = true;
        p.estimationChannels = 4;
    } else {
        p.psfSize = {19, 19};
        p.useEdgeSelection = false;
        p.estimationChannels = 3;
    }
    return s;
}

// One forward and one inverse real FFT of `fft`, FFTW's own threads splitting
// each; the minimum of 5 runs.
double threadedFftPairSeconds(const Size& fft, unsigned threads)
{
    fftwf_init_threads();
    fftwf_plan_with_nthreads(int(threads));
    float* real = fftwf_alloc_real(fft.area());
    fftwf_complex* spectrum = fftwf_alloc_complex((fft.width / 2 + 1) * fft.height);
    fftwf_plan forward = fftwf_plan_dft_r2c_2d(int(fft.height), int(fft.width), real, spectrum, FFTW_ESTIMATE);
    fftwf_plan backward = fftwf_plan_dft_c2r_2d(int(fft.height), int(fft.width), spectrum, real, FFTW_ESTIMATE);
    // Plans made later by the engines stay single-threaded, as before.
    fftwf_plan_with_nthreads(1);
    std::fill(real, real + fft.area(), 0.5f);
    double best = 1e30;
    for (int run = 0; run < 5; ++run) {
        const auto start = Clock::now();
        fftwf_execute(forward);
        fftwf_execute(backward);
        best = std::min(best, seconds(start));
    }
    fftwf_destroy_plan(forward);
    fftwf_destroy_plan(backward);
    fftwf_free(real);
    fftwf_free(spectrum);
    return best;
}

// The window FFT size of the estimation grid at full scale.
Size windowFft(const CalculationParameters<float>& p)
{
    CpuEngineSet<float> set;
    const Windows<float> windows(&set.delegate, imageSize, p.windowGrid, p.windowFunction, p.windowOverlap);
    return windows.fftSize();
}

struct Timing {
    bool done = false;
    std::string failure;
    double seconds = 1e30;
    double peakMiB = 0;
};

Timing estimate(CudaHardware& hardware, const Setting& setting, int runs, bool showSteps)
{
    Timing t;
    for (int r = 0; r < runs; ++r) {
        Status err;
        std::unique_ptr<ICalculationWorkflow<float, unsigned char>> workflow(
            static_cast<ICalculationWorkflow<float, unsigned char>*>(hardware.createWorkflow(0, 0, false, 0, err)));
        if (!workflow) {
            t.failure = "createWorkflow: " + err.title + ": " + err.message;
            return t;
        }
        CalculationParameters<float> parameters = setting.parameters;
        std::deque<ImageGrid<float>> kernels;
        timedLog.clear();
        resetPeak();
        const auto start = Clock::now();
        const Status status = workflow->estimateLensPsfs(input(), parameters, kernels);
        const double s = seconds(start);
        t.peakMiB = std::max(t.peakMiB, statusMiB("VmHWM:"));
        if (status.isError) {
            t.failure = status.title + ": " + status.message;
            return t;
        }
        if (showSteps && r == 0) {
            std::printf("  %s, log lines (time since the previous one):\n", setting.name);
            timedLog.print(start, 60);
        }
        t.done = true;
        t.seconds = std::min(t.seconds, s);
        benchmark::DoNotOptimize(kernels.size());
    }
    return t;
}

// VELK_BENCH_THREADS (e.g. "8,1") limits the thread counts timed.
std::vector<unsigned> threadCounts()
{
    std::vector<unsigned> counts;
    if (const char* text = std::getenv("VELK_BENCH_THREADS")) {
        for (const char* p = text; *p;) {
            char* end = nullptr;
            const long n = std::strtol(p, &end, 10);
            if (end == p) break;
            if (n > 0) counts.push_back(unsigned(n));
            p = *end ? end + 1 : end;
        }
    }
    if (counts.empty()) counts = {8u, 4u, 2u, 1u};
    return counts;
}

int runsAt8()
{
    const char* text = std::getenv("VELK_BENCH_RUNS");
    return text ? std::max(1, std::atoi(text)) : 5;
}

void BM_LensEstimation(benchmark::State& state)
{
    const Setting setting = lensSetting(int(state.range(0)));
    input();
    RecordingTransmitter transmitter;
    CudaHardware hardware(&transmitter);
    const Size fft = windowFft(setting.parameters);
    const std::size_t items = setting.parameters.windowGrid.area() * 3;
    for (auto _ : state) {
        double at8 = 0;
        const std::vector<unsigned> counts = threadCounts();
        for (unsigned threads : counts) {
            const bool most = threads == counts.front();
            useCores(threads);
            const Timing t = estimate(hardware, setting, most ? runsAt8() : 1, most);
            if (!t.done) {
                std::printf("%s, %u threads: not timed, estimateLensPsfs reports \"%s\"\n", setting.name, threads,
                            t.failure.c_str());
                state.SetLabel("not timed: " + t.failure);
                break;
            }
            if (most) at8 = t.seconds;
            const double bound = fftPairsSeconds(fft, items, threads, FFTW_ESTIMATE);
            std::printf(
                "%s %zux%zu 8-bit RGB, %u threads: %.2f s%s, %.1fx one FFT pair per window and channel "
                "(%zu pairs at %zux%zu, %.3f s), speed-up %.2f over the first count's time, peak RSS %.0f MiB\n",
                setting.name, imageSize.width, imageSize.height, threads, t.seconds, most ? " (min of the runs)" : "",
                t.seconds / bound, items, fft.width, fft.height, bound, at8 / t.seconds, t.peakMiB);
        }
        useCores(CPU_SETSIZE);
    }
    hardware.releaseDevice();
}
BENCHMARK(BM_LensEstimation)->Arg(3)->Arg(4)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_EdgeSelection(benchmark::State& state)
{
    const unsigned threads = unsigned(state.range(0));
    const IntImage<unsigned char>& image = input();
    std::deque<RawImage<float>> channels(3, RawImage<float>(imageSize));
    for (std::size_t i = 0; i < imageSize.area(); ++i)
        for (std::size_t c = 0; c < 3; ++c) channels[c].data()[i] = float(image.data()[3 * i + c]) / 255.0f;
    ChannelMasks<float> masks;
    for (int c = 0; c < 3; ++c) masks.masks.emplace_back(imageSize, 1.0f);

    useCores(threads);
    CpuEngineSet<float> set;
    WorkerCountEngine<float> engine(&set.delegate, threads);
    // Spectra cached as the compute plug-in has them.
    IPPCacheEngine<float>::setCaching(true, IPPCacheEngine<float>::defaultMemoryThreshold);
    set.delegate.parallel = &engine;
    CPUEstimationWorkflow<float> estimation(&set.delegate, nullptr);
    CalculationParameters<float> p;
    p.lensDefaults();
    const Windows<float> windows(&set.delegate, imageSize, p.windowGrid, p.windowFunction, p.windowOverlap);
    double best = 1e30;
    resetPeak();
    for (auto _ : state) {
        const auto start = Clock::now();
        const RawImage<float> map = estimation.computeEdgeSelection(channels, p.psfSize, windows, masks);
        best = std::min(best, seconds(start));
        benchmark::DoNotOptimize(map.data());
    }
    // The neighbourhood sums run over one window covering the whole image.
    const Size fft = Windows<float>(&set.delegate, imageSize, Size{1, 1}, 0, 0.0).fftSize();
    const double bound = threadedFftPairSeconds(fft, threads);
    std::printf(
        "edge selection %zux%zu, %u threads: %.2f s (min of the runs), %.1fx one FFT pair at %zux%zu "
        "(%.3f s), peak RSS %.0f MiB\n",
        imageSize.width, imageSize.height, threads, best, best / bound, fft.width, fft.height, bound,
        statusMiB("VmHWM:"));
    set.delegate.parallel = &set.parallel;
    useCores(CPU_SETSIZE);
}
BENCHMARK(BM_EdgeSelection)->Arg(8)->Arg(4)->Arg(2)->Arg(1)->Iterations(5)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    setMessageLogDelegate(&timedLog);
    setErrorLogDelegate(&timedLog);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    setMessageLogDelegate(nullptr);
    setErrorLogDelegate(nullptr);
    return 0;
}
