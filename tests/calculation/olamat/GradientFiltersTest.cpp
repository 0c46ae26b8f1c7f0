/*
 * Runs the gradient filters on the CPU engines in both precisions and compares them with
 * independent arithmetic. The spectra of the two difference filters and of the prior are held
 * against a formula written out here, and the deconvolutions' per-axis closed form is then held
 * against those same spectra. The spatial side is pinned by one impulse with exact values and by
 * the identity <D u, w> = <u, D^T w> on random images.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "calculation/olamat/DeconvolutionSupport.h"
#include "calculation/olamat/GradientFilters.h"
#include "support/CpuEngineSet.h"

namespace {
using Size = GeneralSize<std::size_t>;

template <typename T>
struct GradientFiltersTest : ::testing::Test {
    CpuEngineSet<T> engines;
    // Takes the address of the delegate inside the member above, so engines has to stay declared
    // first: members are built in declaration order.
    GradientFilters<T> filters{&engines.delegate};
    // GoogleTest builds a new fixture for each test, so the fixed seed gives a test the same
    // images whichever tests ran before it.
    std::mt19937 random{3};
    static constexpr double tolerance = std::is_same_v<T, float> ? 1e-5 : 1e-12;

    RawImage<T> randomImage(const Size& size)
    {
        std::uniform_real_distribution<double> d(-1, 1);
        RawImage<T> image(size);
        for (std::size_t k = 0; k < size.area(); ++k) image.data()[k] = T(d(random));
        return image;
    }
    static double at(const RawImage<T>& image, std::size_t x, std::size_t y)
    {
        return double(image.data()[y * image.width() + x]);
    }
};

using Types = ::testing::Types<float, double>;
TYPED_TEST_SUITE(GradientFiltersTest, Types);

TYPED_TEST(GradientFiltersTest, SpectraOfTheTwoTapDifferences)
{
    using T = TypeParam;
    // With c = 1/sqrt(2) the squared magnitude of one filter's spectrum is c^2 (2 - 2 cos a) = 1 -
    // cos a, so the prior checked below is the sum of two such terms. At width 8 and kx = 4, a =
    // pi: the filter gives 2c = 1.414, whose square is 2 = 1 - cos(pi).
    const double pi = std::acos(-1.0), c = 0.707106781186548;
    for (const Size& n : {Size{8, 6}, Size{5, 7}, Size{2, 3}}) {
        const RawImage<Complex<T>> dx = this->filters.derivativeKernelSpectrum(n, 0).image();
        const RawImage<Complex<T>> dy = this->filters.derivativeKernelSpectrum(n, 1).image();
        const RawImage<Complex<T>> prior = this->filters.gradientPriorSpectrum(n).image();
        // The spectrum of a real image is conjugate symmetric along a row, so n.width / 2 + 1
        // columns suffice: 5 for width 8, 3 for width 5.
        const Size half{n.width / 2 + 1, n.height};
        ASSERT_EQ(prior.size(), half);
        for (std::size_t ky = 0; ky < half.height; ++ky)
            for (std::size_t kx = 0; kx < half.width; ++kx) {
                const std::size_t k = ky * half.width + kx;
                // F(d)(k) = c (1 - exp(-2 pi i k / n)) along the filter's axis.
                const double ax = 2 * pi * double(kx) / double(n.width), ay = 2 * pi * double(ky) / double(n.height);
                EXPECT_NEAR(dx.data()[k].re, c * (1 - std::cos(ax)), this->tolerance);
                EXPECT_NEAR(dx.data()[k].im, c * std::sin(ax), this->tolerance);
                EXPECT_NEAR(dy.data()[k].re, c * (1 - std::cos(ay)), this->tolerance);
                EXPECT_NEAR(dy.data()[k].im, c * std::sin(ay), this->tolerance);
                EXPECT_NEAR(prior.data()[k].re, (1 - std::cos(ax)) + (1 - std::cos(ay)), 10 * this->tolerance);
                EXPECT_EQ(prior.data()[k].im, T(0));
            }
        EXPECT_EQ(prior.data()[0].re, T(0)) << "no penalty on the mean";
    }
}

// The deconvolutions' per-axis closed form must agree with the transformed
// filters they replace, element by element over the half spectrum.
TYPED_TEST(GradientFiltersTest, ClosedFormSpectraMatchTheTransformedFilters)
{
    using T = TypeParam;
    for (const Size& n : {Size{8, 6}, Size{5, 7}, Size{2, 3}, Size{33, 20}}) {
        const RawImage<Complex<T>> dx = this->filters.derivativeKernelSpectrum(n, 0).image();
        const RawImage<Complex<T>> dy = this->filters.derivativeKernelSpectrum(n, 1).image();
        const RawImage<Complex<T>> prior = this->filters.gradientPriorSpectrum(n).image();
        // Holds one entry per column and one per row instead of a full image, so the loop below
        // pairs x[u] and y[v] with element v * columns + u.
        const deconvolution_support::DifferenceSpectra<T> closed(n, double(gradientTap<T>));
        const std::size_t columns = n.width / 2 + 1;
        ASSERT_EQ(closed.x.size(), columns);
        ASSERT_EQ(closed.y.size(), n.height);
        for (std::size_t v = 0; v < n.height; ++v)
            for (std::size_t u = 0; u < columns; ++u) {
                const std::size_t k = v * columns + u;
                EXPECT_NEAR(closed.x[u].re, dx.data()[k].re, this->tolerance) << n.width << " " << u;
                EXPECT_NEAR(closed.x[u].im, dx.data()[k].im, this->tolerance) << n.width << " " << u;
                EXPECT_NEAR(closed.y[v].re, dy.data()[k].re, this->tolerance) << n.height << " " << v;
                EXPECT_NEAR(closed.y[v].im, dy.data()[k].im, this->tolerance) << n.height << " " << v;
                EXPECT_NEAR(closed.xx[u] + closed.yy[v], prior.data()[k].re, 10 * this->tolerance);
            }
    }
}

TYPED_TEST(GradientFiltersTest, AdjointOfAnImpulse)
{
    using T = TypeParam;
    RawImage<T> wx(Size{4, 3}, T(0));
    const RawImage<T> wy(Size{4, 3}, T(0));
    // The first derivative at pixel 0 is c (u[1] - u[0]), so its transpose spreads a weight of one
    // there as -c to pixel 0 and +c to pixel 1. Factors of one and zero round nothing, hence the
    // exact comparison.
    wx.data()[0] = T(1);
    const RawImage<T> r = this->filters.gradientAdjoint(wx, wy);
    for (std::size_t k = 0; k < 12; ++k) {
        const T expected = k == 0 ? -gradientTap<T> : k == 1 ? gradientTap<T> : T(0);
        EXPECT_EQ(r.data()[k], expected) << k;
    }
}

TYPED_TEST(GradientFiltersTest, AdjointIsTheTransposeOfTheDerivatives)
{
    using T = TypeParam;
    // In the sizes with a single column or row, the neighbour along that axis is outside the image
    // and counts as zero, so the derivative there is -c u.
    for (const Size& size : {Size{7, 5}, Size{1, 1}, Size{1, 4}, Size{6, 1}}) {
        const RawImage<T> u = this->randomImage(size), wx = this->randomImage(size), wy = this->randomImage(size);
        const RawImage<T> d0 = this->filters.directionalDerivative(u, 0);
        const RawImage<T> d1 = this->filters.directionalDerivative(u, 1);
        const RawImage<T> r = this->filters.gradientAdjoint(wx, wy);
        double left = 0, right = 0;
        for (std::size_t y = 0; y < size.height; ++y)
            for (std::size_t x = 0; x < size.width; ++x) {
                // The derivatives themselves, against their definition.
                const double next0 = x + 1 < size.width ? this->at(u, x + 1, y) : 0.0;
                const double next1 = y + 1 < size.height ? this->at(u, x, y + 1) : 0.0;
                EXPECT_NEAR(this->at(d0, x, y), 0.707106781186548 * (next0 - this->at(u, x, y)), this->tolerance);
                EXPECT_NEAR(this->at(d1, x, y), 0.707106781186548 * (next1 - this->at(u, x, y)), this->tolerance);
                left += this->at(d0, x, y) * this->at(wx, x, y) + this->at(d1, x, y) * this->at(wy, x, y);
                right += this->at(u, x, y) * this->at(r, x, y);
            }
        // The sums grow with the image, so the allowance scales with their size; the added one
        // keeps it usable when they nearly cancel.
        EXPECT_NEAR(left, right, 10 * this->tolerance * (1 + std::fabs(left))) << size.width << "x" << size.height;
    }
}
}  // namespace
