// Speed of the filter plug-in's host image tools on a 6000 x 4000 16-bit RGB
// host image: the whole read (three plane requests, conversion, interleaving,
// image key and the unit's preview) and the whole write-back, each against a
// memcpy of the same host bytes (three planes) in the same run, into a buffer
// that is already mapped and into a fresh one (which pays the first-touch page
// faults that the read's new buffers and unit pay too). The four are timed in
// turn, five rounds; the fastest of each is kept and printed as a multiple of
// each memcpy's. The preview runs on the OpenMP team, the rest and memcpy on
// one thread.

#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "core/SharedConstants.h"
#include "photoshop/HostIOLoader.h"
#include "photoshop/HostIOSaver.h"
#include "photoshop/HostSuites.h"
#include "photoshop/host/TestHost.h"

namespace {

constexpr int width = 6000, height = 4000, rounds = 5;
double fastestRead = 0, fastestWrite = 0, fastestCopy = 0, fastestFreshCopy = 0;

template <typename Work>
double secondsOf(Work work)
{
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void hostImage16BitRgb(benchmark::State& state)
{
    testhost::TestHost host({16, testhost::ImageKind::Rgb, width, height, 0});
    host.fillPattern();
    filterplugin::rememberBasicSuite(host.record().sSPBasic);
    const std::size_t planeBytes = host.inputPlane(0).size();
    std::vector<std::uint8_t> target(3 * planeBytes, 1);

    ProcessingImage image;
    auto read = [&] {
        filterplugin::HostIOLoader loader(&host.record());
        image = loader.load(storageTypePhotoshop);
        benchmark::DoNotOptimize(image.data16());
    };
    auto write = [&] {
        filterplugin::HostIOSaver saver(&host.record());
        saver.save(image, storageTagPhotoshopSave);
        benchmark::ClobberMemory();
    };
    auto copy = [&] {
        for (int p = 0; p < 3; ++p) std::memcpy(target.data() + p * planeBytes, host.inputPlane(p).data(), planeBytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    };
    auto freshCopy = [&] {
        auto* fresh = static_cast<std::uint8_t*>(std::malloc(3 * planeBytes));
        for (int p = 0; p < 3; ++p) std::memcpy(fresh + p * planeBytes, host.inputPlane(p).data(), planeBytes);
        benchmark::DoNotOptimize(fresh);
        benchmark::ClobberMemory();
        std::free(fresh);
    };
    read();
    write();
    copy();
    double r = std::numeric_limits<double>::max(), w = r, c = r, f = r;
    int turn = 0;
    for (auto _ : state) {
        // Rotate the order so that no one always runs after the same other.
        for (int k = 0; k < 4; ++k) {
            switch ((turn + k) % 4) {
            case 0: r = std::min(r, secondsOf(read)); break;
            case 1: w = std::min(w, secondsOf(write)); break;
            case 2: c = std::min(c, secondsOf(copy)); break;
            default: f = std::min(f, secondsOf(freshCopy)); break;
            }
        }
        ++turn;
    }
    fastestRead = r;
    fastestWrite = w;
    fastestCopy = c;
    fastestFreshCopy = f;
    state.counters["read_ms"] = r * 1e3;
    state.counters["write_ms"] = w * 1e3;
    state.counters["memcpy_ms"] = c * 1e3;
    state.counters["fresh_memcpy_ms"] = f * 1e3;
}
BENCHMARK(hostImage16BitRgb)->Iterations(rounds)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (fastestCopy <= 0) return 0;
    std::printf("\n%d x %d pixels, 16-bit RGB host image, %d OpenMP threads, fastest of %d each\n", width, height,
                omp_get_max_threads(), rounds);
    const struct {
        const char* name;
        double seconds;
    } bounds[] = {{"a mapped", fastestCopy}, {"a fresh", fastestFreshCopy}};
    for (const auto& bound : bounds) {
        std::printf("read  %8.3f ms = %6.2f x memcpy of the three host planes into %s buffer (%.3f ms)\n",
                    fastestRead * 1e3, fastestRead / bound.seconds, bound.name, bound.seconds * 1e3);
        std::printf("write %8.3f ms = %6.2f x memcpy of the three host planes into %s buffer (%.3f ms)\n",
                    fastestWrite * 1e3, fastestWrite / bound.seconds, bound.name, bound.seconds * 1e3);
    }
    return 0;
}
