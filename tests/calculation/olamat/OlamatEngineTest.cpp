/*
 * Checks the overlap-add engine's two products, convolve and convolveTransposed, against plain
 * sums in double, against each other as adjoints and across worker counts. The fixture puts a
 * counting cache into the delegate, so a test can see how many PSF spectra were stored, how many
 * windows were looked up, and what happens when a look-up throws. PSF spectra are cached under the
 * caller's key: products that must compute afresh take one from nextCacheKey(), and one test
 * repeats a key on purpose. Many tests end by checking that no sizes stay registered in the memory
 * pools, which are shared beyond a single call. The choice of transform size and the FFTW wisdom
 * file are covered as well.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include <unistd.h>

#include "calculation/olamat/CacheKeys.h"
#include "calculation/olamat/OlamatFftSize.h"
#include "calculation/olamat/Windows.h"
#include "platform/HugePages.h"
#include "support/CpuEngineSet.h"
#include "support/StatusMatchers.h"
#include "support/WorkerCountEngine.h"

namespace {
using Size = GeneralSize<std::size_t>;

// Counts the PSF spectra offered to the cache (one per PSF transform) and
// the cache look-ups (one per computed window), and can be told to fail.
template <typename T>
class CountingCache : public IPPCacheEngine<T> {
public:
    // Atomic because the engine may reach the cache from several worker threads during one
    // product.
    std::atomic<int> psfTransforms{0};
    std::atomic<int> lookups{0};
    std::atomic<bool> fail{false};

    void storeComplexImage(const RawImage<Complex<T>>& image, const Size& size, std::int64_t key) override
    {
        // Counted before forwarding, so an offer counts whether or not the base class keeps the
        // image.
        ++psfTransforms;
        IPPCacheEngine<T>::storeComplexImage(image, size, key);
    }
    bool containsComplexImage(const Size& size, std::int64_t key) override
    {
        // Counted before the failure check, so a look-up that throws is still seen as one. The
        // status text and the code 7 are what the failure test expects to find again at the
        // caller.
        ++lookups;
        if (fail) throw Status("Critical error", "cache failed", 7);
        return IPPCacheEngine<T>::containsComplexImage(size, key);
    }
};

template <typename T>
struct OlamatEngineTest : ::testing::Test {
    CpuEngineSet<T> engines;
    CountingCache<T> cache;
    // Refers into engines, so that member must be declared, and thus built, before this one.
    IOlamatEngine<T>& engine = engines.olamat;
    std::mt19937 random{7};

    static constexpr double tolerance = std::is_same_v<T, float> ? 1e-5 : 1e-12;

    OlamatEngineTest()
    {
        // The counting cache has to be in place before the first product, since the tests read its
        // counters as totals from zero.
        engines.delegate.cache = &cache;
        engines.publish();
        // Caching is a setting of the class, not of this cache object, and outlives the fixture;
        // the destructor therefore switches it off and puts the default threshold back for
        // whatever test runs next.
        IPPCacheEngine<T>::setCaching(true, 1);
    }
    ~OlamatEngineTest() override { IPPCacheEngine<T>::setCaching(false, IPPCacheEngine<T>::defaultMemoryThreshold); }

    // Values are drawn in double and then narrowed, so the float and double runs of a test see the
    // same numbers up to rounding.
    RawImage<T> randomImage(const Size& size, double low = -1, double high = 1)
    {
        std::uniform_real_distribution<double> d(low, high);
        RawImage<T> image(size);
        for (std::size_t k = 0; k < size.area(); ++k) image.data()[k] = T(d(random));
        return image;
    }

    // Full zero-extended 2-D convolution, in double.
    static std::vector<double> naiveFullConvolution(const RawImage<T>& x, const RawImage<T>& k)
    {
        // Each axis grows by the kernel length less one: 80 and 15 give 94. A test that compares
        // with this needs an output of that size and offset {0, 0}.
        const Size out{x.width() + k.width() - 1, x.height() + k.height() - 1};
        std::vector<double> r(out.area(), 0.0);
        for (std::size_t y = 0; y < x.height(); ++y)
            for (std::size_t xx = 0; xx < x.width(); ++xx)
                for (std::size_t ky = 0; ky < k.height(); ++ky)
                    for (std::size_t kx = 0; kx < k.width(); ++kx)
                        r[(y + ky) * out.width + xx + kx] +=
                            double(x.data()[y * x.width() + xx]) * double(k.data()[ky * k.width() + kx]);
        return r;
    }

    // Largest difference from `expected` over its largest magnitude; a value
    // that is not finite makes it infinite (std::max would pass a NaN over).
    static double relativeError(const RawImage<T>& result, const std::vector<double>& expected)
    {
        // The loop runs over expected, so result must hold at least as many pixels. If expected
        // were all zeros the quotient would be 0 / 0, a NaN, and the callers' EXPECT_LT would fail
        // instead of passing.
        double worst = 0, largest = 0;
        for (std::size_t k = 0; k < expected.size(); ++k) {
            const double value = double(result.data()[k]);
            if (!std::isfinite(value)) return std::numeric_limits<double>::infinity();
            worst = std::max(worst, std::fabs(value - expected[k]));
            largest = std::max(largest, std::fabs(expected[k]));
        }
        return worst / largest;
    }

    static double dot(const RawImage<T>& a, const RawImage<T>& b)
    {
        // Summed in double also for float images, so that the adjoint identity is not blurred by
        // the rounding of the sum itself. Both images must have the size of a.
        double s = 0;
        for (std::size_t k = 0; k < a.size().area(); ++k) s += double(a.data()[k]) * double(b.data()[k]);
        return s;
    }

    // Overlapping tiles are added in no fixed order: equal up to rounding.
    static void expectClose(const RawImage<T>& a, const RawImage<T>& b)
    {
        // A failed assertion leaves only this helper, not the calling test, and it keeps the loop
        // from reading past the end of b. The bound below is absolute near zero and relative for
        // large values.
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t k = 0; k < a.size().area(); ++k)
            EXPECT_NEAR(a.data()[k], b.data()[k], tolerance * (1 + std::fabs(double(b.data()[k])))) << k;
    }

    static void expectNoRegisteredSizes()
    {
        // Tiles are pooled as T and spectra as Complex<T>, each with its own count. The counts
        // belong to the pool class, so a registration left behind by one call would be visible to
        // later tests too.
        EXPECT_EQ(MemoryPool<T>::registeredCount(), 0u);
        EXPECT_EQ(MemoryPool<Complex<T>>::registeredCount(), 0u);
    }
};

using Types = ::testing::Types<float, double>;
TYPED_TEST_SUITE(OlamatEngineTest, Types);

TYPED_TEST(OlamatEngineTest, GridOfWindowsWithOnePsfEqualsFullConvolution)
{
    using T = TypeParam;
    // 4 x 4 Bartlett-Hann windows, window = 2 step, image = 3 step + window:
    // the weights sum to one over the image, so the overlap-add is the plain
    // convolution.
    const Size image{80, 80}, psfSize{15, 15};
    const Windows<T> windows(&this->engines.delegate, image, {4, 4}, 1, 0.5);
    // Guards the premise of the comparison: 3 * 16 + 32 = 80. With another window or step the
    // weights would no longer sum to one and the plain convolution would be the wrong reference.
    ASSERT_EQ(windows.windowSize(), (Size{32, 32}));
    ASSERT_EQ(windows.step(), (Size{16, 16}));
    const RawImage<T> x = this->randomImage(image);
    const RawImage<T> psf = this->randomImage(psfSize, 0, 1);
    const Size full{94, 94};
    // One PSF is repeated over the 4 x 4 grid, so the 16 weighted tiles share a kernel and their
    // sum can equal a single convolution of the whole image.
    const RawImage<T> result = this->engine.convolve(x, full, {0, 0}, psfSize, ImageGrid<T>(psf, Size{4, 4}), windows,
                                                     RawImage<T>(), false, nextCacheKey());
    ASSERT_EQ(result.size(), full);
    const std::vector<double> expected = this->naiveFullConvolution(x, psf);
    EXPECT_LT(this->relativeError(result, expected), this->tolerance);
    this->expectNoRegisteredSizes();
}

// Frames of a megabyte and more come from the kept mappings while a
// computation runs; a kept block holds what its last user left, and a frame
// must start as zeros around its tile.
TYPED_TEST(OlamatEngineTest, LargeFramesOnKeptBlocksStartAsZeros)
{
    using T = TypeParam;
    // Lives to the end of the test, so that it covers both the release of the prepared blocks and
    // the product that is to pick them up.
    const HugePageReuse reuse;
    // 4 x 4 windows of 560 (weights summing to one, as above), each on a
    // worker of its own: frames of 1.3 MiB (float) or 2.6 MiB (double),
    // cleared only around the last tile.
    const Size image{1400, 1400}, psfSize{3, 3};
    const Windows<T> windows(&this->engines.delegate, image, {4, 4}, 1, 0.5);
    // The step is then 280, since 3 * 280 + 560 = 1400, and neighbouring windows overlap by half.
    ASSERT_EQ(windows.windowSize(), (Size{560, 560}));
    const RawImage<T> x = this->randomImage(image);
    const RawImage<T> psf = this->randomImage(psfSize, 0, 1);
    // Blocks of the frames' lengths, left holding NaNs, kept for reuse.
    const std::size_t bytes = (sizeof(T) == 4 ? 2 : 4) * (std::size_t(1) << 20);
    // 40 blocks are more than the 16 windows, which leaves room for several large buffers per
    // window to come from the prepared ones.
    std::vector<void*> blocks(40);
    for (void*& block : blocks) {
        block = allocateHugePageBlock(bytes, false);
        ASSERT_NE(block, nullptr);
        // A sample the engine forgets to clear spreads its NaN through the transform into the
        // result, and relativeError turns that into infinity. Zeros or small values left here
        // could go unnoticed.
        std::fill_n(static_cast<T*>(block), bytes / sizeof(T), std::numeric_limits<T>::quiet_NaN());
    }
    // Released only after all have been allocated: freeing inside the first loop could hand the
    // same block out again and leave just one filled with NaNs.
    for (void* block : blocks) freeHugePageBlock(block, bytes);
    const Size full{1402, 1402};
    const RawImage<T> result = this->engine.convolve(x, full, {0, 0}, psfSize, ImageGrid<T>(psf, Size{4, 4}), windows,
                                                     RawImage<T>(), false, nextCacheKey());
    const std::vector<double> expected = this->naiveFullConvolution(x, psf);
    EXPECT_LT(this->relativeError(result, expected), this->tolerance);
}

TYPED_TEST(OlamatEngineTest, TransposedIsTheAdjointForOneWindow)
{
    using T = TypeParam;
    // shape, output size of the product, anchor = offset
    struct Case {
        int shape;
        Size image, psf;
    };
    // Besides an ordinary image in both shapes, this covers a single row and a 1 x 1 PSF, where
    // the anchor is {0, 0} and nothing is cut off.
    const std::vector<Case> cases{
        {1, {40, 30}, {7, 5}}, {0, {40, 30}, {7, 5}}, {1, {33, 1}, {5, 1}}, {1, {9, 9}, {1, 1}}};
    for (const auto& c : cases) {
        const Windows<T> windows(&this->engines.delegate, c.image, {1, 1}, 1, 0.25);
        ASSERT_EQ(windows.windowSize(), c.image);
        // Shape 1 keeps the image size and anchors at the PSF's centre; shape 0 keeps only pixels
        // where the PSF fits entirely. For a 40 x 30 image and a 7 x 5 PSF that is anchor {3, 2}
        // with output 40 x 30, against anchor {6, 4} with output 34 x 26.
        const Size anchor = c.shape == 1 ? Size{c.psf.width / 2, c.psf.height / 2} : c.psf.shrunkBy(1);
        const Size output = c.shape == 1 ? c.image : c.image - c.psf.shrunkBy(1);
        const ImageGrid<T> psfs(this->randomImage(c.psf, 0, 1), Size{1, 1});
        const RawImage<T> x = this->randomImage(c.image);
        // Lives in the output space of the forward product, whereas x lives in the image space;
        // for shape 0 the two sizes differ, which a swapped size argument would not survive.
        const RawImage<T> y = this->randomImage(output);
        const RawImage<T> ax =
            this->engine.convolve(x, output, anchor, c.psf, psfs, windows, RawImage<T>(), false, nextCacheKey());
        const RawImage<T> aty = this->engine.convolveTransposed(y, c.image, c.psf, psfs, windows, RawImage<T>(), false,
                                                                c.shape, anchor, nextCacheKey());
        ASSERT_EQ(aty.size(), c.image);
        // A^T is the adjoint exactly when <A x, y> = <x, A^T y>. Random x and y make it unlikely
        // that an error in either product cancels out.
        const double left = this->dot(ax, y), right = this->dot(x, aty);
        EXPECT_NEAR(left, right, (std::is_same_v<T, float> ? 1e-4 : 1e-11) * std::fabs(left))
            << "shape " << c.shape << " image " << c.image.width << "x" << c.image.height;
    }
}

// Frames large enough to be shared out: with fewer windows than workers the
// products transform and add on several threads and give what one gives.
TYPED_TEST(OlamatEngineTest, FewWindowsGiveTheSameOnAnyWorkerCount)
{
    using T = TypeParam;
    const Size image{600, 470}, psfSize{31, 31};
    const RawImage<T> x = this->randomImage(image);
    const RawImage<T> psf = this->randomImage(psfSize, 0, 1);
    const Size anchor{15, 15};
    // One and two windows are both fewer than the four workers of the second pass, so threads are
    // left over to share the work inside a frame.
    for (const Size grid : {Size{1, 1}, Size{2, 1}}) {
        const Windows<T> windows(&this->engines.delegate, image, grid, 1, 0.5);
        const ImageGrid<T> psfs(psf, grid);
        std::vector<RawImage<T>> products;
        for (unsigned workers : {1u, 4u}) {
            // The delegate is given a pointer to this local engine, so it must get the fixture's
            // own one back before the loop body ends; otherwise the next product would use a
            // destroyed object.
            WorkerCountEngine<T> engine(&this->engines.delegate, workers);
            this->engines.delegate.parallel = &engine;
            // Each pass appends convolve and then convolveTransposed. The list ends as convolve
            // and transposed on one worker, then the same on four, which is why entry k is
            // compared with entry k + 2 below.
            products.push_back(
                this->engine.convolve(x, image, anchor, psfSize, psfs, windows, RawImage<T>(), false, nextCacheKey()));
            products.push_back(this->engine.convolveTransposed(x, image, psfSize, psfs, windows, RawImage<T>(), false,
                                                               1, anchor, nextCacheKey()));
            this->engines.delegate.parallel = &this->engines.parallel;
        }
        // Sums of up to 961 terms of size 1: rounding grows with them.
        for (std::size_t k = 0; k < 2; ++k)
            for (std::size_t i = 0; i < image.area(); ++i)
                ASSERT_NEAR(products[k].data()[i], products[k + 2].data()[i], this->tolerance * 100)
                    << "grid " << grid.width << (k ? " transposed" : " convolve") << " at " << i;
    }
}

TYPED_TEST(OlamatEngineTest, SecondCallWithTheSameKeyTransformsNoPsf)
{
    using T = TypeParam;
    const Size image{48, 40}, psfSize{5, 5};
    const Windows<T> windows(&this->engines.delegate, image, {3, 2}, 1, 0.5);
    // The same PSF is used in all windows, yet the count expected below is six: spectra are kept
    // per window of the 3 x 2 grid, not per distinct image.
    const ImageGrid<T> psfs(this->randomImage(psfSize, 0, 1), Size{3, 2});
    const RawImage<T> x = this->randomImage(image);
    // Held in a variable because both calls must pass the same key; a new one would hide the first
    // call's spectra from the second.
    const std::uint64_t key = nextCacheKey();
    const Size output = image;
    const RawImage<T> first =
        this->engine.convolve(x, output, {2, 2}, psfSize, psfs, windows, RawImage<T>(), false, key);
    EXPECT_EQ(this->cache.psfTransforms.load(), 6);
    const RawImage<T> second =
        this->engine.convolve(x, output, {2, 2}, psfSize, psfs, windows, RawImage<T>(), false, key);
    EXPECT_EQ(this->cache.psfTransforms.load(), 6);
    // The cached spectra must also give the same image, not merely avoid the transforms.
    this->expectClose(first, second);

    // The same for the transposed product under its own key.
    const std::uint64_t transposedKey = nextCacheKey();
    this->engine.convolveTransposed(x, image, psfSize, psfs, windows, RawImage<T>(), false, 1, {2, 2}, transposedKey);
    this->engine.convolveTransposed(x, image, psfSize, psfs, windows, RawImage<T>(), false, 1, {2, 2}, transposedKey);
    // Six for the two forward products and six for the first transposed one; the second transposed
    // product adds none.
    EXPECT_EQ(this->cache.psfTransforms.load(), 12);
    this->expectNoRegisteredSizes();
}

TYPED_TEST(OlamatEngineTest, RegistrationsAreCancelledOnFailureAndOnlyOwnOnes)
{
    using T = TypeParam;
    const Size image{40, 40}, psfSize{5, 5};
    const Windows<T> windows(&this->engines.delegate, image, {2, 2}, 0, 0.5);
    const ImageGrid<T> psfs(this->randomImage(psfSize), Size{2, 2});
    const RawImage<T> x = this->randomImage(image);

    // From here each look-up throws inside the product. The status has to reach the caller
    // unchanged, and the registrations made before the throw have to be undone on the way out.
    this->cache.fail = true;
    EXPECT_STATUS(this->engine.convolve(x, image, {0, 0}, psfSize, psfs, windows, RawImage<T>(), false, nextCacheKey()),
                  "Critical error", "cache failed", 7);
    this->expectNoRegisteredSizes();
    EXPECT_STATUS(this->engine.convolveTransposed(x, image, psfSize, psfs, windows, RawImage<T>(), false, 1, {0, 0},
                                                  nextCacheKey()),
                  "Critical error", "cache failed", 7);
    this->expectNoRegisteredSizes();
    // Reset first, so that the next failure can come only from the unknown shape and not from the
    // cache.
    this->cache.fail = false;

    // An unknown shape fails in every tile.
    EXPECT_STATUS(this->engine.convolveTransposed(x, image, psfSize, psfs, windows, RawImage<T>(), false, 3, {0, 0},
                                                  nextCacheKey()),
                  "Incorrect parameters", "shape2size: unknown shape", 0);
    this->expectNoRegisteredSizes();

    // Another call's registration of the same sizes survives this call.
    const Size windowSize = windows.windowSize();
    // Stands in for a second caller that is still using the window size while the product below
    // registers and cancels its own sizes.
    MemoryPool<T>::registerSize(windowSize);
    this->engine.convolve(x, image, {0, 0}, psfSize, psfs, windows, RawImage<T>(), false, nextCacheKey());
    // Zero here would mean that the product cancelled a registration it had not made; more than
    // one would mean that it left its own behind.
    EXPECT_EQ(MemoryPool<T>::registeredCount(), 1u);
    // The outer registration is this test's to give back, since the pool's count carries over to
    // the tests that follow.
    MemoryPool<T>::unregisterSize(windowSize);
    this->expectNoRegisteredSizes();
}

TYPED_TEST(OlamatEngineTest, ConcurrentCallsWithEqualSizesGiveTheirOwnResults)
{
    using T = TypeParam;
    const Size image{40, 40}, psfSize{5, 5};
    const Windows<T> windows(&this->engines.delegate, image, {3, 3}, 1, 0.5);
    const ImageGrid<T> psfs(this->randomImage(psfSize, 0, 1), Size{3, 3});
    // The two images differ while sizes, windows and PSFs are equal, so buffers mixed up between
    // the calls would show as a wrong result and not pass by chance.
    const RawImage<T> x = this->randomImage(image), y = this->randomImage(image);
    // Both references are computed one after the other before any second thread exists, so they
    // cannot suffer from the sharing under test.
    const RawImage<T> expectedX =
        this->engine.convolve(x, image, {2, 2}, psfSize, psfs, windows, RawImage<T>(), false, nextCacheKey());
    const RawImage<T> expectedY =
        this->engine.convolve(y, image, {2, 2}, psfSize, psfs, windows, RawImage<T>(), false, nextCacheKey());
    RawImage<T> resultX, resultY;
    std::thread other([&] {
        resultY = this->engine.convolve(y, image, {2, 2}, psfSize, psfs, windows, RawImage<T>(), false, nextCacheKey());
    });
    resultX = this->engine.convolve(x, image, {2, 2}, psfSize, psfs, windows, RawImage<T>(), false, nextCacheKey());
    // Joining comes before resultY is read; until then only the other thread may touch it.
    other.join();
    this->expectClose(resultX, expectedX);
    this->expectClose(resultY, expectedY);
    this->expectNoRegisteredSizes();
}

TYPED_TEST(OlamatEngineTest, GridsAreCheckedAgainstTheWindows)
{
    using T = TypeParam;
    const Size image{40, 40}, psfSize{5, 5};
    const Windows<T> windows(&this->engines.delegate, image, {2, 2}, 0, 0.5);
    const RawImage<T> psf = this->randomImage(psfSize);
    const RawImage<T> x = this->randomImage(image);
    // The grid has four windows. The first candidate has one image and the last three, while the 4
    // x 1 grid has the right number in the wrong layout and must be refused as well.
    for (const ImageGrid<T>& bad : {ImageGrid<T>(psf, Size{1, 1}), ImageGrid<T>(psf, Size{4, 1}),
                                    ImageGrid<T>(std::vector<RawImage<T>>{psf, psf, psf}, Size{2, 2})}) {
        EXPECT_STATUS(this->engine.convolve(x, image, {0, 0}, psfSize, bad, windows, RawImage<T>(), false, 1),
                      "Size mismatch", "convolve: PSF grid must have one image per window", 0);
        EXPECT_STATUS(
            this->engine.convolveTransposed(x, image, psfSize, bad, windows, RawImage<T>(), false, 1, {0, 0}, 1),
            "Size mismatch", "convolveTransposed: PSF grid must have one image per window", 0);
    }
    const ImageGrid<T> psfs(psf, Size{2, 2});
    // One value short of the four windows. The flag after the weights decides whether they are
    // used, and only then is their size checked.
    const RawImage<T> threeWeights(Size{3, 1}, T(1));
    EXPECT_STATUS(this->engine.convolve(x, image, {0, 0}, psfSize, psfs, windows, threeWeights, true, 1),
                  "Size mismatch", "convolve: window weights must have one value per window", 0);
    EXPECT_STATUS(this->engine.convolveTransposed(x, image, psfSize, psfs, windows, threeWeights, true, 1, {0, 0}, 1),
                  "Size mismatch", "convolveTransposed: window weights must have one value per window", 0);
    // Unused weights are not checked.
    this->engine.convolve(x, image, {0, 0}, psfSize, psfs, windows, threeWeights, false, nextCacheKey());
    this->expectNoRegisteredSizes();
}

TYPED_TEST(OlamatEngineTest, WindowWeightsOnlySkipWindowsOfWeightZero)
{
    using T = TypeParam;
    const Size image{40, 36}, psfSize{5, 3}, grid{2, 2};
    const Windows<T> windows(&this->engines.delegate, image, grid, 1, 0.5);
    const ImageGrid<T> psfs(this->randomImage(psfSize, 0, 1), grid);
    const RawImage<T> x = this->randomImage(image);
    // Each run takes a new key, so the look-up count and the result of one run do not depend on
    // spectra left by another.
    auto run = [&](const RawImage<T>& weights, bool use, bool transposed) {
        if (transposed)
            return this->engine.convolveTransposed(x, image, psfSize, psfs, windows, weights, use, 1, {2, 1},
                                                   nextCacheKey());
        return this->engine.convolve(x, image, {2, 1}, psfSize, psfs, windows, weights, use, nextCacheKey());
    };
    for (bool transposed : {false, true}) {
        const RawImage<T> plain = run(RawImage<T>(), false, transposed);
        const RawImage<T> zeros(grid, T(0));
        const int before = this->cache.lookups;
        const RawImage<T> none = run(zeros, true, transposed);
        EXPECT_EQ(this->cache.lookups.load(), before) << "a zero weight costs no spectrum";
        // Exactly zero, not merely small: with all windows skipped nothing is added to the cleared
        // output.
        for (std::size_t k = 0; k < image.area(); ++k) EXPECT_EQ(none.data()[k], T(0));

        // Unused weights, an empty weight image and non-zero weights all give the plain result.
        RawImage<T> mixed(grid, T(3));
        // The weights 3 and 0.5 must change nothing, since a weight only decides whether its
        // window is computed. Used as a factor, they would scale the tiles and miss the plain
        // result.
        mixed.data()[1] = T(0.5);
        for (const RawImage<T>& same :
             {run(zeros, false, transposed), run(RawImage<T>(), true, transposed), run(mixed, true, transposed)})
            this->expectClose(same, plain);

        // One zero weight drops exactly that window.
        RawImage<T> oneOff(grid, T(1));
        // Index 3 in the row-major 2 x 2 grid is the bottom-right window, at {1, 1}.
        oneOff.data()[3] = T(0);
        const RawImage<T> dropped = run(oneOff, true, transposed);
        double difference = 0;
        for (std::size_t k = 0; k < image.area(); ++k)
            difference += std::fabs(double(dropped.data()[k]) - double(plain.data()[k]));
        // Shows that the dropped window did contribute; the corner checked next lies out of its
        // reach and has to stay as it was.
        EXPECT_GT(difference, 0.0);
        for (std::size_t y = 0; y < 10; ++y)
            for (std::size_t xx = 0; xx < 10; ++xx)
                EXPECT_NEAR(dropped.data()[y * image.width + xx], plain.data()[y * image.width + xx],
                            this->tolerance * 10);
    }
    this->expectNoRegisteredSizes();
}

TYPED_TEST(OlamatEngineTest, TransposedWithFullShapeCorrelatesTheUnpaddedTile)
{
    using T = TypeParam;
    // Shape 2 keeps the tile as it is: out(m) = sum_n y(m + n) k(n), weighted.
    const Size image{12, 10}, psfSize{3, 3};
    const Windows<T> windows(&this->engines.delegate, image, {1, 1}, 0, 0.25);
    const RawImage<T> psf = this->randomImage(psfSize);
    const RawImage<T> y = this->randomImage(image);
    const RawImage<T> result = this->engine.convolveTransposed(
        y, image, psfSize, ImageGrid<T>(psf, Size{1, 1}), windows, RawImage<T>(), false, 2, {0, 0}, nextCacheKey());
    for (std::size_t my = 0; my < image.height; ++my)
        for (std::size_t mx = 0; mx < image.width; ++mx) {
            double expected = 0;
            // Pixels past the right and bottom edges count as zero, so at the last pixel (11, 9)
            // only the PSF's first tap contributes. The reference applies no window weight, which
            // fits the single window used here.
            for (std::size_t ny = 0; ny < 3; ++ny)
                for (std::size_t nx = 0; nx < 3; ++nx)
                    if (mx + nx < image.width && my + ny < image.height)
                        expected +=
                            double(y.data()[(my + ny) * image.width + mx + nx]) * double(psf.data()[ny * 3 + nx]);
            EXPECT_NEAR(result.data()[my * image.width + mx], expected, 10 * this->tolerance);
        }
}

TYPED_TEST(OlamatEngineTest, DeviceBufferCallsDoNothing)
{
    using T = TypeParam;
    const Windows<T> windows(&this->engines.delegate, {8, 8}, {1, 1}, 0, 0.5);
    ImageGrid<T> psfs(RawImage<T>(Size{3, 3}, T(1)), Size{1, 1});
    this->engine.prepare(psfs, windows, {10, 10}, {1, 1});
    this->engine.uploadPsfArray(psfs, true);
    this->engine.releaseBuffers();
    EXPECT_EQ(this->cache.lookups.load(), 0);
    // Element 4 is the centre of the 3 x 3 PSF; the upload must leave the host's copy as it was.
    EXPECT_EQ(psfs.kernels[0].data()[4], T(1));
}
TEST(OlamatFftSizeTest, TheChosenSizeIsSevenSmoothAndLargeEnough)
{
    // 286 = 2 * 11 * 13 has factors above seven, while 288 = 2^5 * 3^2 has none. The next size
    // after 288 is 294 = 2 * 3 * 7^2, since the numbers between them all contain a larger prime.
    EXPECT_FALSE(isSevenSmooth(286));
    EXPECT_TRUE(isSevenSmooth(288));
    EXPECT_FALSE(isSevenSmooth(0));
    EXPECT_EQ(nthSevenSmoothFrom(286, 1), 288u);
    EXPECT_EQ(nthSevenSmoothFrom(286, 2), 294u);
    EXPECT_EQ(nthSevenSmoothFrom(11, 1), 12u);
    // Mixes sides that are already seven-smooth (45 and 1) with ones that have to grow (17, 121 =
    // 11^2 and 130 = 2 * 5 * 13).
    for (const Size& minimum : {Size{286, 286}, Size{45, 17}, Size{1, 1}, Size{121, 130}}) {
        const Size chosen = olamatFftSize(minimum);
        EXPECT_GE(chosen.width, minimum.width);
        EXPECT_GE(chosen.height, minimum.height);
        EXPECT_TRUE(isSevenSmooth(chosen.width) && isSevenSmooth(chosen.height));
        // Among the first few candidates, and the same on every call.
        EXPECT_LE(chosen.width, nthSevenSmoothFrom(minimum.width, 6));
        EXPECT_EQ(olamatFftSize(minimum), chosen);
    }
}

TYPED_TEST(OlamatEngineTest, LargeGridsPlanMeasuredAndKeepWisdomInTheCacheFolder)
{
    using T = TypeParam;
    // 8 x 4 windows plan with FFTW_MEASURE; the weights of window = 2 step
    // sum to one, so the overlap-add is the plain convolution.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("velkaro-wisdom-" + std::to_string(::getpid()));
    // Clears what an earlier run with the same process id may have left, so that the file found at
    // the end was written by this product.
    std::filesystem::remove_all(folder);
    const char* before = std::getenv("XDG_CACHE_HOME");
    // Copied at once, because the pointer from getenv may no longer be valid after setenv; from
    // here on it is tested only for null.
    const std::string saved = before ? before : "";
    ::setenv("XDG_CACHE_HOME", folder.c_str(), 1);
    const Size image{72, 40}, psfSize{9, 7};
    const Windows<T> windows(&this->engines.delegate, image, {8, 4}, 1, 0.5);
    // Seven steps of 8 plus 16 give the width 72, and three steps plus 16 the height 40, so the
    // windows end exactly at the image's edges.
    ASSERT_EQ(windows.windowSize(), (Size{16, 16}));
    ASSERT_EQ(IPPOlamatEngine<T>::planningFor(windows.gridSize()), FftwPlanning::Measure);
    const RawImage<T> x = this->randomImage(image);
    const RawImage<T> psf = this->randomImage(psfSize, 0, 1);
    const Size full{80, 46};
    const RawImage<T> result = this->engine.convolve(x, full, {0, 0}, psfSize, ImageGrid<T>(psf, Size{8, 4}), windows,
                                                     RawImage<T>(), false, nextCacheKey());
    // An absent variable is removed again and not set to an empty string, so the environment ends
    // as it began.
    if (before)
        ::setenv("XDG_CACHE_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CACHE_HOME");
    const std::vector<double> expected = this->naiveFullConvolution(x, psf);
    EXPECT_LT(this->relativeError(result, expected), this->tolerance);
    // FFTW keeps separate wisdom for each precision, so the two runs of this test look for
    // different files.
    const std::string name = std::is_same_v<T, float> ? "fftw-wisdom-float" : "fftw-wisdom-double";
    EXPECT_TRUE(std::filesystem::exists(folder / "Velkaro+" / name));
    std::filesystem::remove_all(folder);
}

TYPED_TEST(OlamatEngineTest, LargeGridsTransposedIsTheTileLimitedCorrelation)
{
    using T = TypeParam;
    // 8 x 4 windows plan measured; offsets whose rows do not start on the
    // transforms' row batches. Per window i at p_i, for tile pixels m:
    // out(p_i + m) += w_i(m) * sum_n tile_i(m + n - offset) k_i(n), tile_i
    // zero outside the window.
    const Size image{72, 40}, psfSize{9, 7};
    const Windows<T> windows(&this->engines.delegate, image, {8, 4}, 1, 0.5);
    ASSERT_EQ(IPPOlamatEngine<T>::planningFor(windows.gridSize()), FftwPlanning::Measure);
    const Size window = windows.windowSize(), step = windows.step();
    std::vector<RawImage<T>> kernels;
    // Each of the 32 windows gets a kernel of its own; with a repeated one, a window using its
    // neighbour's spectrum would go unnoticed.
    for (std::size_t k = 0; k < 32; ++k) kernels.push_back(this->randomImage(psfSize, 0, 1));
    const ImageGrid<T> psfs(kernels, Size{8, 4});
    const RawImage<T> y = this->randomImage(image);
    // The offsets follow from the 9 x 7 PSF: its half, {4, 3}, for shape 1, its size less one, {8,
    // 6}, for shape 0, and none for shape 2.
    for (const auto& [shape, offset] : {std::pair{1, Size{4, 3}}, std::pair{0, Size{8, 6}}, std::pair{2, Size{0, 0}}}) {
        const RawImage<T> result = this->engine.convolveTransposed(y, image, psfSize, psfs, windows, RawImage<T>(),
                                                                   false, shape, offset, nextCacheKey());
        std::vector<double> expected(image.area(), 0.0);
        for (std::size_t gy = 0; gy < 4; ++gy)
            for (std::size_t gx = 0; gx < 8; ++gx) {
                // Multiplied onto the correlation's output further down, not onto the tile that is
                // read: the transpose applies the window last, where the forward product applies
                // it first.
                const RawImage<T> weight = windows.windowForTile({gx, gy});
                const RawImage<T>& k = psfs.kernelAt({gx, gy});
                const std::size_t x0 = gx * step.width, y0 = gy * step.height;
                auto tile = [&](std::size_t r, std::size_t c) {
                    // Coordinates are unsigned, so they are compared with the offset before it is
                    // subtracted; a smaller value would wrap round to a huge one. With offset {4,
                    // 3}, row 3 and column 4 are the window's first pixel.
                    if (r < offset.height || c < offset.width) return 0.0;
                    r -= offset.height;
                    c -= offset.width;
                    // Stopping at the window's edge is what sets this apart from a correlation of
                    // the whole image: a pixel outside the window counts as zero even where the
                    // image goes on.
                    if (r >= window.height || c >= window.width || y0 + r >= image.height || x0 + c >= image.width)
                        return 0.0;
                    return double(y.data()[(y0 + r) * image.width + x0 + c]);
                };
                for (std::size_t r = 0; r < window.height && y0 + r < image.height; ++r)
                    for (std::size_t c = 0; c < window.width && x0 + c < image.width; ++c) {
                        double sum = 0;
                        for (std::size_t ny = 0; ny < psfSize.height; ++ny)
                            for (std::size_t nx = 0; nx < psfSize.width; ++nx)
                                sum += tile(r + ny, c + nx) * double(k.data()[ny * psfSize.width + nx]);
                        // Overlapping windows add into the same pixel, so the reference is
                        // accumulated over the whole grid before it is compared.
                        expected[(y0 + r) * image.width + x0 + c] += double(weight.data()[r * window.width + c]) * sum;
                    }
            }
        EXPECT_LT(this->relativeError(result, expected), this->tolerance) << "shape " << shape;
    }
}
}  // namespace
