// Blind motion deblurring of 12 and 24 Mpx 8-bit RGB images (a photograph
// tiled up, blurred with a 31 px shake) with the host's motion settings.
// Prints seconds per workflow step, the scaling over 1, 2, 4 and 8 worker
// threads, the peak resident memory and the PSNR gain; the time is the
// minimum of the runs, as a ratio to a memcpy bound of the image run in the
// same process.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ProcessMemory.h"
#include "calculation/workflow/CPUCalculationWorkflow.h"
#include "support/CpuEngineSet.h"
#include "support/PhotoImages.h"
#include "support/Photos.h"
#include "support/WorkerCountEngine.h"

namespace {

using Size = GeneralSize<std::size_t>;

Photo tiledPhoto(const Size& size)
{
    const Photo source = loadPhoto("brick.png");
    Photo p{size.width, size.height, 3, std::vector<double>(size.area() * 3)};
    for (std::size_t y = 0; y < size.height; ++y)
        for (std::size_t x = 0; x < size.width; ++x) {
            // Mirror the tiles so that no seam adds false edges.
            std::size_t sx = x % (2 * source.width), sy = y % (2 * source.height);
            if (sx >= source.width) sx = 2 * source.width - 1 - sx;
            if (sy >= source.height) sy = 2 * source.height - 1 - sy;
            for (std::size_t c = 0; c < 3; ++c) p.at(x, y, c) = source.at(sx, sy, std::min(c, source.channels - 1));
        }
    return p;
}

double seconds(const std::chrono::steady_clock::time_point& start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void run(const char* name, const Size& size)
{
    const Photo sharp = tiledPhoto(size);
    Photo blurredPhoto = blurNaive(sharp, shakeKernel(31));
    addNoise(blurredPhoto, 0.01, 5);
    const IntImage<unsigned char> input = intImageOf(blurredPhoto);
    blurredPhoto = Photo();

    CpuEngineSet<float> set;
    for (unsigned threads : {8u, 4u, 2u, 1u}) {
        WorkerCountEngine<float> engine(&set.delegate, threads);
        set.delegate.parallel = &engine;
        CPUCalculationWorkflow<float, unsigned char> workflow(&set.delegate, nullptr);
        const int runs = threads == 8 ? 5 : 1;
        double estimateSeconds = 1e30, deblurSeconds = 1e30;
        IntImage<unsigned char> output;
        {
            CalculationParameters<float> p;
            p.motionDefaults();
            p.logEnabled = false;
            ImageGrid<float> grid;
            const auto start = std::chrono::steady_clock::now();
            workflow.estimateMotionPsf(input, p, grid);
            estimateSeconds = seconds(start);
        }
        for (int r = 0; r < runs; ++r) {
            CalculationParameters<float> p;
            p.motionDefaults();
            p.logEnabled = false;
            const auto start = std::chrono::steady_clock::now();
            workflow.deblur(input, p, output);
            deblurSeconds = std::min(deblurSeconds, seconds(start));
        }
        // Bound: copying the 8-bit image once, in the same process.
        std::vector<unsigned char> copy(input.elementCount);
        auto start = std::chrono::steady_clock::now();
        std::memcpy(copy.data(), input.data(), input.elementCount);
        benchmark::DoNotOptimize(copy.data());
        const double bound = std::max(seconds(start), 1e-9);
        std::printf("%s %u threads: estimate %.2f s, deblur %.2f s (final deconvolution %.2f s), %.0fx memcpy\n", name,
                    threads, estimateSeconds, deblurSeconds, deblurSeconds - estimateSeconds, deblurSeconds / bound);
        if (threads == 8)
            std::printf("%s PSNR %.2f dB -> %.2f dB, peak RSS %.0f MiB\n", name, psnr(photoOf(input), sharp, 32),
                        psnr(photoOf(output), sharp, 32), statusMiB("VmHWM:"));
        set.delegate.parallel = &set.parallel;
    }
}

void BM_MotionDeblur(benchmark::State& state)
{
    for (auto _ : state) {
        run("12 Mpx", Size{4240, 2832});
        run("24 Mpx", Size{6000, 4000});
    }
}
BENCHMARK(BM_MotionDeblur)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
