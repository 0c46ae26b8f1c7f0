// Speed of the 8-bit preview of a 24-megapixel 16-bit RGB picture (a new unit
// from the picture, allocation included) against a memcpy of the same source
// bytes into a buffer that is already mapped, and into a fresh one (which pays
// the same first-touch page faults as the unit's new preview block). Each is
// timed in turn; the fastest of each is kept and the preview's time printed as
// a multiple of each memcpy's. The preview runs on the OpenMP team, memcpy on
// one thread.

#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "backend/ProcessingImage.h"

namespace {

constexpr std::size_t width = 6000, height = 4000;
double fastestPreview = 0, fastestCopy = 0, fastestFreshCopy = 0;

template <typename Work>
double secondsOf(Work work)
{
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void previewOf16BitRgb(benchmark::State& state)
{
    IntImage<std::uint16_t> picture(GeneralSize<std::size_t>(width, height), 3, 16, false);
    std::mt19937 random(7);
    for (std::uint64_t i = 0; i < picture.elementCount; ++i) picture.data()[i] = static_cast<std::uint16_t>(random());
    std::vector<std::uint8_t> target(picture.byteSize, 1);
    const MetaInformation meta;

    auto preview = [&] {
        ProcessingImage unit = ProcessingImage::fromWideImage(picture, meta);
        benchmark::DoNotOptimize(unit.preview().data());
    };
    auto copy = [&] {
        std::memcpy(target.data(), picture.data(), picture.byteSize);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    };
    auto freshCopy = [&] {
        void* fresh = std::malloc(picture.byteSize);
        std::memcpy(fresh, picture.data(), picture.byteSize);
        benchmark::DoNotOptimize(fresh);
        benchmark::ClobberMemory();
        std::free(fresh);
    };
    preview();
    copy();
    double p = std::numeric_limits<double>::max(), c = p, f = p;
    int turn = 0;
    for (auto _ : state) {
        // Rotate the order so that no one always runs after the same other.
        for (int k = 0; k < 3; ++k) {
            switch ((turn + k) % 3) {
            case 0: p = std::min(p, secondsOf(preview)); break;
            case 1: c = std::min(c, secondsOf(copy)); break;
            default: f = std::min(f, secondsOf(freshCopy)); break;
            }
        }
        ++turn;
    }
    fastestPreview = p;
    fastestCopy = c;
    fastestFreshCopy = f;
    state.counters["preview_ms"] = p * 1e3;
    state.counters["memcpy_ms"] = c * 1e3;
    state.counters["fresh_memcpy_ms"] = f * 1e3;
}
BENCHMARK(previewOf16BitRgb)->Iterations(9)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (fastestCopy <= 0) return 0;
    std::printf("\n%zu x %zu pixels, 16-bit RGB, %d OpenMP threads, fastest of 9 each\n", width, height,
                omp_get_max_threads());
    std::printf("preview %8.3f ms = %6.2f x memcpy of the source into a mapped buffer (%.3f ms)\n",
                fastestPreview * 1e3, fastestPreview / fastestCopy, fastestCopy * 1e3);
    std::printf("preview %8.3f ms = %6.2f x memcpy of the source into a fresh buffer (%.3f ms)\n", fastestPreview * 1e3,
                fastestPreview / fastestFreshCopy, fastestFreshCopy * 1e3);
    return 0;
}
