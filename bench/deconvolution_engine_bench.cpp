// The Lucy-Richardson extrapolation step, composed from engine calls with
// two copies, against one fused pass that reads x and xPrev and writes both:
// the ratio is what the composition costs over the least work the step needs.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>

#include "calculation/engines/IPPDeconvolutionEngine.h"
#include "calculation/engines/IPPMaskEngine.h"
#include "calculation/engines/IPPMathEngine.h"
#include "calculation/engines/IPPPatchEngine.h"
#include "interface/MemoryPool.h"
#include "support/StubStepsDelegate.h"

#include "TimeCollector.h"

namespace {

using Size = GeneralSize<std::size_t>;

// The same seed gives the same image each time, so the step and the fused pass start from equal
// data. Values are drawn in double for either T, so the float images are the double ones rounded.
template <typename T>
RawImage<T> randomImage(const Size& size, unsigned seed)
{
    RawImage<T> image(size);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> value(0.0, 1.0);
    for (std::size_t i = 0; i < size.area(); ++i) image.data()[i] = static_cast<T>(value(random));
    return image;
}

template <typename T>
void BM_LucyRichardsonStep(benchmark::State& state)
{
    const Size size{static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(0))};
    // The size is registered before the inner block and released after it. The block ends the life
    // of the engines and images first, so none of them is left when the pool is purged.
    MemoryPool<T>::registerSize(size);
    {
        StubStepsDelegate<T> engines;
        IPPMathEngine<T> math;
        IPPPatchEngine<T> patch;
        IPPMaskEngine<T> mask(&engines);
        IPPDeconvolutionEngine<T> engine(&engines);
        // The mask and deconvolution engines already hold a pointer to this delegate, so its own
        // pointers have to be filled in before the first step runs.
        engines.math = &math;
        engines.patch = &patch;
        engines.mask = &mask;
        RawImage<T> xPrev = randomImage<T>(size, 1);
        RawImage<T> x = randomImage<T>(size, 2);
        for (auto _ : state) {
            // The images are not reset between iterations: each step goes on from the pair the
            // last one left, as in the fused pass.
            engine.lucyRichardsonIterativeStep(xPrev, x, T(0.1));
            benchmark::DoNotOptimize(x.data());
        }
        state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(size.area()));
    }
    MemoryPool<T>::unregisterSize(size);
    MemoryPool<T>::purge();
}

// The bound: x = max(0, x + alpha (x - xPrev)) and xPrev = old x in one pass.
template <typename T>
void BM_FusedPass(benchmark::State& state)
{
    const Size size{static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(0))};
    RawImage<T> xPrev = randomImage<T>(size, 1);
    RawImage<T> x = randomImage<T>(size, 2);
    const T alpha = T(0.1);
    for (auto _ : state) {
        T* px = x.data();
        T* pp = xPrev.data();
        for (std::size_t i = 0; i < size.area(); ++i) {
            // The old value is kept because xPrev needs it after x is overwritten. With x = 0.5
            // and xPrev = 0.3 the pass writes x = 0.52 and xPrev = 0.5. The next one adds only
            // 0.002, so the values settle however many iterations run.
            const T s = px[i];
            px[i] = std::max(T(0), s + alpha * (s - pp[i]));
            pp[i] = s;
        }
        // Without these two calls the compiler could drop stores whose results nobody reads.
        benchmark::DoNotOptimize(px);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(size.area()));
}

// The argument is the side of a square image. Both benchmarks need the same types and sides, and
// main repeats them in its loops: a pair missing there is measured but gets no ratio.
BENCHMARK_TEMPLATE(BM_LucyRichardsonStep, float)->Arg(256)->Arg(1024)->Arg(2048);
BENCHMARK_TEMPLATE(BM_FusedPass, float)->Arg(256)->Arg(1024)->Arg(2048);
BENCHMARK_TEMPLATE(BM_LucyRichardsonStep, double)->Arg(256)->Arg(1024)->Arg(2048);
BENCHMARK_TEMPLATE(BM_FusedPass, double)->Arg(256)->Arg(1024)->Arg(2048);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    TimeCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nLucy-Richardson step time / fused single pass time:\n");
    for (const char* type : {"float", "double"}) {
        for (const char* side : {"256", "1024", "2048"}) {
            // Rebuilds the name the library gives a template benchmark, such as
            // BM_LucyRichardsonStep<float>/1024, which is the collector's key.
            const std::string step = std::string("BM_LucyRichardsonStep<") + type + ">/" + side;
            const std::string fused = std::string("BM_FusedPass<") + type + ">/" + side;
            // Looking up a missing key with [] would insert a time of 0, so pairs left out by a
            // filter are skipped here.
            if (reporter.seconds.count(step) && reporter.seconds.count(fused))
                std::printf("  %-6s %4sx%-4s  %.2f\n", type, side, side,
                            reporter.seconds[step] / reporter.seconds[fused]);
        }
    }
    benchmark::Shutdown();
    return 0;
}
