// Speed of the YCbCr conversions against a memcpy of the YCbCr image's bytes,
// and of the sRGB curve against a bare power loop over the same values.
// Prints each operation's time as a multiple of its bound from the same run.
// The conversions and the power loops run on the OpenMP team; memcpy on one thread.

#include <benchmark/benchmark.h>
#include <omp.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "calculation/engines/IPPImageEngine.h"
#include "support/StubStepsDelegate.h"

#include "TimeCollector.h"

namespace {

using Size = GeneralSize<std::size_t>;
// Three values per pixel make 12,582,912 values, or 48 MiB in float.
constexpr std::size_t side = 2048;
const Size imageSize{side, side};

// The cast keeps the low bits of each 32-bit draw, so samples cover the full range of P, and the
// depth passed to the image is 8, 16 or 32 bits to match.
template <typename P>
IntImage<P> randomRgb()
{
    IntImage<P> rgb(imageSize, 3, 8 * sizeof(P), false);
    std::mt19937 rng(7);
    for (std::uint64_t k = 0; k < rgb.elementCount; ++k) rgb.data()[k] = static_cast<P>(rng());
    return rgb;
}

// One delegate and one engine per precision, built on the first call and shared by all benchmarks
// of that precision. The delegate must come first because the engine is constructed with its
// address, and this order also destroys it last.
template <typename T>
IPPImageEngine<T>& engineOf()
{
    static StubStepsDelegate<T> delegate;
    static IPPImageEngine<T> engine(&delegate);
    return engine;
}

void memcpyYCbCr(benchmark::State& state)
{
    // Filling both vectors maps their pages before the loop starts, so the copy is timed without
    // first-touch page faults.
    std::vector<float> source(3 * imageSize.area(), 1.0f), target(source.size());
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size() * sizeof(float));
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    // Turns the run time into a throughput figure, at 50,331,648 bytes per iteration.
    state.SetBytesProcessed(state.iterations() * source.size() * sizeof(float));
}
BENCHMARK(memcpyYCbCr)->Unit(benchmark::kMillisecond);

template <typename P>
void rgbToYCbCr(benchmark::State& state)
{
    const IntImage<P> rgb = randomRgb<P>();
    float yMax, cMax;
    for (auto _ : state) {
        // The result is created and destroyed within each iteration, so obtaining and returning
        // its memory is part of the time. That is why main registers the image size with the pool.
        RawImage<float> ycbcr = engineOf<float>().RGBToYCbCr(rgb, yMax, cMax);
        benchmark::DoNotOptimize(ycbcr.data());
    }
}
// The names given here and below are the keys main looks up in the reporter, so renaming one side
// alone silently drops that ratio.
BENCHMARK(rgbToYCbCr<unsigned char>)->Name("RGBToYCbCr8")->Unit(benchmark::kMillisecond);
BENCHMARK(rgbToYCbCr<unsigned short>)->Name("RGBToYCbCr16")->Unit(benchmark::kMillisecond);
BENCHMARK(rgbToYCbCr<unsigned int>)->Name("RGBToYCbCr32")->Unit(benchmark::kMillisecond);

template <typename P>
void yCbCrToRgb(benchmark::State& state)
{
    IntImage<P> rgb = randomRgb<P>();
    float yMax, cMax;
    // One untimed forward conversion supplies realistic input. It stays constant while each
    // iteration overwrites the same rgb image, so every run does equal work.
    const RawImage<float> ycbcr = engineOf<float>().RGBToYCbCr(rgb, yMax, cMax);
    for (auto _ : state) {
        engineOf<float>().YCbCrToRGB(ycbcr, rgb);
        benchmark::DoNotOptimize(rgb.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(yCbCrToRgb<unsigned char>)->Name("YCbCrToRGB8")->Unit(benchmark::kMillisecond);
BENCHMARK(yCbCrToRgb<unsigned short>)->Name("YCbCrToRGB16")->Unit(benchmark::kMillisecond);
BENCHMARK(yCbCrToRgb<unsigned int>)->Name("YCbCrToRGB32")->Unit(benchmark::kMillisecond);

template <typename T>
std::vector<T> randomUnit()
{
    std::vector<T> v(3 * imageSize.area());
    std::mt19937 rng(11);
    std::uniform_real_distribution<T> d(0, 1);
    for (T& x : v) x = d(rng);
    return v;
}

// The bound: one power per value, in place, single pass, same thread team.
template <typename T>
void barePower(benchmark::State& state)
{
    const std::vector<T> original = randomUnit<T>();
    std::vector<T> v = original;
    const auto n = static_cast<std::int64_t>(v.size());
    for (auto _ : state) {
        state.PauseTiming();
        // The loop below replaces v by its powers, so it is refilled while the clock is paused.
        // Otherwise the values would creep towards 1, as in 0.5, 0.749, 0.887, and later
        // iterations would time different input.
        v = original;
        state.ResumeTiming();
#pragma omp parallel for schedule(static)
        // Dividing in T keeps the exponent in the same precision as the value. A double exponent
        // would select the double power even for float and make the bound too slow.
        for (std::int64_t k = 0; k < n; ++k) v[k] = std::pow(v[k], T(1) / T(2.4));
        benchmark::DoNotOptimize(v.data());
    }
}
BENCHMARK(barePower<float>)->Name("powf")->Unit(benchmark::kMillisecond);
BENCHMARK(barePower<double>)->Name("pow")->Unit(benchmark::kMillisecond);

template <typename T>
void gammaCompress(benchmark::State& state)
{
    const std::vector<T> original = randomUnit<T>();
    RawImage<T> image(imageSize, std::uint64_t(3), false);
    for (auto _ : state) {
        state.PauseTiming();
        // Restores the same input before each call, so the figure does not depend on whether the
        // engine writes into the image it is given. The copy itself is not timed.
        std::copy(original.begin(), original.end(), image.data());
        state.ResumeTiming();
        benchmark::DoNotOptimize(engineOf<T>().gammaCompress(image).data());
    }
}
BENCHMARK(gammaCompress<float>)->Name("gammaCompress<float>")->Unit(benchmark::kMillisecond);
BENCHMARK(gammaCompress<double>)->Name("gammaCompress<double>")->Unit(benchmark::kMillisecond);

template <typename T>
void gammaDecompress(benchmark::State& state)
{
    const std::vector<T> original = randomUnit<T>();
    RawImage<T> image(imageSize, std::uint64_t(3), false);
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(original.begin(), original.end(), image.data());
        state.ResumeTiming();
        benchmark::DoNotOptimize(engineOf<T>().gammaDecompress(image).data());
    }
}
BENCHMARK(gammaDecompress<float>)->Name("gammaDecompress<float>")->Unit(benchmark::kMillisecond);
BENCHMARK(gammaDecompress<double>)->Name("gammaDecompress<double>")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // As in the workflow, the image size is registered so result blocks are
    // recycled; a fresh block per call would time the kernel's page faults.
    MemoryPool<float>::registerSize(imageSize);
    TimeCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    auto ratio = [&](const std::string& name, const std::string& bound) {
        const auto a = reporter.seconds.find(name), b = reporter.seconds.find(bound);
        // Prints nothing when either benchmark was filtered out or the bound has no positive time,
        // which avoids a division by zero. With 0.006 s against 0.004 s the line reads 6.000 ms =
        // 1.50 x.
        if (a == reporter.seconds.end() || b == reporter.seconds.end() || b->second <= 0) return;
        std::printf("%-24s %8.3f ms = %6.2f x %s\n", name.c_str(), a->second * 1e3, a->second / b->second,
                    bound.c_str());
    };
    std::printf("\n%zu x %zu pixels, 3 values per pixel, %d OpenMP threads\n", side, side, omp_get_max_threads());
    // All depths share the float memcpy as their bound, because the YCbCr side is float whatever
    // the RGB sample type.
    for (const char* name :
         {"RGBToYCbCr8", "RGBToYCbCr16", "RGBToYCbCr32", "YCbCrToRGB8", "YCbCrToRGB16", "YCbCrToRGB32"})
        ratio(name, "memcpyYCbCr");
    // Each curve is compared with the power loop of its own precision, as float and double powers
    // differ in cost.
    ratio("gammaCompress<float>", "powf");
    ratio("gammaDecompress<float>", "powf");
    ratio("gammaCompress<double>", "pow");
    ratio("gammaDecompress<double>", "pow");
    return 0;
}
