// Forward plus backward transform through the CPU Fourier engine against bare
// FFTW plan execution on preallocated buffers, at the same sizes in the same
// run. The two alternate inside each benchmark iteration and each side keeps
// its fastest time, so load from other processes hits both alike. Prints
// engine/bare per size and fails when the overhead passes 15 %.

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "calculation/engines/IPPFourierEngine.h"

namespace {

using Size = GeneralSize<std::size_t>;
using Clock = std::chrono::steady_clock;

constexpr double overheadBound = 1.15;

const std::vector<Size> sizes = {{256, 256}, {512, 512}, {1024, 1024}, {1980, 1980}, {1029, 1024}};

template <typename T>
std::vector<T> randomValues(std::size_t n)
{
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> value(0.0, 1.0);
    std::vector<T> v(n);
    for (T& x : v) x = static_cast<T>(value(rng));
    return v;
}

// The two precisions of FFTW's interface, reached by the same names.
template <typename T>
struct Fftw;
template <>
struct Fftw<float> {
    using Plan = fftwf_plan;
    using Complex = fftwf_complex;
    static float* allocReal(std::size_t n) { return fftwf_alloc_real(n); }
    static Complex* allocComplex(std::size_t n) { return fftwf_alloc_complex(n); }
    static Plan forward(int h, int w, float* in, Complex* out)
    {
        return fftwf_plan_dft_r2c_2d(h, w, in, out, FFTW_ESTIMATE);
    }
    static Plan backward(int h, int w, Complex* in, float* out)
    {
        return fftwf_plan_dft_c2r_2d(h, w, in, out, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
    }
    static void execute(Plan p) { fftwf_execute(p); }
    static void destroy(Plan p) { fftwf_destroy_plan(p); }
    static void release(void* p) { fftwf_free(p); }
};
template <>
struct Fftw<double> {
    using Plan = fftw_plan;
    using Complex = fftw_complex;
    static double* allocReal(std::size_t n) { return fftw_alloc_real(n); }
    static Complex* allocComplex(std::size_t n) { return fftw_alloc_complex(n); }
    static Plan forward(int h, int w, double* in, Complex* out)
    {
        return fftw_plan_dft_r2c_2d(h, w, in, out, FFTW_ESTIMATE);
    }
    static Plan backward(int h, int w, Complex* in, double* out)
    {
        return fftw_plan_dft_c2r_2d(h, w, in, out, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
    }
    static void execute(Plan p) { fftw_execute(p); }
    static void destroy(Plan p) { fftw_destroy_plan(p); }
    static void release(void* p) { fftw_free(p); }
};

// Bare FFTW: plans made once, buffers allocated once.
template <typename T>
class BareRoundTrip {
public:
    explicit BareRoundTrip(Size s)
        : real(Fftw<T>::allocReal(s.area())),
          back(Fftw<T>::allocReal(s.area())),
          spectrum(Fftw<T>::allocComplex((s.width / 2 + 1) * s.height))
    {
        int w = static_cast<int>(s.width), h = static_cast<int>(s.height);
        forward = Fftw<T>::forward(h, w, real, spectrum);
        backward = Fftw<T>::backward(h, w, spectrum, back);
        std::vector<T> values = randomValues<T>(s.area());
        std::copy(values.begin(), values.end(), real);
    }
    ~BareRoundTrip()
    {
        Fftw<T>::destroy(forward);
        Fftw<T>::destroy(backward);
        Fftw<T>::release(real);
        Fftw<T>::release(back);
        Fftw<T>::release(spectrum);
    }
    void run()
    {
        Fftw<T>::execute(forward);
        Fftw<T>::execute(backward);
        benchmark::DoNotOptimize(back);
    }

private:
    T* real;
    T* back;
    typename Fftw<T>::Complex* spectrum;
    typename Fftw<T>::Plan forward;
    typename Fftw<T>::Plan backward;
};

double secondsOf(auto&& work)
{
    auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Filled in run order, which is registration order. The library calls a
// benchmark several times while it sizes the iteration count; the last call
// is the measured one and overwrites the earlier ones.
std::vector<std::pair<std::string, double>> ratios;

template <typename T>
void roundTrip(benchmark::State& state, Size s, std::string name)
{
    IPPFourierEngine<T> engine;
    // Tile sizes are registered with the pools in real use, so blocks are
    // recycled instead of freshly mapped on every call.
    Size spectrumSize{s.width / 2 + 1, s.height};
    MemoryPool<T>::registerSize(s);
    MemoryPool<Complex<T>>::registerSize(spectrumSize);
    std::vector<T> values = randomValues<T>(s.area());
    RawImage<T> image(values.data(), s);
    BareRoundTrip<T> bare(s);

    auto engineRun = [&] {
        RawImage<T> back = engine.backwardFFT(engine.forwardFFT(image, s), s);
        benchmark::DoNotOptimize(back.data());
    };
    // Plans, pool blocks, twiddles and first touch stay out of the timing.
    engineRun();
    bare.run();

    double fastestEngine = std::numeric_limits<double>::max();
    double fastestBare = fastestEngine;
    bool engineFirst = true;
    for (auto _ : state) {
        if (engineFirst) {
            fastestEngine = std::min(fastestEngine, secondsOf(engineRun));
            fastestBare = std::min(fastestBare, secondsOf([&] { bare.run(); }));
        } else {
            fastestBare = std::min(fastestBare, secondsOf([&] { bare.run(); }));
            fastestEngine = std::min(fastestEngine, secondsOf(engineRun));
        }
        engineFirst = !engineFirst;
    }
    state.counters["engine_ms"] = fastestEngine * 1e3;
    state.counters["fftw_ms"] = fastestBare * 1e3;
    state.counters["ratio"] = fastestEngine / fastestBare;
    if (ratios.empty() || ratios.back().first != name) ratios.emplace_back(name, 0.0);
    ratios.back().second = fastestEngine / fastestBare;

    MemoryPool<T>::unregisterSize(s);
    MemoryPool<Complex<T>>::unregisterSize(spectrumSize);
    MemoryPool<T>::purge();
    MemoryPool<Complex<T>>::purge();
}

template <typename T>
void registerPrecision(const char* precision)
{
    for (const Size& s : sizes) {
        std::string name =
            std::string("roundTrip/") + precision + "/" + std::to_string(s.width) + "x" + std::to_string(s.height);
        benchmark::RegisterBenchmark(name.c_str(), roundTrip<T>, s, name)->Unit(benchmark::kMillisecond)->MinTime(2.0);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    registerPrecision<float>("float");
    registerPrecision<double>("double");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    bool withinBound = true;
    std::printf("\nengine / bare FFTW, forward + backward, fastest of each (bound %.2f)\n", overheadBound);
    for (const auto& [name, ratio] : ratios) {
        bool ok = ratio < overheadBound;
        withinBound = withinBound && ok;
        std::printf("  %-28s %.3f  %s\n", name.c_str(), ratio, ok ? "ok" : "OVER");
    }
    benchmark::Shutdown();
    return withinBound ? 0 : 1;
}
