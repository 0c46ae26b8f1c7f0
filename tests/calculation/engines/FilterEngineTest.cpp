/*
 * Holds the image filters to slow reference loops written in double and to small results worked by
 * hand. Seeded random images go through both the engine and the reference, and the two are
 * compared within a tolerance for the sample type that some tests widen. The linear filters treat
 * pixels outside the image as zero, whereas the bilateral filter leaves them out of its average,
 * so each kind has its own reference. Rejected arguments are checked down to the exact status text
 * and number, and the fast exponential behind the bilateral weights is measured separately against
 * std::exp.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "calculation/engines/ExpOfNonPositive.h"
#include "calculation/engines/IPPFilterEngine.h"
#include "support/CpuEngineSet.h"
#include "support/StatusMatchers.h"
#include "support/TestImages.h"

namespace {

using Size = GeneralSize<std::size_t>;

// The same size and seed give the same image again, which lets a test recreate an input that was
// overwritten. Values are drawn in double and then narrowed, so float and double runs see the same
// samples up to rounding.
template <typename T>
RawImage<T> randomImage(Size size, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    RawImage<T> image(size);
    for (std::size_t i = 0; i < size.area(); ++i) image.data()[i] = T(dist(rng));
    return image;
}

// Supplies the zero extension for the references. Coordinates are signed so that positions left of
// or above the image can be recognised before the index is formed.
template <typename T>
T at(const RawImage<T>& image, std::ptrdiff_t x, std::ptrdiff_t y)
{
    if (x < 0 || y < 0 || x >= std::ptrdiff_t(image.width()) || y >= std::ptrdiff_t(image.height())) return 0;
    return image.data()[y * image.width() + x];
}

// F(x, y) = sum K(i, j) I(x + ax - i, y + ay - j) over the zero-extended image.
template <typename T>
std::vector<double> naiveFilter(const RawImage<T>& image, const RawImage<T>& kernel, std::ptrdiff_t ax,
                                std::ptrdiff_t ay)
{
    // The kernel is mirrored, as in a convolution: with K = {1, 0, 0} and ax = 1 only i = 0
    // counts, so F(x) = I(x + 1). Summing in double keeps the reference's own rounding well below
    // the float tolerance.
    std::vector<double> out(image.width() * image.height());
    for (std::ptrdiff_t y = 0; y < std::ptrdiff_t(image.height()); ++y) {
        for (std::ptrdiff_t x = 0; x < std::ptrdiff_t(image.width()); ++x) {
            double sum = 0;
            for (std::ptrdiff_t j = 0; j < std::ptrdiff_t(kernel.height()); ++j) {
                for (std::ptrdiff_t i = 0; i < std::ptrdiff_t(kernel.width()); ++i)
                    sum += double(at(kernel, i, j)) * double(at(image, x + ax - i, y + ay - j));
            }
            out[y * image.width() + x] = sum;
        }
    }
    return out;
}

// The scale loosens the tolerance where more rounded terms add up. A failed assertion leaves this
// helper, but the calling test goes on.
template <typename T>
void expectNear(const RawImage<T>& actual, const std::vector<double>& expected, double scale = 1.0)
{
    ASSERT_EQ(actual.width() * actual.height(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_NEAR(double(actual.data()[i]), expected[i], Tolerance<T>::value * scale) << "at element " << i;
}

template <typename T>
class FilterEngineTest : public ::testing::Test {
protected:
    // Must stay ahead of engine, which is initialised with the address of its delegate.
    CpuEngineSet<T> siblings;
    IPPFilterEngine<T> engine{&siblings.delegate};
};

using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(FilterEngineTest, Precisions);

// Kernel lengths around the anchor rules, and one longer than the image.
const std::size_t kernelLengths[] = {1, 2, 3, 4, 5, 11};
// Single rows, columns and pixels make much of the window fall outside the image, so the zero
// extension decides a large part of the result.
const Size imageSizes[] = {{7, 5}, {1, 1}, {1, 6}, {6, 1}};

TYPED_TEST(FilterEngineTest, RowAndColumnFiltersMatchZeroExtendedReference)
{
    using T = TypeParam;
    for (Size size : imageSizes) {
        for (std::size_t k : kernelLengths) {
            SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << " k=" << k);
            RawImage<T> image = randomImage<T>(size, 7);
            RawImage<T> row = randomImage<T>({k, 1}, 11);
            RawImage<T> column = randomImage<T>({1, k}, 13);
            // One-dimensional filters anchor at k / 2, so a kernel of length 4 has its anchor at
            // 2. The two-dimensional filter below uses (k - 1) / 2, which gives 1 for that length.
            // Odd lengths agree, so mixing up the two rules shows only with even kernels.
            const std::ptrdiff_t anchor = std::ptrdiff_t(k / 2);
            RawImage<T> r = this->engine.rowFilter(image, row);
            EXPECT_EQ(r.size(), size);
            expectNear(r, naiveFilter(image, row, anchor, 0));
            RawImage<T> c = this->engine.columnFilter(image, column);
            EXPECT_EQ(c.size(), size);
            expectNear(c, naiveFilter(image, column, 0, anchor));
        }
    }
}

TYPED_TEST(FilterEngineTest, TwoDimensionalFilterMatchesZeroExtendedReference)
{
    using T = TypeParam;
    for (Size size : imageSizes) {
        for (std::size_t kw : kernelLengths) {
            for (std::size_t kh : {std::size_t(1), std::size_t(2), std::size_t(5), std::size_t(8)}) {
                SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << " k=" << kw << "x" << kh);
                RawImage<T> image = randomImage<T>(size, 3);
                RawImage<T> kernel = randomImage<T>({kw, kh}, 5);
                RawImage<T> f = this->engine.gaussianFilter(image, kernel);
                EXPECT_EQ(f.size(), size);
                // The anchor rounds down here, unlike in the row and column filters. The wider
                // tolerance allows for sums of up to 11 * 8 = 88 products.
                expectNear(f, naiveFilter(image, kernel, std::ptrdiff_t((kw - 1) / 2), std::ptrdiff_t((kh - 1) / 2)),
                           10.0);
            }
        }
    }
}

// Large enough that the rows are split over the OpenMP threads.
TYPED_TEST(FilterEngineTest, LargeImagesMatchReference)
{
    using T = TypeParam;
    RawImage<T> image = randomImage<T>({300, 200}, 17);
    RawImage<T> row = randomImage<T>({6, 1}, 18);
    // The same six weights arranged as a column, so both directions are tested with one kernel.
    RawImage<T> column(row, Size{1, 6});
    RawImage<T> kernel = randomImage<T>({5, 4}, 19);
    // Length 6 anchors at 6 / 2 = 3, while the 5x4 kernel below anchors at (4 / 2, 3 / 2) = (2, 1)
    // in integer division.
    expectNear(this->engine.rowFilter(image, row), naiveFilter(image, row, 3, 0), 10.0);
    expectNear(this->engine.columnFilter(image, column), naiveFilter(image, column, 0, 3), 10.0);
    expectNear(this->engine.gaussianFilter(image, kernel), naiveFilter(image, kernel, 2, 1), 10.0);
}

TYPED_TEST(FilterEngineTest, KernelOneZeroZeroShiftsTowardsTheOrigin)
{
    using T = TypeParam;
    RawImage<T> image = imageOf<T>({3, 3}, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    RawImage<T> row = imageOf<T>({3, 1}, {1, 0, 0});
    RawImage<T> column = imageOf<T>({1, 3}, {1, 0, 0});
    // Each output takes its right-hand neighbour, so the row 1, 2, 3 becomes 2, 3, 0, with the
    // zero coming from outside the image. The column kernel does the same with the row below.
    expectNear(this->engine.rowFilter(image, row), {2, 3, 0, 5, 6, 0, 8, 9, 0});
    expectNear(this->engine.columnFilter(image, column), {4, 5, 6, 7, 8, 9, 0, 0, 0});
    // Even length: (u, v) weighs I(x + 1) by u and I(x) by v.
    expectNear(this->engine.rowFilter(image, imageOf<T>({2, 1}, {10, 1})), {21, 32, 3, 54, 65, 6, 87, 98, 9});
}

TYPED_TEST(FilterEngineTest, FilterArgumentErrors)
{
    using T = TypeParam;
    RawImage<T> image = randomImage<T>({4, 4}, 1);
    // A kernel lying the wrong way is caught by the filter's own check. An empty kernel of the
    // right orientation passes that check, and the error then comes from the padding step, so its
    // text names padImage.
    EXPECT_STATUS(this->engine.rowFilter(image, RawImage<T>(Size{1, 3}, T(1))), "Invalid parameters",
                  "rowFilter: kernel must have only one row", 0);
    EXPECT_STATUS(this->engine.columnFilter(image, RawImage<T>(Size{3, 1}, T(1))), "Invalid parameters",
                  "columnFilter: kernel must have only one column", 0);
    EXPECT_STATUS(this->engine.rowFilter(image, RawImage<T>(Size{0, 1}, T(0))), "Incorrect parameter",
                  "padImage: Destination image is too small to hold source image", 0);
    EXPECT_STATUS(this->engine.columnFilter(image, RawImage<T>(Size{1, 0}, T(0))), "Incorrect parameter",
                  "padImage: Destination image is too small to hold source image", 0);
    EXPECT_STATUS(this->engine.gaussianFilter(image, RawImage<T>(Size{0, 3}, T(0))), "Size overflow",
                  "Size cannot be negative", 0);
    // The kernel is valid here, so the empty source image alone causes the error.
    EXPECT_STATUS(this->engine.rowFilter(RawImage<T>(), RawImage<T>(Size{3, 1}, T(1))), "Incorrect parameter",
                  "padImage: Source image cannot be empty", 0);
}

TYPED_TEST(FilterEngineTest, LowpassFilterSumsTheWindow)
{
    using T = TypeParam;
    RawImage<T> constant(Size{5, 5}, T(2));
    RawImage<T> box = this->engine.lowpassFilter(constant, {3, 3});
    // The window is summed, not averaged: nine pixels of value 2 give 18 in the middle, four give
    // 8 at a corner and six give 12 on an edge. These small integers are exact in both types, so
    // equality is fair.
    EXPECT_EQ(double(*box.pixel({2, 2})), 18.0);
    EXPECT_EQ(double(*box.pixel({0, 0})), 8.0);
    EXPECT_EQ(double(*box.pixel({2, 0})), 12.0);
    // A window as large as the image is still accepted, although the error text below says
    // smaller.
    EXPECT_NO_THROW(this->engine.lowpassFilter(constant, {5, 5}));
    EXPECT_STATUS(this->engine.lowpassFilter(constant, {6, 6}), "Invalid parameters",
                  "lowpassFilter: kernel must be smaller than image", 0);

    RawImage<T> image = imageOf<T>({3, 2}, {1, 2, 3, 4, 5, 6});
    // An even window reaches back, not forward: the width 2 sums are 1, 1 + 2 = 3 and 2 + 3 = 5.
    // That matches the (k - 1) / 2 anchor, not the k / 2 of rowFilter.
    expectNear(this->engine.lowpassFilter(image, {2, 1}), {1, 3, 5, 4, 9, 11});
    expectNear(this->engine.lowpassFilter(image, {1, 2}), {1, 2, 3, 5, 7, 9});
}

TYPED_TEST(FilterEngineTest, GaussianKernelAndBlur)
{
    using T = TypeParam;
    RawImage<T> kernel = IPPFilterEngine<T>::makeGaussianKernel(3, T(1));
    // The nine weights are normalised to sum to 1. Before that the centre weighs 1, the four sides
    // exp(-1/2) and the four corners exp(-1), so the centre ends at about 1 / 4.898 = 0.2042.
    const double centre = 1.0 / (1.0 + 4.0 * std::exp(-0.5) + 4.0 * std::exp(-1.0));
    EXPECT_NEAR(double(*kernel.pixel({1, 1})), centre, Tolerance<T>::value);
    EXPECT_NEAR(centre, 0.2042, 1e-4);
    // The sign of sigma has no effect, so a negative value is a valid argument and must give
    // bit-identical weights.
    RawImage<T> negative = IPPFilterEngine<T>::makeGaussianKernel(3, T(-1));
    for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(kernel.data()[i], negative.data()[i]);

    RawImage<T> image = randomImage<T>({9, 6}, 2);
    RawImage<T> reference = IPPFilterEngine<T>::makeGaussianKernel(5, T(1.5));
    expectNear(this->engine.gaussianBlur(image, 5, T(1.5)), naiveFilter(image, reference, 2, 2));

    // This copy shares its buffer with image, and the shared variant writes into that buffer.
    // Callers therefore see the blur in each image that shares the samples, not just in the
    // result.
    RawImage<T> shared = image;
    RawImage<T> blurred = this->engine.gaussianBlurShared(shared, 5, T(1.5));
    EXPECT_EQ(blurred.data(), image.data());
    // image no longer holds its input, so the reference is computed from a fresh image with the
    // same size and seed.
    expectNear(image, naiveFilter(randomImage<T>({9, 6}, 2), reference, 2, 2));
}

TYPED_TEST(FilterEngineTest, GaussianArgumentErrors)
{
    using T = TypeParam;
    RawImage<T> image = randomImage<T>({5, 5}, 4);
    // The number in the status is the rejected kernelSize. Size 4 fails for being even, 1 for
    // being too small, and 2 on both counts.
    EXPECT_STATUS(this->engine.gaussianBlur(image, 4, T(1)), "kernelSize must be odd and greater than or equal to 3.",
                  "", 4);
    EXPECT_STATUS(this->engine.gaussianBlur(image, 1, T(1)), "kernelSize must be odd and greater than or equal to 3.",
                  "", 1);
    EXPECT_STATUS(this->engine.gaussianBlurShared(image, 2, T(1)),
                  "kernelSize must be odd and greater than or equal to 3.", "", 2);
}

// Sigma 0 gave 0 / 0 weights and turned the image into NaN.
TYPED_TEST(FilterEngineTest, GaussianSigmaZeroIsRejected)
{
    using T = TypeParam;
    RawImage<T> image = randomImage<T>({5, 5}, 4);
    EXPECT_STATUS(this->engine.gaussianBlur(image, 3, T(0)), "Invalid parameters",
                  "gaussianBlur: sigma must be finite and non-zero", 0);
    EXPECT_STATUS(this->engine.gaussianBlurShared(image, 3, T(0)), "Invalid parameters",
                  "gaussianBlurShared: sigma must be finite and non-zero", 0);
    // NaN needs a check of its own kind, since a comparison with zero alone would let it through.
    EXPECT_STATUS(this->engine.gaussianBlur(image, 3, T(NAN)), "Invalid parameters",
                  "gaussianBlur: sigma must be finite and non-zero", 0);
}

TYPED_TEST(FilterEngineTest, DerivativeOfHorizontalRamp)
{
    using T = TypeParam;
    RawImage<T> ramp(Size{12, 10});
    for (std::size_t y = 0; y < 10; ++y) {
        for (std::size_t x = 0; x < 12; ++x) *ramp.pixel({x, y}) = T(x);
    }
    // Sum of the five smoothing weights applied across the derivative direction, almost exactly 1.
    const double p = 0.037659 + 0.249153 + 0.426375 + 0.249153 + 0.037659;
    // On a ramp of slope 1, the taps two pixels away contribute 2 * 2 * 0.109604 and those one
    // pixel away 2 * 1 * 0.276691. Together they give 0.9918, and the filter's sign convention
    // makes a rising ramp negative.
    const double expected = -(4 * 0.109604 + 2 * 0.276691) * p;
    RawImage<T> dx = this->engine.derivativeFilter(ramp, 0);
    RawImage<T> dy = this->engine.derivativeFilter(ramp, 3);
    // The five-tap kernels reach two pixels each way, so the outer two rows and columns depend on
    // values beyond the image and are skipped.
    for (std::size_t y = 2; y < 8; ++y) {
        for (std::size_t x = 2; x < 10; ++x) {
            EXPECT_NEAR(double(*dx.pixel({x, y})), expected, 1e-5);
            EXPECT_NEAR(double(*dy.pixel({x, y})), 0.0, 1e-5);
        }
    }
    EXPECT_NEAR(expected, -0.9918, 1e-4);
}

TYPED_TEST(FilterEngineTest, ReplicateBorder)
{
    using T = TypeParam;
    RawImage<T> image = imageOf<T>({4, 3}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    RawImage<T> result = this->engine.replicateBorderInplace(image);
    EXPECT_EQ(result.data(), image.data());
    // Border pixels take the value of the nearest interior pixel. The interior is just 6 and 7, so
    // the left half becomes 6 and the right half 7, corners included.
    expectNear(image, {6, 6, 7, 7, 6, 6, 7, 7, 6, 6, 7, 7});
    // A width of 2 leaves no interior column to copy from, however tall the image is.
    RawImage<T> small(Size{2, 5}, T(1));
    EXPECT_STATUS(this->engine.replicateBorderInplace(small), "replicateBorderInplace",
                  "Image should be larger then 2x2", 0);
}

TYPED_TEST(FilterEngineTest, EdgeMask)
{
    using T = TypeParam;
    // edgeMask has no size message of its own: the error from the border replication reaches the
    // caller as it is.
    EXPECT_STATUS(this->engine.edgeMask(RawImage<T>(Size{2, 2}, T(1)), T(0)), "replicateBorderInplace",
                  "Image should be larger then 2x2", 0);

    // Even with threshold 0 a flat image gives an empty mask. The border pixels are checked too,
    // so the drop to zero outside the image must not show up as an edge.
    RawImage<T> constant(Size{6, 5}, T(3));
    RawImage<T> flat = this->engine.edgeMask(constant, T(0));
    for (std::size_t i = 0; i < 30; ++i) EXPECT_EQ(double(flat.data()[i]), 0.0);

    // A vertical step of height 8 between columns 4 and 5.
    RawImage<T> step(Size{10, 7});
    for (std::size_t y = 0; y < 7; ++y) {
        for (std::size_t x = 0; x < 10; ++x) *step.pixel({x, y}) = x < 5 ? T(0) : T(8);
    }
    // Both columns next to the step are marked, over the full height. The top and bottom rows must
    // agree with the interior.
    RawImage<T> mask = this->engine.edgeMask(step, T(0.5));
    for (std::size_t y = 0; y < 7; ++y) {
        for (std::size_t x = 0; x < 10; ++x)
            EXPECT_EQ(double(*mask.pixel({x, y})), (x == 4 || x == 5) ? 1.0 : 0.0) << x << "," << y;
    }
}

// Naive bilateral filter over the clipped window.
template <typename T>
std::vector<double> naiveBilateral(const RawImage<T>& image, int r, double ss, double sr)
{
    // Signed sizes are needed because y - r and x - r below can be negative before they are
    // clamped.
    const std::ptrdiff_t w = image.width(), h = image.height();
    std::vector<double> out(w * h);
    for (std::ptrdiff_t y = 0; y < h; ++y) {
        for (std::ptrdiff_t x = 0; x < w; ++x) {
            double a = at(image, x, y), sw = 0, swv = 0;
            // The window is cut off at the image border, so outside pixels add neither value nor
            // weight. Reading them as zeros would darken the edges.
            for (std::ptrdiff_t j = std::max<std::ptrdiff_t>(0, y - r); j <= std::min<std::ptrdiff_t>(h - 1, y + r);
                 ++j) {
                for (std::ptrdiff_t i = std::max<std::ptrdiff_t>(0, x - r); i <= std::min<std::ptrdiff_t>(w - 1, x + r);
                     ++i) {
                    double f = at(image, i, j);
                    // Product of a range weight, from the difference in value, and a spatial
                    // weight, from the distance. Both sigmas enter squared, so their signs do not
                    // matter.
                    double weight = std::exp(-(f - a) * (f - a) / (2 * sr * sr)) *
                                    std::exp(-double((i - x) * (i - x) + (j - y) * (j - y)) / (2 * ss * ss));
                    sw += weight;
                    swv += f * weight;
                }
            }
            // The centre pixel contributes exp(0) * exp(0) = 1, so sw is at least 1 for finite
            // input and the quotient is defined.
            out[y * w + x] = swv / sw;
        }
    }
    return out;
}

TYPED_TEST(FilterEngineTest, BilateralMatchesReference)
{
    using T = TypeParam;
    for (Size size : {Size{9, 7}, Size{1, 5}, Size{5, 1}, Size{1, 1}}) {
        for (int r : {0, 1, 3}) {
            SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << " r=" << r);
            RawImage<T> image = randomImage<T>(size, 9);
            // The engine gets a negative range sigma and the reference its absolute value, which
            // holds the engine to ignoring the sign.
            expectNear(this->engine.bilateralFilter(image, r, T(1.5), T(-0.7)), naiveBilateral(image, r, 1.5, 0.7),
                       10.0);
        }
    }
    // Rows long enough for the vectorised inner columns, and range sigmas
    // whose weights span from 1 down past the smallest float.
    for (const double rangeSigma : {0.7, 3.0, 0.05}) {
        SCOPED_TRACE(testing::Message() << "40x6 r=2 range sigma " << rangeSigma);
        // With range sigma 0.05 a difference of 1 gives exp(-1 / 0.005) = exp(-200), far below
        // what a float can hold, so such weights must vanish without harming the sum.
        RawImage<T> wide = randomImage<T>({40, 6}, 9);
        expectNear(this->engine.bilateralFilter(wide, 2, T(2), T(rangeSigma)), naiveBilateral(wide, 2, 2, rangeSigma),
                   10.0);
    }
    // With radius 0 the window is the pixel itself with weight 1, so the output must equal the
    // input exactly.
    RawImage<T> image = randomImage<T>({6, 4}, 8);
    RawImage<T> copy = this->engine.bilateralFilter(image, 0, T(1), T(1));
    for (std::size_t i = 0; i < 24; ++i) EXPECT_EQ(copy.data()[i], image.data()[i]);
}

// The bilateral filter's range weights: a uniform error would cancel in its
// quotient, so the function is held to std::exp directly.
TEST(ExpOfNonPositive, MatchesStdExpWithinTwoUlp)
{
    // Read as integers, neighbouring floats of the same sign differ by 1, so the difference of the
    // bit patterns counts the representable steps between them. The subtraction is done in 64 bits
    // so that it cannot overflow.
    auto ulpsApart = [](float a, float b) {
        std::int32_t ia, ib;
        std::memcpy(&ia, &a, 4);
        std::memcpy(&ib, &b, 4);
        return std::abs(static_cast<std::int64_t>(ia) - ib);
    };
    std::int64_t worst = 0;
    // About 119,000 points. The repeated addition rounds, so the sweep may not land on 0 or other
    // chosen values, which are tested on their own below.
    for (float x = -87.3f; x <= 0.0f; x += 0.000731f)
        worst = std::max(worst, ulpsApart(expOfNonPositive(x), std::exp(x)));
    for (float x : {-0.0f, -1e-30f, -0.34657359f, -0.69314718f, -1.0f, -20.0f, -87.33f})
        worst = std::max(worst, ulpsApart(expOfNonPositive(x), std::exp(x)));
    EXPECT_LE(worst, 2);
    // Two steps of error are not enough here: a pixel of equal value must get a weight of exactly
    // 1.
    EXPECT_EQ(expOfNonPositive(0.0f), 1.0f);
    // Below the smallest normal result: 0, where std::exp gives denormals or 0.
    for (float x : {-87.34f, -100.0f, -1e30f, -std::numeric_limits<float>::infinity()})
        EXPECT_EQ(expOfNonPositive(x), 0.0f) << x;
    // NaN must pass through instead of being taken for a very negative input and turned into 0.
    EXPECT_TRUE(std::isnan(expOfNonPositive(std::numeric_limits<float>::quiet_NaN())));
}

TYPED_TEST(FilterEngineTest, BilateralCornerAveragesOnlyTheInsidePixels)
{
    using T = TypeParam;
    RawImage<T> image(Size{3, 3}, T(0));
    *image.pixel({1, 1}) = T(1);
    // A range sigma of 1e4 makes the range weights practically 1, so only distance counts. The
    // corner sees itself, two sides at exp(-1/2) and the bright centre at exp(-1), giving 0.3679 /
    // 2.5809 = 0.1425. Counting the five outside positions as zeros would lower this to about
    // 0.075.
    RawImage<T> result = this->engine.bilateralFilter(image, 1, T(1), T(1e4));
    const double e = std::exp(-1.0);
    EXPECT_NEAR(double(*result.pixel({0, 0})), e / (1 + 2 * std::exp(-0.5) + e), 1e-6);
    EXPECT_NEAR(e / (1 + 2 * std::exp(-0.5) + e), 0.1425, 1e-4);
}

// A negative radius sized the table negatively; zero sigmas gave 0 / 0.
TYPED_TEST(FilterEngineTest, BilateralArgumentErrors)
{
    using T = TypeParam;
    RawImage<T> image = randomImage<T>({4, 4}, 1);
    // Each call spoils one argument and keeps the others valid, so the message can only come from
    // the check being tested.
    EXPECT_STATUS(this->engine.bilateralFilter(image, -1, T(1), T(1)), "Invalid parameters",
                  "bilateralFilter: radius must not be negative", 0);
    EXPECT_STATUS(this->engine.bilateralFilter(image, 2, T(0), T(1)), "Invalid parameters",
                  "bilateralFilter: spatialSigma must be non-zero", 0);
    EXPECT_STATUS(this->engine.bilateralFilter(image, 2, T(1), T(0)), "Invalid parameters",
                  "bilateralFilter: rangeSigma must be non-zero", 0);
}

}  // namespace
