// Resampling speed against memory bandwidth: each resize is printed as its
// time over the time its traffic (source bytes read + destination bytes
// written) takes at memcpy's read + write bandwidth measured in the same run.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "calculation/engines/IPPResizeEngine.h"

#include "TimeCollector.h"

namespace {

using Size = GeneralSize<std::size_t>;
constexpr std::size_t kBig = 4096;
constexpr std::size_t kSmall = 2048;

template <typename T>
RawImage<T> filled(Size size)
{
    RawImage<T> image(size);
    for (std::size_t i = 0; i < image.elementCount(); ++i) image.data()[i] = T(i % 1000) * T(0.001);
    return image;
}

// Bandwidth probe: one 4096² image per iteration, read once and written once.
template <typename T>
void BM_memcpy(benchmark::State& state)
{
    std::vector<T> a(kBig * kBig, T(1)), b(kBig * kBig);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size() * sizeof(T));
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
}

// Arguments: source side, destination side, mode (0 cubic, 1 linear).
template <typename T>
void BM_resize(benchmark::State& state)
{
    const std::size_t from = state.range(0), to = state.range(1);
    const int mode = static_cast<int>(state.range(2));
    MemoryPool<T>::registerSize({to, to});
    IPPResizeEngine<T> engine;
    RawImage<T> source = filled<T>({from, from});
    engine.resize(source, {to, to}, mode);  // the first call faults in the pooled block
    for (auto _ : state) {
        RawImage<T> result = engine.resize(source, {to, to}, mode);
        benchmark::DoNotOptimize(result.data());
    }
    MemoryPool<T>::unregisterSize({to, to});
}

void resizeArguments(benchmark::internal::Benchmark* b)
{
    for (long mode : {1L, 0L}) {
        b->Args({kBig, kSmall, mode});
        b->Args({kSmall, kBig, mode});
    }
}

BENCHMARK_TEMPLATE(BM_memcpy, float)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK_TEMPLATE(BM_memcpy, double)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK_TEMPLATE(BM_resize, float)->Apply(resizeArguments)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK_TEMPLATE(BM_resize, double)->Apply(resizeArguments)->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    TimeCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    std::printf("\nTime per resize / (source + destination bytes at memcpy read+write bandwidth):\n");
    for (const char* type : {"float", "double"}) {
        const std::string bound = std::string("BM_memcpy<") + type + ">";
        if (!collector.seconds.count(bound)) continue;
        // memcpy reads one big image and writes one per iteration.
        const double bandwidth = 2.0 * double(kBig * kBig) / collector.seconds[bound];
        for (std::size_t from : {kBig, kSmall})
            for (int mode : {1, 0}) {
                const std::size_t to = from == kBig ? kSmall : kBig;
                const std::string name = std::string("BM_resize<") + type + ">/" + std::to_string(from) + "/" +
                                         std::to_string(to) + "/" + std::to_string(mode);
                if (!collector.seconds.count(name)) continue;
                const double traffic = double(from * from + to * to);
                std::printf("  %-6s %4zu -> %4zu %-6s %6.2f\n", type, from, to, mode == 1 ? "linear" : "cubic",
                            collector.seconds[name] / (traffic / bandwidth));
            }
    }
    benchmark::Shutdown();
    return 0;
}
