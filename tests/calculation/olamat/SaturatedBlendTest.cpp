/*
 * Checks blendSaturatedRegions of OverlapAddMatrix in float and double. A test builds an operator
 * and a noisy image with a bright square, runs the blend, and compares the result with a naive
 * reference, with the input, or with the operator's own blur from mtimes. The rule under test:
 * samples at or above 1 form a mask, the mask is spread by the kernel's peak-normalised
 * autocorrelation, and the spread, capped at 1, weighs the blur against the input. The remaining
 * tests cover all-zero kernels and refused arguments.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "calculation/olamat/OverlapAddMatrix.h"
#include "support/CpuEngineSet.h"
#include "support/StatusMatchers.h"
#include "support/TestImages.h"

namespace {
using Size = GeneralSize<std::size_t>;

template <typename T>
class SaturatedBlendTest : public ::testing::Test {
protected:
    // Operators and windows are built with a pointer to this set's delegate, so the set has to
    // outlive them; as a fixture member it outlasts the locals of a test body.
    CpuEngineSet<T> set;
    static double tolerance() { return sizeof(T) == sizeof(float) ? 2e-5 : 1e-10; }

    // A single kernel is repeated over the grid, while a longer list is handed over together with
    // the grid, one kernel per window. The default shape 1 is the one the blend accepts; shape 0
    // is built here only to see it refused.
    OverlapAddMatrix<T> makeOperator(const std::vector<RawImage<T>>& kernels, const Size& image, const Size& grid,
                                     int shape = 1, RawImage<T> weights = {}, bool useWeights = false)
    {
        const Windows<T> windows(&set.delegate, image, grid, 1, 0.5);
        // One kernel serves every window.
        const ImageGrid<T> psfs =
            kernels.size() == 1 ? ImageGrid<T>(kernels.front(), grid) : ImageGrid<T>(kernels, grid);
        return OverlapAddMatrix<T>(&set.delegate, psfs, shape, 1, windows, nullptr, weights, useWeights);
    }

    // y with a bright block at [x0, x0 + n) x [y0, y0 + n) set to `bright`.
    static RawImage<T> scene(const Size& size, std::size_t x0, std::size_t y0, std::size_t n, double bright)
    {
        // The fixed seed gives the same background on each call, so two scenes of one size differ
        // only in their block. That background has to stay below 1, or samples outside the block
        // would enter the mask too.
        std::mt19937 random(9);
        RawImage<T> y = randomImage<T>(size, random, 0.1, 0.8);
        for (std::size_t r = y0; r < y0 + n && r < size.height; ++r)
            for (std::size_t c = x0; c < x0 + n && c < size.width; ++c)
                y.data()[r * size.width + c] = static_cast<T>(bright);
        return y;
    }
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(SaturatedBlendTest, Precisions);

// One window covering the image (weight 1 everywhere): the blend against a
// naive blur and a naive spread of the mask by the peak-normalised
// autocorrelation of an asymmetric 3 x 3 kernel.
TYPED_TEST(SaturatedBlendTest, MatchesANaiveBlend)
{
    using T = TypeParam;
    const Size size(24, 20);
    const std::vector<double> k{0.05, 0.1, 0.0, 0.3, 0.2, 0.05, 0.0, 0.25, 0.05};
    const RawImage<T> y = this->scene(size, 10, 8, 3, 1.2);
    auto op = this->makeOperator({imageOf<T>({3, 3}, k)}, size, {1, 1});
    const std::vector<double> z = valuesOf(op.blendSaturatedRegions(y));

    const std::vector<double> v = valuesOf(y);
    // Samples outside the image count as zero, for the blur as well as for the mask.
    auto at = [&](const std::vector<double>& img, long x, long r) {
        return x < 0 || r < 0 || x >= 24 || r >= 20 ? 0.0 : img[static_cast<std::size_t>(r * 24 + x)];
    };
    // Autocorrelation with zero lag at (2, 2), divided by its peak.
    std::vector<double> ac(25, 0.0);
    double peak = 0;
    for (long ty = 0; ty < 5; ++ty)
        for (long tx = 0; tx < 5; ++tx) {
            // Sums the products of the kernel with itself shifted by (tx - 2, ty - 2), skipping
            // pairs that leave the 3 x 3 support. Zero lag gives the sum of squares, 0.21, which
            // is the peak; the corner lag (0, 0) has one pair, 0.05 * 0.05 = 0.0025.
            double s = 0;
            for (long py = 0; py < 3; ++py)
                for (long px = 0; px < 3; ++px) {
                    const long qx = px + tx - 2, qy = py + ty - 2;
                    if (qx >= 0 && qy >= 0 && qx < 3 && qy < 3) s += k[py * 3 + px] * k[qy * 3 + qx];
                }
            ac[ty * 5 + tx] = s;
            peak = std::max(peak, std::fabs(s));
        }
    std::vector<double> mask(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) mask[i] = v[i] >= 1.0 ? 1.0 : 0.0;
    for (long r = 0; r < 20; ++r)
        for (long x = 0; x < 24; ++x) {
            double blur = 0, w = 0;
            // The kernel is centred on (1, 1) and applied as a convolution. Since it is
            // asymmetric, a flipped or shifted kernel would change the result.
            for (long j = 0; j < 3; ++j)
                for (long i = 0; i < 3; ++i) blur += k[j * 3 + i] * at(v, x - (i - 1), r - (j - 1));
            for (long j = 0; j < 5; ++j)
                for (long i = 0; i < 5; ++i) w += ac[j * 5 + i] / peak * at(mask, x - (i - 2), r - (j - 2));
            // Overlapping spreads add up beyond 1. At the block's centre (11, 9) zero lag alone
            // gives 1 and the neighbours add more; without the cap the factor 1 - w would turn
            // negative there.
            w = std::min(w, 1.0);
            const double expected = std::max(0.0, (1 - w) * at(v, x, r) + w * blur);
            ASSERT_NEAR(z[static_cast<std::size_t>(r * 24 + x)], expected, this->tolerance()) << x << "," << r;
        }
}

TYPED_TEST(SaturatedBlendTest, OnlySamplesAtOrAboveOneCount)
{
    using T = TypeParam;
    const Size size(32, 32);
    auto op = this->makeOperator({imageOf<T>({3, 3}, {0, 0.2, 0, 0.2, 0.2, 0.2, 0, 0.2, 0})}, size, {2, 2});
    const RawImage<T> below = this->scene(size, 10, 10, 5, 0.9999);
    // With an empty mask the output has to equal the input exactly, so no tolerance is used.
    EXPECT_EQ(valuesOf(op.blendSaturatedRegions(below)), valuesOf(below));

    // A 1 x 1 PSF: z is y below 1 and A y (= c y) at or above it.
    auto single = this->makeOperator({imageOf<T>({1, 1}, {0.5})}, size, {2, 2});
    // The block sits exactly on the threshold, which is inclusive: 1.0 becomes 0.5. A 1 x 1 kernel
    // has a single lag, so the mask does not reach neighbouring samples and they keep their value.
    const RawImage<T> y = this->scene(size, 10, 10, 5, 1.0);
    const std::vector<double> z = valuesOf(single.blendSaturatedRegions(y));
    const std::vector<double> v = valuesOf(y);
    for (std::size_t i = 0; i < v.size(); ++i)
        ASSERT_NEAR(z[i], v[i] >= 1.0 ? 0.5 * v[i] : v[i], this->tolerance()) << i;
}

TYPED_TEST(SaturatedBlendTest, InsideALargeSaturatedAreaTheBlurTakesOver)
{
    using T = TypeParam;
    const Size size(40, 40);
    std::vector<double> box(25, 0.04);
    auto op = this->makeOperator({imageOf<T>({5, 5}, box)}, size, {1, 1});
    const RawImage<T> y = this->scene(size, 8, 8, 24, 1.5);
    const std::vector<double> z = valuesOf(op.blendSaturatedRegions(y));
    const std::vector<double> blurred = valuesOf(op.mtimes(y));
    // The block spans 8 to 31 and the 5 x 5 kernel's autocorrelation reaches 4 samples each way,
    // so at 12 to 27 the whole spread lies inside it. The weight there sums to 1 / 0.04 = 25, is
    // capped at 1, and leaves only the blur.
    for (std::size_t r = 12; r < 28; ++r)
        for (std::size_t c = 12; c < 28; ++c) ASSERT_NEAR(z[r * 40 + c], blurred[r * 40 + c], this->tolerance());
}

// A window whose kernel is all zero has no peak: it used to divide by 0 and
// turn the whole image NaN through the spread of the mask.
TYPED_TEST(SaturatedBlendTest, AllZeroKernelGivesAllZeroAutocorrelation)
{
    using T = TypeParam;
    const Size size(32, 24);
    const RawImage<T> k = imageOf<T>({3, 3}, {0, 0.2, 0, 0.2, 0.2, 0.2, 0, 0.2, 0});
    const RawImage<T> zero(Size(3, 3), T(0));
    const RawImage<T> y = this->scene(size, 4, 4, 6, 1.3);
    for (bool useWeights : {false, true}) {
        // With weights on, the zero weight of window 1 takes the other road
        // to an all-zero kernel.
        auto op =
            this->makeOperator({k, useWeights ? k : zero}, size, {2, 1}, 1, imageOf<T>({2, 1}, {1.0, 0.0}), useWeights);
        const std::vector<double> z = valuesOf(op.blendSaturatedRegions(y));
        for (std::size_t i = 0; i < z.size(); ++i) {
            ASSERT_TRUE(std::isfinite(z[i])) << i;
            ASSERT_GE(z[i], 0.0) << i;
        }
    }
}

TYPED_TEST(SaturatedBlendTest, RefusesOtherShapesAndSizes)
{
    using T = TypeParam;
    const RawImage<T> k(Size(3, 3), T(1.0 / 9));
    // The image has the right size here, so the shape alone causes the refusal. The second case
    // uses the accepted shape and a width of 18 instead of 20.
    auto valid = this->makeOperator({k}, {20, 20}, {1, 1}, 0);
    EXPECT_STATUS(valid.blendSaturatedRegions(RawImage<T>(Size(20, 20), T(0.5))), "Incorrect parameters",
                  "blendSaturatedRegions: specified shape is not supported", 0);
    auto same = this->makeOperator({k}, {20, 20}, {1, 1});
    EXPECT_STATUS(same.blendSaturatedRegions(RawImage<T>(Size(18, 20), T(0.5))), "Incorrect parameters",
                  "blendSaturatedRegions: image must have the operator's image size", 0);
}
}  // namespace
