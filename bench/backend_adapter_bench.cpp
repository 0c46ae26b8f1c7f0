// One processing task through the back-end adapter and the built compute
// plug-in: a 12 Mpx 16-bit RGB photograph, motion correction with its kernels
// already in the adapter's memory cache, so the call is the deconvolution and
// what the adapter adds around it (workflow creation, kernel look-up, the
// result unit and its preview). The bound, measured in the same rounds, is the
// same plug-in's deconvolveWithPsfs on the same image, kernels and record.
// Prints the minimum of 5 runs of each and their ratio.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "backend/BackendAdapter.h"
#include "backend/PluginManager.h"
#include "backend/PsfFileStore.h"
#include "core/Paths.h"
#include "support/FreshHome.h"
#include "support/Locations.h"
#include "support/PhotoImages.h"
#include "support/Photos.h"

namespace {

namespace fs = std::filesystem;
using Size = GeneralSize<std::size_t>;

// 4000 x 3000: a sample photograph tiled, mirrored at every seam, tinted.
Photo tiledPhoto(std::size_t width, std::size_t height)
{
    const Photo gray = channelOf(loadPhoto("coins.png"), 0);
    Photo p{width, height, 3, std::vector<double>(width * height * 3)};
    const double tint[3] = {0.95, 0.8, 0.65};
    for (std::size_t y = 0; y < height; ++y)
        for (std::size_t x = 0; x < width; ++x) {
            const std::size_t tx = x / gray.width, ty = y / gray.height;
            std::size_t sx = x % gray.width, sy = y % gray.height;
            if (tx % 2) sx = gray.width - 1 - sx;
            if (ty % 2) sy = gray.height - 1 - sy;
            for (std::size_t c = 0; c < 3; ++c) p.at(x, y, c) = gray.at(sx, sy) * tint[c];
        }
    return p;
}

Photo cropOf(const Photo& photo, std::size_t width, std::size_t height)
{
    Photo p{width, height, photo.channels, std::vector<double>(width * height * photo.channels)};
    for (std::size_t y = 0; y < height; ++y)
        for (std::size_t x = 0; x < width; ++x)
            for (std::size_t c = 0; c < photo.channels; ++c) p.at(x, y, c) = photo.at(x, y, c);
    return p;
}

ProcessingImage unitOf(const Photo& photo, const char* name)
{
    MetaInformation meta;
    meta.filePath = QString("/photos/%1.TIF").arg(name);
    meta.fileDigest = QByteArray(name).leftJustified(16, '.');
    meta.width = photo.width;
    meta.height = photo.height;
    return ProcessingImage::fromWideImage(toIntImage<std::uint16_t>(photo), meta);
}

double seconds(const std::chrono::steady_clock::time_point& start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Result {
    double process = 1e30;
    double bound = 1e30;
    std::size_t side = 0;
};
Result result;

void BM_ProcessWithCachedKernels(benchmark::State& state)
{
    UIParameters parameters;
    parameters.algorithm = MotionCorrection;
    parameters.psfSize = 1;
    const Photo photo = tiledPhoto(4000, 3000);
    const ProcessingImage image = unitOf(photo, "large");
    const ProcessingImage small = unitOf(cropOf(photo, 512, 384), "small");

    // The small crop's estimate fills the cache under the task's hash (the
    // side at level 1 is the same below 19 Mpx) and its kernel file.
    BackendAdapter adapter;
    adapter.process(small, parameters, "bench", QString(), true);
    const KernelList<float> kernels = PsfFileStore().readKernels(small.metaInformation(), parameters);
    if (kernels.empty()) return state.SkipWithError("no kernels were stored");

    Transmitter transmitter([](int, const QString&) {}, [](int) {});
    PluginManager manager(&transmitter, {pluginFolder()});
    UIParameters boundParameters = parameters;
    CalculationParameters<float> record = BackendAdapter::buildCalculationParameters(boundParameters, 4000, 3000);
    record.bitsPerSample = 16;
    result.side = record.psfSize.width;
    const IntImage<std::uint16_t> input = image.image16();

    // Both in every round, so that a busy machine weighs on both alike.
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        {
            auto workflow = manager.createBestWorkflow<float, std::uint16_t>();
            CalculationParameters<float> p = record;
            IntImage<std::uint16_t> output;
            const Status status = workflow->deconvolveWithPsfs(input, kernels, p, output);
            if (status.isError) return state.SkipWithError((status.title + ": " + status.message).c_str());
            benchmark::DoNotOptimize(output.data());
        }
        manager.releaseDevice();
        result.bound = std::min(result.bound, seconds(start));

        start = std::chrono::steady_clock::now();
        const ProcessingImage corrected = adapter.process(image, parameters, "bench", QString(), true);
        result.process = std::min(result.process, seconds(start));
        benchmark::DoNotOptimize(corrected.data16());
    }
}
BENCHMARK(BM_ProcessWithCachedKernels)->Iterations(5)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    // A home of its own: the kernel file and the logs stay out of the user's.
    const std::string home = makeFreshHome("velk-adapter-bench");
    if (home.empty()) return 1;
    const fs::path folder = fs::path(home) / "common" / "TVN shared" / "Velkaro+";
    fs::create_directories(folder);
    fs::create_symlink(locations::computeWrapper(), folder / "ComputeWrapper.so");
    setenv("COMMONPROGRAMFILES", (fs::path(home) / "common").c_str(), 1);
    setPsfSharingEnabled(false);

    int appArgc = 1;
    char name[] = "backend_adapter_bench";
    char* appArgv[] = {name, nullptr};
    QCoreApplication app(appArgc, appArgv);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (result.process < 1e29)
        std::printf(
            "process 4000x3000 16-bit RGB, motion level 1 (PSF %zu), kernels cached: %.2f s (min of 5); "
            "bare deconvolveWithPsfs on the same inputs: %.2f s; ratio %.3f\n",
            result.side, result.process, result.bound, result.process / result.bound);
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove_all(home, ignored);
    return 0;
}
