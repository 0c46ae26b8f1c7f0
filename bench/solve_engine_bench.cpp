// Interpolation through a cached solve table against a bare read-write pass
// over the same bytes: the ratio says what the table lookup costs on top of
// moving the data.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>

#include "calculation/engines/IPPSolveEngine.h"
#include "interface/MemoryPool.h"

#include "TimeCollector.h"

namespace {

using Size = GeneralSize<std::size_t>;

template <typename T>
RawImage<T> randomImage(const Size& size, T scale)
{
    RawImage<T> image(size);
    // The fixed seed gives the same values on each run and, for one type and size, in both
    // benchmarks, so their times compare like with like.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    for (std::size_t i = 0; i < size.area(); ++i) image.data()[i] = static_cast<T>(scale * value(random));
    return image;
}

template <typename T>
SolveLookupTable<T> makeRecord()
{
    const std::size_t n = 1001;
    RawImage<T> grid(Size{n, 1});
    // 20.0 * i is a double, so the division is not an integer one. Dividing by n - 1 puts both
    // ends on the grid: i = 0 gives -10, i = 500 gives 0 and i = 1000 gives 10, in steps of 0.02.
    for (std::size_t i = 0; i < n; ++i) grid.data()[i] = static_cast<T>(-10.0 + 20.0 * i / (n - 1));
    return SolveLookupTable<T>{grid, {}, {}, {}};
}

template <typename T>
void BM_SolveInterpolation(benchmark::State& state)
{
    const Size size{static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(0))};
    MemoryPool<T>::registerSize(size);
    IPPSolveEngine<T> engine;
    SolveLookupTable<T> record = makeRecord<T>();
    // Values spread over -12 to 12 while the grid spans -10 to 10, so about one in six falls
    // outside the grid and that case is timed too.
    RawImage<T> v = randomImage<T>(size, T(12));
    engine.solveByLookupTable(v, T(8), T(0.5), record);  // the table is built outside the timing
    for (auto _ : state) {
        RawImage<T> w = engine.solveByLookupTable(v, T(8), T(0.5), record);
        benchmark::DoNotOptimize(w.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(size.area()));
    MemoryPool<T>::unregisterSize(size);
}

// The bound: read every value of v and write one value per element into a
// pooled image of the same size, as the engine must at the least.
template <typename T>
void BM_BareReadWrite(benchmark::State& state)
{
    const Size size{static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(0))};
    MemoryPool<T>::registerSize(size);
    RawImage<T> v = randomImage<T>(size, T(12));
    for (auto _ : state) {
        RawImage<T> w(size);
        const T* in = v.data();
        T* out = w.data();
        for (std::size_t i = 0; i < size.area(); ++i) out[i] = in[i] + T(1);
        // Together these keep the loop alive: the pointer counts as used and the memory behind it
        // as read, so the compiler cannot drop the writes to w.
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(size.area()));
    MemoryPool<T>::unregisterSize(size);
}

BENCHMARK_TEMPLATE(BM_SolveInterpolation, float)->Arg(256)->Arg(1024)->Arg(2048);
BENCHMARK_TEMPLATE(BM_BareReadWrite, float)->Arg(256)->Arg(1024)->Arg(2048);
BENCHMARK_TEMPLATE(BM_SolveInterpolation, double)->Arg(256)->Arg(1024)->Arg(2048);
BENCHMARK_TEMPLATE(BM_BareReadWrite, double)->Arg(256)->Arg(1024)->Arg(2048);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    TimeCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nsolve interpolation time / bare read-write time (same bytes):\n");
    for (const char* type : {"float", "double"}) {
        for (const char* side : {"256", "1024", "2048"}) {
            // Must equal the name the library builds from the template argument and Arg, such as
            // BM_SolveInterpolation<float>/256. A type or size added to the registrations has to
            // be added to these lists as well.
            const std::string solve = std::string("BM_SolveInterpolation<") + type + ">/" + side;
            const std::string bare = std::string("BM_BareReadWrite<") + type + ">/" + side;
            // A filter on the command line can leave one side out; its row is then skipped, and
            // operator[] never inserts a zero to divide by.
            if (reporter.seconds.count(solve) && reporter.seconds.count(bare))
                std::printf("  %-6s %4sx%-4s  %.2f\n", type, side, side,
                            reporter.seconds[solve] / reporter.seconds[bare]);
        }
    }
    benchmark::Shutdown();
    return 0;
}
