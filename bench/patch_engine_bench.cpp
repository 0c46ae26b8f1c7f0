// Pad, cut, copy and add-patch of a 4096² image, each printed as a ratio to
// a memcpy of the same number of bytes measured in the same run.
// Result sizes are registered with the memory pool, as the workflow does, so
// the steady state reuses blocks instead of faulting in fresh pages.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "calculation/engines/IPPPatchEngine.h"
#include "calculation/engines/IPPResizeEngine.h"

#include "TimeCollector.h"

namespace {

using Size = GeneralSize<std::size_t>;
constexpr std::size_t kSide = 4096;
constexpr std::size_t kBorder = 32;
const Size kImage{kSide, kSide};
const Size kPadded{kSide + kBorder, kSide + kBorder};

template <typename T>
RawImage<T> filled(Size size)
{
    RawImage<T> image(size);
    for (std::size_t i = 0; i < image.elementCount(); ++i) image.data()[i] = T(i % 1000) * T(0.001);
    return image;
}

template <typename T>
void registerSizes()
{
    static bool done = false;
    if (done) return;
    MemoryPool<T>::registerSize(kImage);
    MemoryPool<T>::registerSize(kPadded);
    done = true;
}

// The bound: bytes of one 4096² image moved by memcpy between two buffers.
template <typename T>
void BM_memcpy(benchmark::State& state)
{
    std::vector<T> a(kImage.area(), T(1)), b(kImage.area());
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size() * sizeof(T));
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
}

template <typename T>
void BM_padImage(benchmark::State& state)
{
    registerSizes<T>();
    IPPResizeEngine<T> engine;
    RawImage<T> source = filled<T>(kImage);
    engine.padImage(source, kPadded, {kBorder / 2, kBorder / 2});  // the first call faults in the pooled block
    for (auto _ : state) {
        RawImage<T> padded = engine.padImage(source, kPadded, {kBorder / 2, kBorder / 2});
        benchmark::DoNotOptimize(padded.data());
    }
}

template <typename T>
void BM_padImageReplicate(benchmark::State& state)
{
    registerSizes<T>();
    IPPResizeEngine<T> engine;
    RawImage<T> source = filled<T>(kImage);
    engine.padImageReplicate(source, kBorder, kBorder, 0);  // the first call faults in the pooled block
    for (auto _ : state) {
        RawImage<T> padded = engine.padImageReplicate(source, kBorder, kBorder, 0);
        benchmark::DoNotOptimize(padded.data());
    }
}

template <typename T>
void BM_cutImage(benchmark::State& state)
{
    registerSizes<T>();
    IPPResizeEngine<T> engine;
    RawImage<T> source = filled<T>(kPadded);
    engine.cutImage(source, kImage, {kBorder / 2, kBorder / 2});  // the first call faults in the pooled block
    for (auto _ : state) {
        RawImage<T> cut = engine.cutImage(source, kImage, {kBorder / 2, kBorder / 2});
        benchmark::DoNotOptimize(cut.data());
    }
}

template <typename T>
void BM_copy(benchmark::State& state)
{
    registerSizes<T>();
    IPPPatchEngine<T> engine;
    RawImage<T> source = filled<T>(kImage);
    engine.copy(source);  // the first call faults in the pooled block
    for (auto _ : state) {
        RawImage<T> copied = engine.copy(source);
        benchmark::DoNotOptimize(copied.data());
    }
}

template <typename T>
void BM_copyRegion(benchmark::State& state)
{
    IPPPatchEngine<T> engine;
    RawImage<T> source = filled<T>(kPadded);
    RawImage<T> destination = filled<T>(kImage);
    for (auto _ : state) {
        engine.copyRegion(destination, {0, 0}, source, {kBorder / 2, kBorder / 2}, kImage);
        benchmark::ClobberMemory();
    }
}

template <typename T>
void BM_addPatch(benchmark::State& state)
{
    IPPPatchEngine<T> engine;
    RawImage<T> image = filled<T>(kImage);
    RawImage<T> patch = filled<T>(kImage);
    for (auto _ : state) {
        engine.addPatch(image, 0, 0, patch);
        benchmark::ClobberMemory();
    }
}

#define TILING_BENCH(name)                                                        \
    BENCHMARK_TEMPLATE(name, float)->Unit(benchmark::kMillisecond)->MinTime(0.5); \
    BENCHMARK_TEMPLATE(name, double)->Unit(benchmark::kMillisecond)->MinTime(0.5)

TILING_BENCH(BM_memcpy);
TILING_BENCH(BM_padImage);
TILING_BENCH(BM_padImageReplicate);
TILING_BENCH(BM_cutImage);
TILING_BENCH(BM_copy);
TILING_BENCH(BM_copyRegion);
TILING_BENCH(BM_addPatch);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    TimeCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    std::printf("\nTime per call / memcpy of one %zu x %zu image of the same type:\n", kSide, kSide);
    for (const char* type : {"float", "double"}) {
        const std::string bound = std::string("BM_memcpy<") + type + ">";
        if (!collector.seconds.count(bound)) continue;
        for (const char* op : {"padImage", "padImageReplicate", "cutImage", "copy", "copyRegion", "addPatch"}) {
            const std::string name = std::string("BM_") + op + "<" + type + ">";
            if (collector.seconds.count(name))
                std::printf("  %-18s %-6s %6.2f\n", op, type, collector.seconds[name] / collector.seconds[bound]);
        }
    }
    benchmark::Shutdown();
    return 0;
}
