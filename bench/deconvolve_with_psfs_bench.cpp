// The deconvolution with given kernels on a 24 Mpx 16-bit RGB image with the
// host's default motion and lens settings, through the workflow the device
// object creates. Prints seconds per channel (minimum of 5 runs), the ratio
// to a bare FFTW bound of the same windows, and the peak and after-return
// resident memory.

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "FftPairBound.h"
#include "ProcessMemory.h"
#include "TimeCollector.h"
#include "calculation/olamat/TileGeometry.h"
#include "calculation/olamat/Windows.h"
#include "interface/ICalculationWorkflow.h"
#include "plugin/CudaHardware.h"
#include "plugin/RecordingTransmitter.h"

namespace {

using Size = GeneralSize<std::size_t>;
// The text printed by main spells this size out, so the two have to change together.
const Size imageSize{6000, 4000};

// Edges and texture: random discs of random grey levels on a gradient.
IntImage<unsigned short> makeInput()
{
    IntImage<unsigned short> image(imageSize, 3, 16, false);
    std::vector<float> plane(imageSize.area());
    for (std::size_t y = 0; y < imageSize.height; ++y)
        for (std::size_t x = 0; x < imageSize.width; ++x)
            plane[y * imageSize.width + x] = 0.2f + 0.3f * float(x) / float(imageSize.width);
    // The fixed seed makes the same discs in every run, so timings of different runs compare.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0, 1);
    for (int disc = 0; disc < 4000; ++disc) {
        const float cx = unit(random) * imageSize.width, cy = unit(random) * imageSize.height;
        const float radius = 5 + 60 * unit(random), level = unit(random);
        // The lower bounds are clamped while still float, since converting a negative float to an
        // unsigned type is undefined. The upper bounds are exclusive: a disc at cx = 10 with
        // radius 20 covers columns 0 to 30, so x0 = 0 and x1 = 31.
        const std::size_t x0 = std::size_t(std::max(0.0f, cx - radius)), y0 = std::size_t(std::max(0.0f, cy - radius));
        const std::size_t x1 = std::min(imageSize.width, std::size_t(cx + radius) + 1);
        const std::size_t y1 = std::min(imageSize.height, std::size_t(cy + radius) + 1);
        for (std::size_t y = y0; y < y1; ++y)
            for (std::size_t x = x0; x < x1; ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius)
                    plane[y * imageSize.width + x] = level;
    }
    // The channels are the same plane scaled by 0.8, 0.9 and 1.0, stored interleaved: a grey of
    // 0.5 becomes about 26214, 29491 and 32767.
    for (std::size_t i = 0; i < imageSize.area(); ++i)
        for (std::size_t c = 0; c < 3; ++c)
            image.data()[3 * i + c] = static_cast<unsigned short>(plane[i] * (0.8f + 0.1f * float(c)) * 65535.0f);
    return image;
}

// A unit-sum diagonal stroke, as a camera shake leaves.
RawImage<float> strokeKernel(std::size_t size)
{
    RawImage<float> k(Size{size, size}, 0.0f);
    // A quarter of the side stays empty at both ends. For size 31 the stroke runs from 7 to 23,
    // which is 17 pixels, and the sum below is 31 - 2 * 7 = 17, so each pixel weighs 1/17.
    for (std::size_t i = size / 4; i < size - size / 4; ++i) k.data()[i * size + i] = 1.0f;
    const float sum = float(size - 2 * (size / 4));
    for (std::size_t i = 0; i < size * size; ++i) k.data()[i] /= sum;
    return k;
}

// Samples the Gaussian around pixel size / 2, which is the exact centre for an odd size, and
// divides by the sum of the samples, so the weights add up to 1 although the tails are cut off. At
// size 15 and sigma 2 the cut lies 7 pixels out, or 3.5 sigma.
RawImage<float> gaussianKernel(std::size_t size, float sigma)
{
    RawImage<float> k(Size{size, size}, 0.0f);
    float sum = 0;
    const float c = float(size / 2);
    for (std::size_t y = 0; y < size; ++y)
        for (std::size_t x = 0; x < size; ++x)
            sum += k.data()[y * size + x] = std::exp(-((x - c) * (x - c) + (y - c) * (y - c)) / (2 * sigma * sigma));
    for (std::size_t i = 0; i < size * size; ++i) k.data()[i] /= sum;
    return k;
}

// One case to measure. Motion carries a single kernel on a 1x1 grid, lens one 12x8 grid of kernels
// for each of the three channels.
struct Setting {
    const char* name;
    CalculationParameters<float> parameters;
    std::deque<ImageGrid<float>> kernels;
};

// The order matters: position 0 is motion and 1 is lens, and the same number is the benchmark's
// argument and the index into results. The sample depth is set after the defaults and matches the
// 16-bit input.
std::vector<Setting> settings()
{
    Setting motion{"motion", {}, {}};
    motion.parameters.motionDefaults();
    motion.parameters.bitsPerSample = 16;
    motion.kernels.emplace_back(strokeKernel(31), Size{1, 1});
    Setting lens{"lens", {}, {}};
    lens.parameters.lensDefaults();
    lens.parameters.bitsPerSample = 16;
    for (int c = 0; c < 3; ++c) lens.kernels.emplace_back(gaussianKernel(15, 2.0f), Size{12, 8});
    return {motion, lens};
}

// The window grid and FFT size the final deconvolution builds for a setting.
void windowsOf(const Setting& s, Size& grid, Size& fft)
{
    const Size psf = s.kernels.front().kernels.front().size();
    // The image grows by one kernel size on each side before it is cut into windows: 6000x4000
    // becomes 6062x4062 for the 31 px kernel and 6030x4030 for the 15 px one.
    const Size padded = imageSize.elementwiseSum(psf.elementwiseProduct(Size{2, 2}));
    // Spatially varying kernels fix the window grid, one window per kernel. Otherwise the grid is
    // worked out from the padded size, the kernel and the overlap.
    grid = s.parameters.spatiallyVarying ? s.kernels.front().gridSize
                                         : windowGridSize<float>(padded, psf, float(s.parameters.windowOverlap));
    const Size window = windowSizeFor(padded, grid, s.parameters.windowOverlap);
    fft = {std::size_t(nextPowerOfTwo(int(window.width))), std::size_t(nextPowerOfTwo(int(window.height)))};
}

// Lets VmHWM show the peak of what follows only.
void resetPeak()
{
    // Linux resets a process's peak resident size when 5 is written here. The temporary stream is
    // closed at the end of the statement, so the reset is done before the caller goes on.
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The benchmark fills in the times and memory, and main adds the grid, FFT size and bound
// afterwards. A time still at 1e30 marks a setting that never ran.
struct Result {
    double seconds = 1e30;
    double boundSeconds = 1e30;
    double startMiB = 0, peakMiB = 0, returnMiB = 0, afterMiB = 0;
    Size grid, fft;
};
Result results[2];

// The bound: for every window of every channel one forward and one inverse
// real FFT at the window's FFT size, spread over all threads.
double fftBoundSeconds(const Size& fft, std::size_t windows)
{
    // The factor 3 stands for the channels: the 96 lens windows make 288 pairs.
    // hardware_concurrency may return 0 when the count is unknown, hence the floor of one thread.
    return fftPairsSeconds(fft, 3 * windows, std::max(1u, std::thread::hardware_concurrency()), FFTW_MEASURE);
}

void BM_DeconvolveWithPsfs(benchmark::State& state)
{
    const std::size_t which = std::size_t(state.range(0));
    RecordingTransmitter transmitter;
    CudaHardware hardware(&transmitter);
    const IntImage<unsigned short> input = makeInput();
    Setting setting = settings()[which];
    Result& r = results[which];
    // Read once the input and kernels exist, so they belong to the baseline, and the peak is reset
    // after that, so building them does not count towards it.
    r.startMiB = statusMiB("VmRSS:");
    resetPeak();
    for (auto _ : state) {
        Status err;
        std::unique_ptr<ICalculationWorkflow<float, unsigned short>> workflow(
            static_cast<ICalculationWorkflow<float, unsigned short>*>(hardware.createWorkflow(0, 0, false, 1, err)));
        // Each round gets its own workflow, parameter copy and output, so nothing a call leaves in
        // them reaches the next round.
        CalculationParameters<float> parameters = setting.parameters;
        IntImage<unsigned short> output;
        // Only the call itself is timed here. The library's own figure also includes creating and
        // destroying the workflow.
        const auto start = std::chrono::steady_clock::now();
        const Status status = workflow->deconvolveWithPsfs(input, setting.kernels, parameters, output);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Taken while the output is still alive, so this figure includes the result image.
        r.returnMiB = statusMiB("VmRSS:");
        if (status.isError) state.SkipWithError((status.title + ": " + status.message).c_str());
        r.seconds = std::min(r.seconds, seconds);
        benchmark::DoNotOptimize(output.data());
    }
    // The last output and workflow went out of scope with the loop, so after this release the
    // resident size shows what the process still holds while the input remains.
    hardware.releaseDevice();
    r.peakMiB = statusMiB("VmHWM:");
    r.afterMiB = statusMiB("VmRSS:");
}
// The arguments index settings() and results. The five iterations are also named in main's text as
// "min of 5".
BENCHMARK(BM_DeconvolveWithPsfs)->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    TimeCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    const auto all = settings();
    for (std::size_t i = 0; i < 2; ++i) {
        Result& r = results[i];
        if (r.seconds > 1e29) continue;
        windowsOf(all[i], r.grid, r.fft);
        // The bound runs after the benchmarks, so its plans and arrays do not enter their memory
        // figures.
        r.boundSeconds = fftBoundSeconds(r.fft, r.grid.area());
        // Only the printed seconds are per channel. The ratio divides two times that both cover
        // all three channels. The last figure is growth over the start: 400 MiB before and 420 MiB
        // after print as +5.0 %.
        std::printf(
            "%s 6000x4000 16-bit RGB: %.2f s per channel (min of 5), %zux%zu windows at FFT %zux%zu, "
            "ratio to one FFT pair per window %.1f; RSS start %.0f MiB, peak %.0f MiB, on return (output "
            "held) %.0f MiB, after the output is freed %.0f MiB (%+.1f %%)\n",
            all[i].name, r.seconds / 3, r.grid.width, r.grid.height, r.fft.width, r.fft.height,
            r.seconds / r.boundSeconds, r.startMiB, r.peakMiB, r.returnMiB, r.afterMiB,
            100.0 * (r.afterMiB - r.startMiB) / r.startMiB);
    }
    benchmark::Shutdown();
    return 0;
}
