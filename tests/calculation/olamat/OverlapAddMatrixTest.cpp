/*
 * Checks a windowed convolution operator against slow reference loops written directly from its
 * definition. Each typed test builds Windows and an OverlapAddMatrix on the engines owned by the
 * fixture, multiplies random images, and compares with sums computed in double. The operator
 * carries state between calls: transpose() flips its direction in place and holdImage() sets the
 * image that kernel array products work on, so the order of calls in a test matters. Later tests
 * look into the spectra cache and count started workers through a parallel engine that the fixture
 * plugs into the shared delegate.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "calculation/olamat/OverlapAddMatrix.h"
#include "calculation/olamat/Shapes.h"
#include "support/CpuEngineSet.h"
#include "support/StatusMatchers.h"

namespace {
using Size = GeneralSize<std::size_t>;

// A tile runner with a fixed worker count that counts the workers it starts.
template <typename T>
class CountingParallelEngine : public IPPParallelEngine<T> {
public:
    // Read again on each hardwareThreads() call, so a test can change it between two products on
    // the same engine.
    unsigned workers;
    // Atomic because a product nested inside a tile body could start workers from several threads
    // at once.
    std::atomic<int> started{0};
    CountingParallelEngine(ICalculationStepsDelegate<T>* delegate, unsigned workers)
        : IPPParallelEngine<T>(delegate),
          workers(workers)
    {
    }

protected:
    unsigned hardwareThreads() const override { return workers; }
    std::thread startWorker(IPPParallelProcessor<T>& worker, unsigned number) override
    {
        // Counts the request and then lets the base class start the thread, so the work itself
        // runs as usual.
        ++started;
        return IPPParallelEngine<T>::startWorker(worker, number);
    }
};

// Holds the engines, the random source and the reference calculations for one element type. Test
// bodies reach them through this-> because the base class depends on the type parameter.
template <typename T>
struct OverlapAddMatrixTest : ::testing::Test {
    // Declared before parallel, which takes the address of its delegate. Members are built in this
    // order and destroyed in reverse, so the delegate outlives the engine that points to it.
    CpuEngineSet<T> engines;
    CountingParallelEngine<T> parallel{&engines.delegate, 8};
    // The fixed seed repeats the same images on every run. All helpers draw from this one
    // generator, so adding or moving a call changes the data of those after it in the same test.
    std::mt19937 random{11};
    // A relative bound in most checks: the error is scaled by the size of the expected values,
    // with a looser limit for float than for double.
    static constexpr double tolerance = std::is_same_v<T, float> ? 1e-4 : 1e-10;

    OverlapAddMatrixTest()
    {
        // Products that go through the delegate now use the counting engine with its adjustable
        // worker count.
        engines.delegate.parallel = &parallel;
        // Set through a static call, so the setting does not end with the fixture; the destructor
        // has to put it back or later tests would inherit it.
        IPPCacheEngine<T>::setCaching(true, 1);
    }
    ~OverlapAddMatrixTest() override
    {
        IPPCacheEngine<T>::setCaching(false, IPPCacheEngine<T>::defaultMemoryThreshold);
    }

    // Draws in double and then converts to T. Repeated calls give different images because the
    // generator moves on.
    RawImage<T> randomImage(const Size& size, double low = -1, double high = 1)
    {
        std::uniform_real_distribution<double> d(low, high);
        RawImage<T> image(size);
        for (std::size_t k = 0; k < size.area(); ++k) image.data()[k] = T(d(random));
        return image;
    }
    // Kernel values lie between 0 and 1, so their sums do not cancel. Without distinct, a single
    // image is given for the whole grid; otherwise one image is drawn for each tile.
    ImageGrid<T> kernels(const Size& grid, const Size& psf, bool distinct)
    {
        if (!distinct) return ImageGrid<T>(randomImage(psf, 0, 1), grid);
        std::vector<RawImage<T>> list;
        for (std::size_t k = 0; k < grid.area(); ++k) list.push_back(randomImage(psf, 0, 1));
        return ImageGrid<T>(list, grid);
    }

    // Takes signed coordinates and reads zero outside the image, so the reference loops can run
    // past any edge without checks of their own.
    static double at(const RawImage<T>& image, std::int64_t x, std::int64_t y)
    {
        if (x < 0 || y < 0 || x >= std::int64_t(image.width()) || y >= std::int64_t(image.height())) return 0;
        return double(image.data()[y * image.width() + x]);
    }
    // A window is left out only if weights are switched on, the weight image is not empty and its
    // entry is exactly zero. The area test keeps an empty image from being indexed. The references
    // use the weight just as this switch: an entry of 2 does not scale anything.
    static bool skipped(const OverlapAddMatrix<T>& a, const Size& p)
    {
        const RawImage<T>& w = a.windowWeights();
        return a.useWindowWeights() && w.size().area() > 0 && w.data()[a.windows().gridSize().linearIndex(p)] == T(0);
    }

    // Sum over windows of the direct full convolution of the weighted tile of
    // x with the window's kernel, its offset pixel on the window's origin.
    static std::vector<double> naiveProduct(const OverlapAddMatrix<T>& a, const RawImage<T>& x,
                                            const ImageGrid<T>& kernels)
    {
        // acc is the size of the returned product, and off is the pixel of the full convolution
        // that lands on a window's origin.
        const Size acc = a.accumulationSize(), off = a.outputOffset();
        const Windows<T>& w = a.windows();
        const Size win = w.windowSize(), step = w.step();
        std::vector<double> r(acc.area(), 0.0);
        for (std::size_t row = 0; row < w.gridSize().height; ++row)
            for (std::size_t col = 0; col < w.gridSize().width; ++col) {
                if (skipped(a, {col, row})) continue;
                const RawImage<T> weight = w.windowForTile({col, row});
                const RawImage<T>& k = kernels.kernelAt(col, row);
                const std::int64_t x0 = col * step.width, y0 = row * step.height;
                for (std::size_t j = 0; j < win.height; ++j)
                    for (std::size_t i = 0; i < win.width; ++i) {
                        // The window function multiplies the input tile before the convolution.
                        // Tile pixels beyond the image read as zero and are skipped on the next
                        // line.
                        const double t = at(x, x0 + i, y0 + j) * at(weight, i, j);
                        if (t == 0) continue;
                        for (std::size_t v = 0; v < k.height(); ++v)
                            for (std::size_t u = 0; u < k.width(); ++u) {
                                // The signed and unsigned mix wraps and converts back to a
                                // negative number where the offset is larger. With an offset of 4
                                // in a window at 0, i = 0 and u = 0 give px = -4, which is
                                // dropped, while u = 4 gives px = 0.
                                const std::int64_t px = x0 + i + u - off.width, py = y0 + j + v - off.height;
                                if (px < 0 || py < 0 || px >= std::int64_t(acc.width) || py >= std::int64_t(acc.height))
                                    continue;
                                // Overlapping windows add into the same pixel, so this must
                                // accumulate and not assign.
                                r[py * acc.width + px] += t * at(k, u, v);
                            }
                    }
            }
        return r;
    }

    // The window-limited correlation: each window's tile of y, framed as the
    // shape says, correlated with the kernel over the window, weighted.
    static std::vector<double> naiveTransposed(const OverlapAddMatrix<T>& a, const RawImage<T>& y)
    {
        const Size image = a.imageSize();
        const Windows<T>& w = a.windows();
        const Size win = w.windowSize(), step = w.step();
        // The frame limits which samples the correlation may read, and o places the tile inside
        // it. For a 400x300 window and a 15x15 kernel, shape 0 gives a 414x314 frame with the tile
        // starting at 14, while shape 2 gives a 400x300 frame with the tile at 0.
        const Size frame = shape2size(win, a.shape(), a.psfSize()), o = shape2offset(a.shape(), a.psfSize());
        std::vector<double> r(image.area(), 0.0);
        for (std::size_t row = 0; row < w.gridSize().height; ++row)
            for (std::size_t col = 0; col < w.gridSize().width; ++col) {
                if (skipped(a, {col, row})) continue;
                const RawImage<T> weight = w.windowForTile({col, row});
                const RawImage<T>& k = a.psfs().kernelAt(col, row);
                const std::int64_t x0 = col * step.width, y0 = row * step.height;
                // The framed tile P(q) = y tile (q - o), zero outside the frame and the tile.
                auto framed = [&](std::int64_t qx, std::int64_t qy) {
                    if (qx >= std::int64_t(frame.width) || qy >= std::int64_t(frame.height)) return 0.0;
                    const std::int64_t tx = qx - o.width, ty = qy - o.height;
                    // Samples outside this window's tile count as zero even where y has pixels
                    // there. This keeps each window's correlation independent of its neighbours.
                    if (tx < 0 || ty < 0 || tx >= std::int64_t(win.width) || ty >= std::int64_t(win.height)) return 0.0;
                    return at(y, x0 + tx, y0 + ty);
                };
                for (std::size_t mj = 0; mj < win.height; ++mj)
                    for (std::size_t mi = 0; mi < win.width; ++mi) {
                        const std::int64_t px = x0 + mi, py = y0 + mj;
                        // The last windows can reach past the image, and those pixels have no
                        // place in the result.
                        if (px >= std::int64_t(image.width) || py >= std::int64_t(image.height)) continue;
                        double sum = 0;
                        for (std::size_t v = 0; v < k.height(); ++v)
                            for (std::size_t u = 0; u < k.width(); ++u) sum += framed(mi + u, mj + v) * at(k, u, v);
                        // The window weight comes after the correlation here, mirroring the
                        // forward product, which applies it before the convolution.
                        r[py * image.width + px] += sum * at(weight, mi, mj);
                    }
            }
        return r;
    }

    // Compares the largest absolute error with the largest expected value. With a float tolerance
    // of 1e-4 and a peak of 10, errors must stay below 1e-3, also at pixels near zero.
    static void expectMatches(const RawImage<T>& actual, const std::vector<double>& expected, const Size& size,
                              const std::string& what)
    {
        // Stops here on a size mismatch, since the loop below indexes both arrays by the expected
        // size.
        ASSERT_EQ(actual.size(), size) << what;
        double largest = 0, worst = 0;
        for (std::size_t k = 0; k < size.area(); ++k) {
            largest = std::max(largest, std::fabs(expected[k]));
            worst = std::max(worst, std::fabs(double(actual.data()[k]) - expected[k]));
        }
        // An all-zero reference would mean that the case tests nothing, so it counts as a failure.
        EXPECT_GT(largest, 0.0) << what;
        EXPECT_LT(worst, tolerance * largest) << what;
    }
    // Sums in double for both element types. It runs over the area of a, so b must have at least
    // as many pixels.
    static double dot(const RawImage<T>& a, const RawImage<T>& b)
    {
        double s = 0;
        for (std::size_t k = 0; k < a.size().area(); ++k) s += double(a.data()[k]) * double(b.data()[k]);
        return s;
    }
    // Compares two results of the operator pixel by pixel, with b as the reference. The 1 in the
    // bound gives values near zero an absolute tolerance instead of a vanishing one.
    static void expectClose(const RawImage<T>& a, const RawImage<T>& b)
    {
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t k = 0; k < a.size().area(); ++k)
            ASSERT_NEAR(a.data()[k], b.data()[k], tolerance * (1 + std::fabs(double(b.data()[k])))) << k;
    }
};

using Types = ::testing::Types<float, double>;
// Every test below runs once with float and once with double.
TYPED_TEST_SUITE(OverlapAddMatrixTest, Types);

// Runs each case forward, forward again, transposed, and forward once more, so cached data from
// one direction would show up if it disturbed the other.
TYPED_TEST(OverlapAddMatrixTest, ProductsEqualTheWindowByWindowReference)
{
    using T = TypeParam;
    struct Case {
        int shape;
        Size image, grid, psf;
        bool distinct;
        int windowKind;
        double overlap;
        bool weights;
    };
    // The first three cases differ only in shape. The others vary the grid, use oblong and
    // even-sized kernels with a separate kernel per window, and the last one switches on window
    // weights.
    const std::vector<Case> cases{
        {0, {37, 29}, {2, 2}, {5, 5}, false, 1, 0.5, false}, {1, {37, 29}, {2, 2}, {5, 5}, false, 1, 0.5, false},
        {2, {37, 29}, {2, 2}, {5, 5}, false, 1, 0.5, false}, {1, {40, 31}, {2, 2}, {7, 5}, true, 1, 0.5, false},
        {1, {48, 36}, {4, 3}, {5, 3}, true, 1, 0.5, false},  {2, {48, 36}, {4, 3}, {7, 5}, true, 1, 0.5, false},
        {0, {45, 34}, {4, 3}, {3, 4}, true, 0, 0.25, false}, {1, {48, 36}, {4, 3}, {4, 4}, true, 1, 0.5, true},
    };
    for (const Case& c : cases) {
        const std::string what = "shape " + std::to_string(c.shape) + " psf " + std::to_string(c.psf.width) + "x" +
                                 std::to_string(c.psf.height) + " grid " + std::to_string(c.grid.width) + "x" +
                                 std::to_string(c.grid.height);
        const Windows<T> windows(&this->engines.delegate, c.image, c.grid, c.windowKind, c.overlap);
        RawImage<T> weights;
        if (c.weights) {
            // Entries 1 and 6 of the 4x3 grid are the windows (1,0) and (2,1), which must drop
            // out. The remaining 2s show that a nonzero weight leaves a window's contribution
            // unscaled.
            weights = RawImage<T>(c.grid, T(2));
            weights.data()[1] = T(0);
            weights.data()[6] = T(0);
        }
        OverlapAddMatrix<T> a(&this->engines.delegate, this->kernels(c.grid, c.psf, c.distinct), c.shape, c.windowKind,
                              windows, nullptr, weights, c.weights);
        const RawImage<T> x = this->randomImage(c.image);
        const RawImage<T> ax = a.mtimes(x);
        this->expectMatches(ax, this->naiveProduct(a, x, a.psfs()), a.accumulationSize(), "A x, " + what);
        // Again from the cached spectra.
        this->expectClose(a.mtimes(x), ax);

        // The transposed product takes an image of the size that the forward product returns, so y
        // is sized before the operator is flipped.
        const RawImage<T> y = this->randomImage(a.accumulationSize());
        a.transpose();
        const RawImage<T> aty = a.mtimes(y);
        this->expectMatches(aty, this->naiveTransposed(a, y), c.image, "A^T y, " + what);
        // A second transpose() restores the forward direction; the last check then expects the
        // first result again.
        a.transpose();
        this->expectClose(a.mtimes(x), ax);
    }
}

// Checks that the dot product of A x with y equals that of x with A^T y. Shape 2 is left out: its
// transposed frame is cut to the window, while its forward result is larger by the kernel size
// minus one.
TYPED_TEST(OverlapAddMatrixTest, TransposeIsTheAdjointOnOneWindow)
{
    using T = TypeParam;
    for (int shape : {0, 1})
        for (const Size& psf : {Size{5, 5}, Size{7, 4}}) {
            const Size image{33, 26};
            const Windows<T> windows(&this->engines.delegate, image, {1, 1}, 1, 0.5);
            OverlapAddMatrix<T> a(&this->engines.delegate, this->kernels({1, 1}, psf, false), shape, 1, windows,
                                  nullptr, RawImage<T>(), false);
            // Positive operands keep the inner products far from cancellation.
            const RawImage<T> x = this->randomImage(image, 0, 1);
            const RawImage<T> y = this->randomImage(a.outputSize(), 0, 1);
            const double left = this->dot(a.mtimes(x), y);
            a.transpose();
            const double right = this->dot(x, a.mtimes(y));
            EXPECT_NEAR(left, right, 1e-6 * std::fabs(left)) << "shape " << shape;
        }
}

TYPED_TEST(OverlapAddMatrixTest, SizesAndOffsetsOfTheShapes)
{
    using T = TypeParam;
    const Size psf{15, 15};
    // For a kernel length of 15 the offsets are 15 - 1 = 14, 15 / 2 = 7 rounded down, and 0. The
    // even length 16 gives 8.
    EXPECT_EQ(shape2offset(0, psf), (Size{14, 14}));
    EXPECT_EQ(shape2offset(1, psf), (Size{7, 7}));
    EXPECT_EQ(shape2offset(2, psf), (Size{0, 0}));
    EXPECT_EQ(shape2offset(1, {16, 16}), (Size{8, 8}));
    EXPECT_EQ(shape2size({400, 300}, 0, psf), (Size{414, 314}));
    EXPECT_EQ(shape2size({400, 300}, 1, psf), (Size{414, 314}));
    EXPECT_EQ(shape2size({400, 300}, 2, psf), (Size{400, 300}));
    EXPECT_STATUS(shape2offset(3, psf), "Incorrect parameters", "shape2offset: unknown shape", 0);

    const Windows<T> grid43(&this->engines.delegate, {1000, 600}, {4, 3}, 1, 0.5);
    // Four windows of 400 at half overlap step by 200, so 3 * 200 + 400 = 1000 covers the width
    // exactly; in height 2 * 150 + 300 = 600.
    ASSERT_EQ(grid43.windowSize(), (Size{400, 300}));
    const ImageGrid<T> psfs43(RawImage<T>(psf, T(1)), Size{4, 3});
    // Indexed by shape: the image size less 14, unchanged, and plus 14 in each direction.
    const Size expected[] = {{986, 586}, {1000, 600}, {1014, 614}};
    for (int shape : {0, 1, 2}) {
        const OverlapAddMatrix<T> a(&this->engines.delegate, psfs43, shape, 1, grid43, nullptr, RawImage<T>(), false);
        EXPECT_EQ(a.outputSize(), expected[shape]);
        EXPECT_EQ(a.outputOffset(), shape2offset(shape, psf));
        EXPECT_EQ(a.accumulationSize(), expected[shape]);
    }

    // The last windows pass the image's edge: A x is the union of the windows' full convolutions.
    const Windows<T> grid33(&this->engines.delegate, {1001, 600}, {3, 3}, 0, 0.5);
    // The width 1001 does not divide evenly: the third window starts at 2 * 251 = 502 and ends at
    // 1003, two pixels past the image.
    ASSERT_EQ(grid33.windowSize(), (Size{501, 300}));
    ASSERT_EQ(grid33.step(), (Size{251, 150}));
    const OverlapAddMatrix<T> a(&this->engines.delegate, ImageGrid<T>(RawImage<T>(psf, T(1)), Size{3, 3}), 2, 0, grid33,
                                nullptr, RawImage<T>(), false);
    EXPECT_EQ(a.outputSize(), (Size{1015, 614}));
    // The width is 1003 + 15 - 1 = 1017, two more than the output width of 1001 + 14 = 1015. The
    // height fits its windows exactly, so both sizes agree on 614.
    EXPECT_EQ(a.accumulationSize(), (Size{1017, 614}));
    EXPECT_EQ(a.mtimes(RawImage<T>(Size{1001, 600}, T(1))).size(), (Size{1017, 614}));
}

// Pins the error texts and codes, and also which error is reported when a call breaks more than
// one condition.
TYPED_TEST(OverlapAddMatrixTest, RefusesWhatItCannotDo)
{
    using T = TypeParam;
    const Size image{20, 16}, psf{3, 3};
    const Windows<T> windows(&this->engines.delegate, image, {2, 2}, 1, 0.5);
    const ImageGrid<T> psfs(RawImage<T>(psf, T(1)), Size{2, 2});
    // Builds a fresh operator on the shared 2x2 windows, so that each refused shape or kernel is
    // tested in the constructor.
    auto make = [&](int shape, const ImageGrid<T>& k) {
        return OverlapAddMatrix<T>(&this->engines.delegate, k, shape, 1, windows, nullptr, RawImage<T>(), false);
    };
    EXPECT_STATUS(make(3, psfs), "Shape not implemented", "", 3);
    EXPECT_STATUS(make(-1, psfs), "Shape not implemented", "", -1);
    // A kernel 21 wide on an image 20 wide leaves no pixel for shape 0, since 20 - 21 + 1 = 0.
    EXPECT_STATUS(make(0, ImageGrid<T>(RawImage<T>(Size{21, 3}, T(1)), Size{2, 2})), "Size overflow",
                  "Size cannot be negative", 0);

    OverlapAddMatrix<T> a = make(1, psfs);
    // No image is held yet, so there is nothing to blur with the kernel array.
    EXPECT_STATUS(a.mtimesPsfArray(psfs), "Incorrect parameter",
                  "mtimes: Olamat object expects image as second parameter", 0);
    // This operator is neither transposed nor holding an image; the missing transpose is the error
    // reported. Once transposed, the same call complains about the missing image.
    EXPECT_STATUS(a.mtimesToPsfArray(RawImage<T>(image, T(1))), "Incorrect parameter",
                  "mtimes: This method can be called only for transposed olamat", 0);
    a.transpose();
    EXPECT_STATUS(a.mtimesToPsfArray(RawImage<T>(image, T(1))), "Incorrect parameter",
                  "mtimes: This method can be called only for olamat based on PSF array", 0);
    a.transpose();

    // From here an image is held, so the refusals that follow come from the direction or the grid
    // size alone.
    a.holdImage(RawImage<T>(image, T(1)));
    EXPECT_STATUS(a.mtimesToPsfArray(RawImage<T>(image, T(1))), "Incorrect parameter",
                  "mtimes: This method can be called only for transposed olamat", 0);
    // The array covers 2x1 windows while the operator has 2x2.
    EXPECT_STATUS(a.mtimesPsfArray(ImageGrid<T>(RawImage<T>(psf, T(1)), Size{2, 1})), "Incorrect parameter",
                  "mtimes: Sizes of source object and PSF array must be the same", 0);
    a.transpose();
    EXPECT_STATUS(a.mtimesPsfArray(psfs), "Incorrect parameter", "mtimes: PSF Array cannot by transposed", 0);

    // A kernel grid without a grid size has no transpose.
    OverlapAddMatrix<T> gridless = make(1, ImageGrid<T>(std::vector<RawImage<T>>{RawImage<T>(psf, T(1))}, Size{0, 0}));
    // The transpose() call itself is accepted; the error appears only when a product needs the
    // transposed kernels.
    gridless.transpose();
    EXPECT_STATUS(gridless.mtimes(RawImage<T>(image, T(1))), "Incorrect parameter",
                  "mtimes: Olamat object expects transposed PSF array as second parameter", 0);
}

TYPED_TEST(OverlapAddMatrixTest, KeyBasesAreUniqueAndCopiesShareThem)
{
    using T = TypeParam;
    const Size image{24, 20}, psf{3, 3};
    const Windows<T> windows(&this->engines.delegate, image, {1, 1}, 0, 0.5);
    const ImageGrid<T> psfs(this->randomImage(psf, 0, 1), Size{1, 1});
    const RawImage<T> x = this->randomImage(image);
    ICacheEngine<T>& cache = this->engines.cache;
    const auto tag = overlap_add_tags::convolveSpectra;

    // A seeded C random generator must not make two live operators share entries.
    std::srand(5);
    // Held by pointer so the test can end this operator's life while second is still alive.
    auto first = std::make_unique<OverlapAddMatrix<T>>(&this->engines.delegate, psfs, 1, 0, windows, nullptr,
                                                       RawImage<T>(), false);
    std::srand(5);
    OverlapAddMatrix<T> second(&this->engines.delegate, psfs, 1, 0, windows, nullptr, RawImage<T>(), false);
    EXPECT_NE(first->cacheKeyBase(), second.cacheKeyBase());
    first->mtimes(x);
    second.mtimes(x);
    const std::int64_t firstKey = first->cacheKey(tag);
    // Proves that the product filled the cache; otherwise the later checks for missing entries
    // would pass without testing anything.
    ASSERT_TRUE(cache.containsComplexImage({0, 0}, firstKey));
    {
        // The inner scope ends the copy's life before the cache is looked at again.
        const OverlapAddMatrix<T> copy(*first);
        EXPECT_EQ(copy.cacheKeyBase(), first->cacheKeyBase());
    }
    // The copy's end erased the entries it shared.
    EXPECT_FALSE(cache.containsComplexImage({0, 0}, firstKey));
    // Multiplying again refills the entries, so that reset() has something to erase.
    first->mtimes(x);
    first.reset();
    EXPECT_FALSE(cache.containsComplexImage({0, 0}, firstKey));
    // The entries of second must survive, which shows that the destructor removes only entries
    // under its own key.
    EXPECT_TRUE(cache.containsComplexImage({0, 0}, second.cacheKey(tag)));
}

// Tests both kernel array products: blurring a held image with new kernels, and the transposed
// form that returns one kernel per window. OverlapAddConst runs beside it on the same inputs.
TYPED_TEST(OverlapAddMatrixTest, KernelArrayProductsOfAHeldImage)
{
    using T = TypeParam;
    for (int shape : {1, 2, 0}) {
        const Size image{30, 26}, grid{3, 2}, psf{5, 4};
        const Windows<T> windows(&this->engines.delegate, image, grid, 1, 0.5);
        RawImage<T> weights(grid, T(1));
        // Entry 4 of the 3x2 grid is window (1,1), the one that the loops below treat separately.
        weights.data()[4] = T(0);
        OverlapAddMatrix<T> a(&this->engines.delegate, this->kernels(grid, psf, true), shape, 1, windows, nullptr,
                              weights, true);
        OverlapAddConst<T> mean(&this->engines.delegate, a.psfs(), shape, 1, windows, nullptr, weights, true);
        const RawImage<T> held = this->randomImage(image);
        a.holdImage(held);
        mean.holdImage(held);

        // The constant flag leaves the image product alone.
        const RawImage<T> x = this->randomImage(image);
        this->expectClose(mean.mtimes(x), a.mtimes(x));

        // The held image blurred with another array of kernels.
        const ImageGrid<T> other = this->kernels(grid, psf, true);
        // The reference gets the held image and the new kernels, so the kernels the operator was
        // built with must have no effect on this product.
        this->expectMatches(a.mtimesPsfArray(other), this->naiveProduct(a, held, other), a.accumulationSize(),
                            "mtimesPsfArray shape " + std::to_string(shape));

        // kernel(u) = sum over the window of Hw(x) B framed(x + u).
        const RawImage<T> b = this->randomImage(image);
        a.transpose();
        mean.transpose();
        const ImageGrid<T> result = a.mtimesToPsfArray(b);
        ASSERT_EQ(result.gridSize, grid);
        const Size win = windows.windowSize(), step = windows.step();
        const Size frame = shape2size(win, shape, psf), o = shape2offset(shape, psf);
        // Collects the kernels of all windows for the check of the constant form at the end.
        std::vector<double> sum(psf.area(), 0.0);
        for (std::size_t row = 0; row < grid.height; ++row)
            for (std::size_t col = 0; col < grid.width; ++col) {
                const RawImage<T>& k = result.kernelAt(col, row);
                ASSERT_EQ(k.size(), psf);
                const RawImage<T> w = windows.windowForTile({col, row});
                const std::int64_t x0 = col * step.width, y0 = row * step.height;
                double largest = 0;
                std::vector<double> expected(psf.area(), 0.0);
                // The window of weight 0 keeps an expected kernel of zeros.
                if (!(col == 1 && row == 1))
                    for (std::size_t v = 0; v < psf.height; ++v)
                        for (std::size_t u = 0; u < psf.width; ++u) {
                            double s = 0;
                            for (std::size_t j = 0; j < win.height; ++j)
                                for (std::size_t i = 0; i < win.width; ++i) {
                                    // Kernel pixel (u, v) pairs held pixel i with pixel i + u - o
                                    // of b. For shape 2, where o is 0, u = 0 pairs equal
                                    // positions; for shape 0 and a kernel width of 5, u = 4 does.
                                    const std::int64_t qx = i + u, qy = j + v;
                                    if (qx >= std::int64_t(frame.width) || qy >= std::int64_t(frame.height)) continue;
                                    const std::int64_t tx = qx - o.width, ty = qy - o.height;
                                    if (tx < 0 || ty < 0 || tx >= std::int64_t(win.width) ||
                                        ty >= std::int64_t(win.height))
                                        continue;
                                    s += this->at(held, x0 + i, y0 + j) * this->at(w, i, j) *
                                         this->at(b, x0 + tx, y0 + ty);
                                }
                            expected[v * psf.width + u] = s;
                            largest = std::max(largest, std::fabs(s));
                        }
                for (std::size_t n = 0; n < psf.area(); ++n) {
                    sum[n] += double(k.data()[n]);
                    // Compared exactly, because a skipped window should give true zeros and not
                    // small rounding errors.
                    if (col == 1 && row == 1)
                        EXPECT_EQ(k.data()[n], T(0)) << "a window of weight 0 gets a zero kernel";
                    else
                        EXPECT_NEAR(k.data()[n], expected[n], this->tolerance * largest) << col << "," << row;
                }
            }
        // Nothing was cached for the window of weight 0.
        EXPECT_FALSE(
            this->engines.cache.containsComplexImage({1, 1}, a.cacheKey(overlap_add_tags::kernelArraySpectra)));
        // Shows that this tag does get entries for a working window, so the missing entry above is
        // not just an empty cache.
        EXPECT_TRUE(this->engines.cache.containsComplexImage({0, 0}, a.cacheKey(overlap_add_tags::kernelArraySpectra)));

        // The constant form gives every window the mean kernel.
        const ImageGrid<T> means = mean.mtimesToPsfArray(b);
        ASSERT_EQ(means.kernels.size(), grid.area());
        // The mean divides by all 6 windows, although the one with weight 0 adds nothing to the
        // sum.
        for (const RawImage<T>& k : means.kernels)
            for (std::size_t n = 0; n < psf.area(); ++n)
                EXPECT_NEAR(k.data()[n], sum[n] / double(grid.area()), this->tolerance * 10);
    }
}

// The result must not depend on how many workers share the tiles, or on other threads using the
// operator at the same time.
TYPED_TEST(OverlapAddMatrixTest, WorkerCountsAndConcurrentCallersAgree)
{
    using T = TypeParam;
    const Size image{64, 48}, grid{4, 3}, psf{5, 5};
    const Windows<T> windows(&this->engines.delegate, image, grid, 1, 0.5);
    OverlapAddMatrix<T> a(&this->engines.delegate, this->kernels(grid, psf, true), 1, 1, windows, nullptr,
                          RawImage<T>(), false);
    const RawImage<T> x = this->randomImage(image);

    this->parallel.workers = 1;
    const RawImage<T> one = a.mtimes(x);
    a.transpose();
    // The same x serves both directions because shape 1 keeps the image size here.
    const RawImage<T> oneT = a.mtimes(x);
    a.transpose();
    this->parallel.workers = 8;
    this->expectClose(a.mtimes(x), one);
    a.transpose();
    this->expectClose(a.mtimes(x), oneT);
    a.transpose();

    // Several threads multiply with one operator at once.
    std::vector<RawImage<T>> results(4);
    // The result slots exist before any thread starts, so the captured references stay valid and
    // each thread writes only its own. All are joined before the results are compared.
    std::vector<std::thread> callers;
    for (auto& r : results) callers.emplace_back([&a, &x, &r] { r = a.mtimes(x); });
    for (auto& c : callers) c.join();
    for (const auto& r : results) this->expectClose(r, one);
}

TYPED_TEST(OverlapAddMatrixTest, ProductsInsideTileBodiesStartNoWorkersOfTheirOwn)
{
    using T = TypeParam;
    const Size image{40, 30}, grid{3, 2}, psf{3, 3};
    const Windows<T> windows(&this->engines.delegate, image, grid, 1, 0.5);
    const OverlapAddMatrix<T> a(&this->engines.delegate, this->kernels(grid, psf, true), 1, 1, windows, nullptr,
                                RawImage<T>(), false);
    const RawImage<T> x = this->randomImage(image);
    const RawImage<T> expected = a.mtimes(x);
    // Clears whatever the reference product above has counted.
    this->parallel.started = 0;

    // Four outer tiles, each a product: only the outer call starts workers.
    std::vector<RawImage<T>> inner(4);
    this->parallel.runTilesParallel(
        [&](const Size& index, typename IParallelEngine<T>::TileCutter) {
            // Each tile writes its own slot, so no lock is needed. The empty image returned next
            // goes to a callback that ignores it.
            inner[index.width] = a.mtimes(x);
            return RawImage<T>();
        },
        [](const RawImage<T>&, const Size&) {}, {4, 1}, {1, 1}, {1, 1});
    // The outer call starts all 8 workers even for 4 tiles. If each inner product also started 8,
    // the count would be 8 + 4 * 8 = 40.
    EXPECT_EQ(this->parallel.started.load(), 8);
    for (const auto& r : inner) this->expectClose(r, expected);

    // A single window runs on the calling thread.
    this->parallel.started = 0;
    const Windows<T> single(&this->engines.delegate, image, {1, 1}, 1, 0.5);
    const OverlapAddMatrix<T> b(&this->engines.delegate, this->kernels({1, 1}, psf, false), 1, 1, single, nullptr,
                                RawImage<T>(), false);
    b.mtimes(x);
    // With one window there is nothing to share out, so the count must stay at zero even though
    // workers is 8.
    EXPECT_EQ(this->parallel.started.load(), 0);
}
}  // namespace
