// The three deconvolutions of the overlap-add operator on a photo crop blurred
// by an independent naive convolution with a hooked, asymmetric motion kernel.

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "calculation/olamat/LookupTable.h"
#include "calculation/olamat/OverlapAddMatrix.h"
#include "support/CancellingTransmitter.h"
#include "support/CpuEngineSet.h"
#include "support/DeblurScene.h"
#include "support/StatusMatchers.h"
#include "support/WorkerCountEngine.h"

namespace {
using Size = GeneralSize<std::size_t>;

// RMS of (a - b) over RMS of b, `margin` pixels in from the border, first channel.
double relativeRms(const Photo& a, const Photo& b, std::size_t margin)
{
    double difference = 0, reference = 0;
    for (std::size_t y = margin; y + margin < b.height; ++y)
        for (std::size_t x = margin; x + margin < b.width; ++x) {
            difference += (a.at(x, y) - b.at(x, y)) * (a.at(x, y) - b.at(x, y));
            reference += b.at(x, y) * b.at(x, y);
        }
    return std::sqrt(difference / reference);
}

double mean(const Photo& p)
{
    double sum = 0;
    for (double v : p.values) sum += v;
    return p.values.empty() ? 0.0 : sum / static_cast<double>(p.values.size());
}

// regularizedToTargets: the regularized method pulled towards given gradients.
enum class Method { regularized, fast, lucyRichardson, regularizedToTargets };
const char* nameOf(Method m)
{
    return m == Method::regularized            ? "regularized"
           : m == Method::fast                 ? "fast"
           : m == Method::regularizedToTargets ? "regularized to gradient targets"
                                               : "Lucy-Richardson";
}

// Forward differences of an image along x (or y), 0 at the last column (row).
template <typename T>
RawImage<T> forwardDifference(const RawImage<T>& image, bool alongX)
{
    RawImage<T> d(image.size(), T(0));
    const std::size_t w = image.width(), h = image.height();
    for (std::size_t y = 0; y + (alongX ? 0 : 1) < h; ++y)
        for (std::size_t x = 0; x + (alongX ? 1 : 0) < w; ++x)
            d.data()[y * w + x] =
                image.data()[(y + (alongX ? 0 : 1)) * w + x + (alongX ? 1 : 0)] - image.data()[y * w + x];
    return d;
}

// Records the betas the gradient steps ask tables for, whichever way they read them.
template <typename T>
class RecordingSolveEngine : public IPPSolveEngine<T> {
public:
    std::vector<T> betas;
    RawImage<T> solveByLookupTable(const RawImage<T>& v, T beta, T alpha, SolveLookupTable<T>& table) override
    {
        record(beta);
        return IPPSolveEngine<T>::solveByLookupTable(v, beta, alpha, table);
    }
    RawImage<T> lookupTable(T beta, T alpha, SolveLookupTable<T>& table) override
    {
        record(beta);
        return IPPSolveEngine<T>::lookupTable(beta, alpha, table);
    }
    std::mutex betasLock;  // guards betas: tile workers may call concurrently

private:
    void record(T beta)
    {
        std::lock_guard<std::mutex> lock(betasLock);
        betas.push_back(beta);
    }
};

// Counts the device-buffer releases of the Lucy-Richardson scope guard.
template <typename T>
class CountingOlamatEngine : public IPPOlamatEngine<T> {
public:
    using IPPOlamatEngine<T>::IPPOlamatEngine;
    int releases = 0;
    void releaseBuffers() override { ++releases; }
};

// Runs the windows in a fixed order on the calling thread, so overlap sums
// do not change with the workers' timing.
template <typename T>
class InOrderParallelEngine : public IPPParallelEngine<T> {
public:
    using IPPParallelEngine<T>::IPPParallelEngine;
    void runTilesParallel(typename IParallelEngine<T>::CuttingTileProducer producer,
                          typename IParallelEngine<T>::TileConsumer consumer, const Size& grid, const Size& tileSize,
                          const Size& step) override
    {
        this->runTilesExtracting(std::move(producer), std::move(consumer), grid, tileSize, step);
    }
};

template <typename T>
class DeconvolutionTest : public ::testing::Test {
protected:
    static constexpr std::size_t side = 128;
    static constexpr std::size_t margin = 16;

    CpuEngineSet<T> set;
    RecordingSolveEngine<T> solve;
    CountingOlamatEngine<T> olamat{&set.delegate};
    Photo sharp;
    Kernel kernel = shakeKernel(15);

    void SetUp() override
    {
        set.delegate.solve = &solve;
        set.delegate.olamat = &olamat;
        set.publish();
        sharp = cropOf(loadPhoto("coins.png"), 120, 70, side, side);
    }
    void TearDown() override { IPPCacheEngine<T>::setCaching(false, IPPCacheEngine<T>::defaultMemoryThreshold); }

    Photo blurredNoisy(const Kernel& k, double noise = 0.01) const
    {
        Photo b = blurNaive(sharp, k);
        if (noise > 0) addNoise(b, noise, 5);
        return b;
    }

    std::unique_ptr<OverlapAddMatrix<T>> makeOperator(const Kernel& k, const Size& grid, bool constant,
                                                      ITransmitter* transmitter = nullptr, int shape = 1,
                                                      Size imageSize = {side, side})
    {
        const Windows<T> windows(&set.delegate, imageSize, grid, 1, 0.5);
        const ImageGrid<T> psfs(imageOfKernel<T>(k), grid);
        if (constant)
            return std::make_unique<OverlapAddConst<T>>(&set.delegate, psfs, shape, 1, windows, transmitter,
                                                        RawImage<T>(), false);
        return std::make_unique<OverlapAddMatrix<T>>(&set.delegate, psfs, shape, 1, windows, transmitter, RawImage<T>(),
                                                     false);
    }

    RawImage<T> run(OverlapAddMatrix<T>& op, Method m, const RawImage<T>& g, bool poll = false,
                    std::uint64_t iterations = 15)
    {
        switch (m) {
        case Method::regularized: return op.regularizedDeconvolution(g, {}, {}, poll, T(0.003), T(1e-4), false);
        case Method::fast: return op.fastDeconvolution(g, poll, T(2000), T(2.0 / 3.0));
        case Method::regularizedToTargets:
            return op.regularizedDeconvolution(g, forwardDifference(g, true), forwardDifference(g, false), poll,
                                               T(0.003), T(1e-4), true);
        default: return op.lucyRichardsonDeconvolution(g, poll, T(0), iterations);
        }
    }

    // The scene dark near its border, so that the naive blur and the
    // operator see the same linear convolution.
    Photo darkBordered() const
    {
        Photo scene = sharp;
        for (std::size_t y = 0; y < side; ++y)
            for (std::size_t x = 0; x < side; ++x) {
                const double d = static_cast<double>(std::min(std::min(x, y), std::min(side - 1 - x, side - 1 - y)));
                scene.at(x, y) *= std::clamp((d - 8.0) / 16.0, 0.0, 1.0);
            }
        return scene;
    }

    static void expectNonNegativeFinite(const RawImage<T>& image)
    {
        for (std::size_t i = 0; i < image.size().area(); ++i) {
            ASSERT_TRUE(std::isfinite(image.data()[i])) << "at " << i;
            ASSERT_GE(image.data()[i], T(0)) << "at " << i;
        }
    }
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(DeconvolutionTest, Precisions);

TYPED_TEST(DeconvolutionTest, EachMethodRaisesTheInteriorPsnr)
{
    using T = TypeParam;
    const Photo blurred = this->blurredNoisy(this->kernel);
    const double before = psnr(blurred, this->sharp, this->margin);
    const RawImage<T> g = imageOfPhoto<T>(blurred);
    struct Case {
        Method method;
        Size grid;
        bool constant;
        double gain;
    };
    for (Case c : {Case{Method::regularized, {2, 2}, false, 2.0}, Case{Method::regularized, {1, 1}, true, 2.0},
                   Case{Method::fast, {2, 2}, false, 2.0}, Case{Method::fast, {1, 1}, true, 2.0},
                   Case{Method::lucyRichardson, {2, 2}, false, 1.0}}) {
        auto op = this->makeOperator(this->kernel, c.grid, c.constant);
        const RawImage<T> x = this->run(*op, c.method, g);
        ASSERT_EQ(x.size(), g.size());
        this->expectNonNegativeFinite(x);
        const double after = psnr(photoOfImage(x), this->sharp, this->margin);
        EXPECT_GT(after, before + c.gain) << nameOf(c.method) << " grid " << c.grid.width << " before " << before;
    }
}

// A kernel turned by 180 degrees in the operator undoes the wrong blur.
// Frames large enough to be shared out: one window (or two) runs its
// transforms and passes on the free workers, and gets what one worker gets.
TYPED_TEST(DeconvolutionTest, FewWindowsGiveTheSameOnAnyWorkerCount)
{
    using T = TypeParam;
    const Photo whole = loadPhoto("coins.png");
    const Size size{whole.width, whole.height};
    const Kernel k = shakeKernel(31);
    const RawImage<T> g = imageOfPhoto<T>(blurNaive(whole, k));
    const double tolerance = std::is_same_v<T, float> ? 2e-4 : 1e-9;
    for (Method m : {Method::regularized, Method::regularizedToTargets, Method::fast, Method::lucyRichardson})
        for (const Size grid : {Size{1, 1}, Size{2, 1}}) {
            std::vector<RawImage<T>> results;
            for (unsigned workers : {1u, 4u}) {
                WorkerCountEngine<T> engine(&this->set.delegate, workers);
                this->set.delegate.parallel = &engine;
                auto op = this->makeOperator(k, grid, grid == Size{1, 1}, nullptr, 1, size);
                results.push_back(this->run(*op, m, g, false, 3));
                this->set.delegate.parallel = &this->set.parallel;
            }
            double worst = 0;
            for (std::size_t i = 0; i < results[0].size().area(); ++i)
                worst = std::max(worst, std::fabs(double(results[0].data()[i]) - double(results[1].data()[i])));
            EXPECT_LT(worst, tolerance) << nameOf(m) << " grid " << grid.width;
        }
}

// Many windows, each on one thread: overlapping windows are summed in one
// order whatever the workers' count and timing, so the bytes agree.
TYPED_TEST(DeconvolutionTest, ManyWindowsGiveTheSameBytesOnAnyWorkerCount)
{
    using T = TypeParam;
    const RawImage<T> g = imageOfPhoto<T>(this->blurredNoisy(this->kernel));
    for (Method m : {Method::regularized, Method::fast, Method::lucyRichardson})
        for (const Size grid : {Size{4, 3}, Size{3, 2}}) {
            std::vector<RawImage<T>> results;
            for (unsigned workers : {1u, 6u, 6u}) {
                WorkerCountEngine<T> engine(&this->set.delegate, workers);
                this->set.delegate.parallel = &engine;
                auto op = this->makeOperator(this->kernel, grid, false);
                results.push_back(this->run(*op, m, g, false, 4));
                this->set.delegate.parallel = &this->set.parallel;
            }
            for (std::size_t k = 1; k < results.size(); ++k) {
                std::size_t differing = 0;
                for (std::size_t i = 0; i < g.size().area(); ++i)
                    differing += std::memcmp(results[0].data() + i, results[k].data() + i, sizeof(T)) != 0 ? 1 : 0;
                EXPECT_EQ(differing, 0u) << nameOf(m) << " grid " << grid.width << "x" << grid.height << " run " << k;
            }
        }
}

// One window's element passes split over the OpenMP team from a few hundred
// thousand pixels; the pass that sums the acceleration's dot products must not
// follow the team, or the step length, and so the bytes, change with it.
TYPED_TEST(DeconvolutionTest, OneWindowLucyRichardsonGivesTheSameBytesOnAnyTeamSize)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "an OpenMP team's barriers are invisible to ThreadSanitizer with this libgomp";
#endif
    using T = TypeParam;
    const Photo scene = loadPhoto("brick.png");
    const Size size{scene.width, scene.height};
    const RawImage<T> g = imageOfPhoto<T>(blurNaive(scene, this->kernel));
    WorkerCountEngine<T> engine(&this->set.delegate, 4);
    this->set.delegate.parallel = &engine;
    const int team = omp_get_max_threads();
    std::vector<RawImage<T>> results;
    for (int threads : {1, 4}) {
        omp_set_num_threads(threads);
        auto op = this->makeOperator(this->kernel, {1, 1}, true, nullptr, 1, size);
        results.push_back(this->run(*op, Method::lucyRichardson, g, false, 4));
    }
    omp_set_num_threads(team);
    this->set.delegate.parallel = &this->set.parallel;
    std::size_t differing = 0;
    for (std::size_t i = 0; i < g.size().area(); ++i)
        differing += std::memcmp(results[0].data() + i, results[1].data() + i, sizeof(T)) != 0 ? 1 : 0;
    EXPECT_EQ(differing, 0u);
}

TYPED_TEST(DeconvolutionTest, TheOperatorsKernelOrientationMatters)
{
    using T = TypeParam;
    const Photo blurred = this->blurredNoisy(this->kernel);
    const RawImage<T> g = imageOfPhoto<T>(blurred);
    for (Method m : {Method::regularized, Method::fast, Method::lucyRichardson}) {
        auto right = this->makeOperator(this->kernel, {2, 2}, false);
        auto wrong = this->makeOperator(flipped(this->kernel), {2, 2}, false);
        const double good = psnr(photoOfImage(this->run(*right, m, g)), this->sharp, this->margin);
        const double bad = psnr(photoOfImage(this->run(*wrong, m, g)), this->sharp, this->margin);
        EXPECT_GT(good, bad + 2.0) << nameOf(m);
    }
}

// Without noise, with a tiny weight and one window, the inversion is exact
// up to the kernel's weak frequencies. The scene is dark near its border so
// that the naive blur and the operator see the same linear convolution.
TYPED_TEST(DeconvolutionTest, OneWindowNoiseFreeRegularizedInversionReaches35dB)
{
    using T = TypeParam;
    const Photo scene = this->darkBordered();
    this->sharp = scene;
    const Kernel k = shakeKernel(7);
    const RawImage<T> g = imageOfPhoto<T>(this->blurredNoisy(k, 0.0));
    auto op = this->makeOperator(k, {1, 1}, false);
    const RawImage<T> x = op->regularizedDeconvolution(g, {}, {}, false, T(1e-6), T(1e-7), false);
    EXPECT_GT(psnr(photoOfImage(x), scene, this->margin), 35.0);
}

TYPED_TEST(DeconvolutionTest, FastDeconvolutionRunsSixBetaPasses)
{
    using T = TypeParam;
    const RawImage<T> g = imageOfPhoto<T>(this->blurredNoisy(this->kernel));
    CancellingTransmitter transmitter;
    auto op = this->makeOperator(this->kernel, {2, 2}, false, &transmitter);
    op->fastDeconvolution(g, true, T(2000), T(2.0 / 3.0));
    EXPECT_EQ(transmitter.iterationPolls, 6);
    const std::set<T> betas(this->solve.betas.begin(), this->solve.betas.end());
    ASSERT_EQ(betas.size(), 6u);
    const std::vector<double> expected{1, 2.828427, 8, 22.627417, 64, 181.019336};
    std::size_t i = 0;
    for (T beta : betas) EXPECT_NEAR(beta, expected[i++], 1e-4 * beta);
}

TYPED_TEST(DeconvolutionTest, LucyRichardsonWithoutIterationsReturnsTheClippedObservation)
{
    using T = TypeParam;
    RawImage<T> g = imageOfPhoto<T>(this->blurredNoisy(this->kernel));
    for (std::size_t i = 0; i < g.size().area(); i += 7) g.data()[i] = T(-0.25);
    this->set.delegate.useGpu = true;
    auto op = this->makeOperator(this->kernel, {2, 2}, false);
    const RawImage<T> x = op->lucyRichardsonDeconvolution(g, false, T(0), 0);
    for (std::size_t i = 0; i < g.size().area(); ++i) ASSERT_EQ(x.data()[i], std::max(g.data()[i], T(0))) << i;
    EXPECT_NE(x.data(), g.data());
    EXPECT_FALSE(this->set.delegate.useGpu);
    EXPECT_EQ(this->olamat.releases, 1);
}

// Each method polls where it says and throws the cancelled Status there;
// the Lucy-Richardson device scope still ends.
TYPED_TEST(DeconvolutionTest, CancelIsRaisedAtThePoll)
{
    using T = TypeParam;
    const RawImage<T> g = imageOfPhoto<T>(this->blurredNoisy(this->kernel));
    struct Case {
        Method method;
        int cancelAt;
    };
    for (Case c : {Case{Method::regularized, 1}, Case{Method::fast, 1}, Case{Method::fast, 3},
                   Case{Method::lucyRichardson, 2}}) {
        CancellingTransmitter transmitter(c.cancelAt);
        this->set.delegate.useGpu = true;
        const int releases = this->olamat.releases;
        this->solve.betas.clear();
        auto op = this->makeOperator(this->kernel, {2, 2}, false, &transmitter);
        bool cancelled = false;
        try {
            this->run(*op, c.method, g, true, 5);
        } catch (const Status& s) {
            cancelled = s.isCancelled && !s.isError && s.title == "Processing was cancelled by user";
        }
        EXPECT_TRUE(cancelled) << nameOf(c.method);
        EXPECT_EQ(transmitter.polls, c.cancelAt) << nameOf(c.method);
        if (c.method == Method::fast) {
            // Passes after the cancelled one never start.
            EXPECT_EQ(std::set<T>(this->solve.betas.begin(), this->solve.betas.end()).size(),
                      static_cast<std::size_t>(c.cancelAt));
        }
        if (c.method == Method::lucyRichardson) {
            EXPECT_FALSE(this->set.delegate.useGpu);
            EXPECT_EQ(this->olamat.releases, releases + 1);
        }
    }
    // Without the flag the host is never asked.
    for (Method m : {Method::regularized, Method::fast, Method::lucyRichardson}) {
        CancellingTransmitter transmitter(1);
        auto op = this->makeOperator(this->kernel, {2, 2}, false, &transmitter);
        EXPECT_NO_THROW(this->run(*op, m, g, false, 2)) << nameOf(m);
        EXPECT_EQ(transmitter.polls, 0) << nameOf(m);
    }
}

TYPED_TEST(DeconvolutionTest, CacheOnAndOffAgree)
{
    using T = TypeParam;
    const RawImage<T> g = imageOfPhoto<T>(this->blurredNoisy(this->kernel));
    InOrderParallelEngine<T> inOrder(&this->set.delegate);
    this->set.delegate.parallel = &inOrder;
    for (Method m : {Method::regularized, Method::fast, Method::lucyRichardson}) {
        for (bool constant : {false, true}) {
            IPPCacheEngine<T>::setCaching(false, 0);
            auto off = this->makeOperator(this->kernel, {2, 2}, constant);
            const RawImage<T> a = this->run(*off, m, g, false, 4);
            IPPCacheEngine<T>::setCaching(true, 0);
            auto on = this->makeOperator(this->kernel, {2, 2}, constant);
            const RawImage<T> b = this->run(*on, m, g, false, 4);
            const RawImage<T> c = this->run(*on, m, g, false, 4);  // every spectrum from the cache
            for (std::size_t i = 0; i < a.size().area(); ++i) {
                ASSERT_NEAR(a.data()[i], b.data()[i], 1e-5) << nameOf(m) << " at " << i;
                ASSERT_NEAR(a.data()[i], c.data()[i], 1e-5) << nameOf(m) << " at " << i;
            }
        }
    }
}

// With a weight of 0 or below the regularized method has no prior left: its
// result, blurred again, must give back the noise-free observation, even with
// a kernel whose spectrum vanishes at the Nyquist frequency (the guard keeps
// that quotient finite). The fast method takes such a weight as the smallest
// positive one, whose result is nearly black but not zero.
TYPED_TEST(DeconvolutionTest, WeightAtOrBelowZero)
{
    using T = TypeParam;
    this->sharp = this->darkBordered();
    const Kernel pair{3, 1, {0.5, 0.5, 0.0}};  // zero at the Nyquist frequency
    const Photo blurred = this->blurredNoisy(pair, 0.0);
    const RawImage<T> g = imageOfPhoto<T>(blurred);
    auto op = this->makeOperator(pair, {2, 2}, false);
    const RawImage<T> smallest = op->fastDeconvolution(g, false, std::numeric_limits<T>::epsilon(), T(2.0 / 3.0));
    this->expectNonNegativeFinite(smallest);
    EXPECT_GT(mean(photoOfImage(smallest)), 0.0);
    for (T weight : {T(0), T(-1)}) {
        const RawImage<T> x = op->regularizedDeconvolution(g, {}, {}, false, weight, T(0), false);
        this->expectNonNegativeFinite(x);
        const Photo latent = photoOfImage(x);
        EXPECT_LT(relativeRms(blurNaive(latent, pair), blurred, this->margin), 0.01) << weight;
        EXPECT_GT(relativeRms(latent, blurred, this->margin), 0.05) << weight << ": nothing was deconvolved";

        // Up to the order in which the tile workers add their windows.
        const RawImage<T> fast = op->fastDeconvolution(g, false, weight, T(2.0 / 3.0));
        for (std::size_t i = 0; i < fast.size().area(); ++i)
            ASSERT_NEAR(fast.data()[i], smallest.data()[i], 1e-4 * smallest.data()[i]) << weight << " at " << i;
    }
}

TYPED_TEST(DeconvolutionTest, NonFiniteWeightIsRefused)
{
    using T = TypeParam;
    const RawImage<T> g = imageOfPhoto<T>(this->blurredNoisy(this->kernel, 0));
    auto op = this->makeOperator(this->kernel, {1, 1}, false);
    for (T weight : {std::numeric_limits<T>::quiet_NaN(), std::numeric_limits<T>::infinity()}) {
        EXPECT_STATUS(op->regularizedDeconvolution(g, {}, {}, false, weight, T(1e-4), false),
                      "Incorrect configuration parameters", "regularizedDeconvolution: weight must be a finite number",
                      0);
        EXPECT_STATUS(op->fastDeconvolution(g, false, weight, T(2.0 / 3.0)), "Incorrect configuration parameters",
                      "fastDeconvolution: weight must be a finite number", 0);
    }
}

// The gradient step written out tile by tile: each tile of x cut with zeros
// beyond x, its two-tap derivatives (0 beyond the tile), their solutions read
// through the solve engine, the transpose, and the exact piece (from
// W' - S' - 1 after the first tile of an axis, to W' - 2) added into G.
template <typename T>
RawImage<T> tiledGradientStep(ISolveEngine<T>& solve, const RawImage<T>& x, T beta, T alpha, SolveLookupTable<T>& table,
                              const Size& step, const Size& grid, const Size& window)
{
    // In T, in the filter engine's order (c u[a+1] + (-c) u[a]): a value next
    // to the table's jump from 0 must round the same way on both sides.
    const T c = gradientTap<T>;
    RawImage<T> g(x.size(), T(0));
    const std::size_t w = window.width, h = window.height;
    for (std::size_t ty = 0; ty < grid.height; ++ty)
        for (std::size_t tx = 0; tx < grid.width; ++tx) {
            auto u = [&](std::size_t a, std::size_t b) -> T {
                const std::size_t X = tx * step.width + a, Y = ty * step.height + b;
                return a < w && b < h && X < x.width() && Y < x.height() ? x.data()[Y * x.width() + X] : T(0);
            };
            RawImage<T> dx(window), dy(window);
            for (std::size_t b = 0; b < h; ++b)
                for (std::size_t a = 0; a < w; ++a) {
                    dx.data()[b * w + a] = c * u(a + 1, b) + (-c) * u(a, b);
                    dy.data()[b * w + a] = c * u(a, b + 1) + (-c) * u(a, b);
                }
            const RawImage<T> wx = solve.solveByLookupTable(dx, beta, alpha, table);
            const RawImage<T> wy = solve.solveByLookupTable(dy, beta, alpha, table);
            const std::size_t a0 = tx == 0 ? 0 : w - step.width - 1, b0 = ty == 0 ? 0 : h - step.height - 1;
            for (std::size_t b = b0; b + 1 < h; ++b)
                for (std::size_t a = a0; a + 1 < w; ++a) {
                    const std::size_t X = tx * step.width + a, Y = ty * step.height + b;
                    if (X >= x.width() || Y >= x.height()) continue;
                    const T left = a > 0 ? wx.data()[b * w + a - 1] : T(0);
                    const T up = b > 0 ? wy.data()[(b - 1) * w + a] : T(0);
                    g.data()[Y * x.width() + X] += c * (left - wx.data()[b * w + a] + up - wy.data()[b * w + a]);
                }
        }
    return g;
}

// The gradient step reads x in place and writes each tile's piece straight
// into G, in bands of rows for a single large tile: it must give what the
// tiles give one by one, on grids whose last tiles reach beyond the image, a
// grid of one tile along an axis, and a single tile split into bands.
TYPED_TEST(DeconvolutionTest, GradientStepMatchesTheTilesOneByOne)
{
    using T = TypeParam;
    struct Case {
        Size image;
        Size grid;
        double overlap;
    };
    for (const Case& c : {Case{{61, 47}, {1, 1}, 0.0}, Case{{300, 250}, {1, 1}, 0.0}, Case{{301, 257}, {4, 3}, 0.1},
                          Case{{200, 150}, {3, 2}, 0.1}, Case{{120, 40}, {3, 1}, 0.1}}) {
        const Size window = windowSizeFor(c.image, c.grid, c.overlap);
        const Size step = windowStepFor(window, c.overlap);
        auto op = this->makeOperator(this->kernel, c.grid, false, nullptr, 1, c.image);
        RawImage<T> x(c.image);
        for (std::size_t y = 0; y < c.image.height; ++y)
            for (std::size_t i = 0; i < c.image.width; ++i)
                x.data()[y * c.image.width + i] =
                    static_cast<T>(1.5 + 1.5 * std::sin(0.37 * i * i + 0.11 * y) * std::cos(0.23 * y * y + 0.05 * i));
        for (T beta : {T(2.828427), T(64)}) {
            SolveLookupTable<T> table = fastDeconvolutionLookupTable<T>();
            const RawImage<T> g = op->gradientLookupStep(x, beta, T(2.0 / 3.0), table, step, c.grid, window);
            const RawImage<T> expected =
                tiledGradientStep<T>(this->solve, x, beta, T(2.0 / 3.0), table, step, c.grid, window);
            ASSERT_EQ(g.size(), c.image);
            std::size_t differing = 0, nonZero = 0;
            for (std::size_t k = 0; k < c.image.area(); ++k) {
                nonZero += expected.data()[k] != T(0) ? 1 : 0;
                differing += std::fabs(g.data()[k] - expected.data()[k]) > T(1e-5) ? 1 : 0;
            }
            EXPECT_EQ(differing, 0u) << c.image.width << "x" << c.image.height << " grid " << c.grid.width << "x"
                                     << c.grid.height << " beta " << beta;
            EXPECT_GT(nonZero, c.image.area() / 4) << "the case must exercise the table";
        }
    }
    auto op = this->makeOperator(this->kernel, {1, 1}, false, nullptr, 1, {40, 30});
    SolveLookupTable<T> table = fastDeconvolutionLookupTable<T>();
    EXPECT_STATUS(
        op->gradientLookupStep(RawImage<T>(Size{40, 29}, T(1)), T(1), T(2.0 / 3.0), table, {40, 30}, {1, 1}, {40, 30}),
        "Size mismatch", "gradientLookupStep: x must have the operator's image size", 0);
}

// Windows under 10 px make the gradient pass's overlap 0, where O - 1 must not wrap.
TYPED_TEST(DeconvolutionTest, FastDeconvolutionWithTinyWindows)
{
    using T = TypeParam;
    const Kernel k = shakeKernel(3);
    this->sharp = cropOf(this->sharp, 40, 40, 16, 12);  // edges, not a flat patch
    const RawImage<T> g = imageOfPhoto<T>(this->blurredNoisy(k, 0));
    auto op = this->makeOperator(k, {3, 2}, false, nullptr, 1, {16, 12});
    const RawImage<T> x = op->fastDeconvolution(g, false, T(2000), T(2.0 / 3.0));
    ASSERT_EQ(x.size(), Size(16, 12));
    this->expectNonNegativeFinite(x);
    // Sharper than the observation, and blurred again close to it.
    const Photo latent = photoOfImage(x), blurred = photoOfImage(g);
    EXPECT_GT(psnr(latent, this->sharp, 2), psnr(blurred, this->sharp, 2) + 3.0);
    EXPECT_LT(relativeRms(blurNaive(latent, k), blurred, 2), 0.1);
}

TYPED_TEST(DeconvolutionTest, ShapesAndSizesTheMethodsRefuse)
{
    using T = TypeParam;
    const RawImage<T> g(Size(this->side, this->side), T(0.5));
    auto full = this->makeOperator(this->kernel, {1, 1}, false, nullptr, 2);
    EXPECT_STATUS(full->fastDeconvolution(g, false, T(2000), T(0.8)), "Incorrect parameters",
                  "fastDeconvolution: specified shape is not supported", 2);
    EXPECT_STATUS(full->lucyRichardsonDeconvolution(g, false, T(0), 1), "Incorrect parameters",
                  "lucyRichardsonDeconvolution: specified shape is not supported", 2);
    // Even in either axis is enough to be refused.
    for (const Size& psf : {Size{4, 4}, Size{4, 5}, Size{5, 4}}) {
        const Kernel box{psf.width, psf.height, std::vector<double>(psf.area(), 1.0 / static_cast<double>(psf.area()))};
        SCOPED_TRACE(std::to_string(psf.width) + "x" + std::to_string(psf.height));
        auto even = this->makeOperator(box, {1, 1}, false);
        EXPECT_STATUS(even->fastDeconvolution(g, false, T(2000), T(0.8)), "Incorrect parameters",
                      "fastDeconvolution: psfSize must be odd", 0);
    }
}

// Shape 0: the observation is the valid part; the result has the latent size.
TYPED_TEST(DeconvolutionTest, FastDeconvolutionOfTheValidPart)
{
    using T = TypeParam;
    const Kernel k = shakeKernel(9);
    const Photo blurred = this->blurredNoisy(k);
    const Photo valid = cropOf(blurred, 4, 4, this->side - 8, this->side - 8);
    auto op = this->makeOperator(k, {2, 2}, false, nullptr, 0);
    const RawImage<T> x = op->fastDeconvolution(imageOfPhoto<T>(valid), false, T(2000), T(2.0 / 3.0));
    ASSERT_EQ(x.size(), Size(this->side, this->side));
    this->expectNonNegativeFinite(x);
    EXPECT_GT(psnr(photoOfImage(x), this->sharp, this->margin), psnr(blurred, this->sharp, this->margin) + 1.0);
}
}  // namespace
