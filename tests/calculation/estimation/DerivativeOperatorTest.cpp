/*
 * Compares directional derivatives of random images with plain loops, in float and double. Codes 0
 * and 1 are checked against a difference written out per pixel, codes 2, 3 and 5 against two
 * one-dimensional passes of a naive convolution. Both references take pixels beyond the border as
 * zero, so border pixels are checked as strictly as inner ones.
 */
#include "calculation/estimation/DerivativeOperator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "support/CpuEngineSet.h"
#include "support/TestImages.h"

namespace {
using Size = GeneralSize<std::size_t>;

template <typename T>
class DerivativeOperatorTest : public ::testing::Test {
protected:
    // Must stay declared before op, which is built with a pointer into it.
    CpuEngineSet<T> set;
    DerivativeOperator<T> op{&set.delegate};
    static double tolerance() { return sizeof(T) == sizeof(float) ? 1e-5 : 1e-12; }
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(DerivativeOperatorTest, Precisions);

// out(x) = sum_i k[i] in(x + k/2 - i), zero beyond the border: the filters'
// convolution with anchor floor(k / 2).
std::vector<double> filterNaive(const std::vector<double>& in, std::size_t w, std::size_t h,
                                const std::vector<double>& k, bool alongRows)
{
    std::vector<double> out(w * h, 0.0);
    // Two taps give a = 1, so k[0] weighs the next pixel and k[1] the current one. Five taps give
    // a = 2 and reach from x + 2 down to x - 2.
    const long a = static_cast<long>(k.size() / 2);
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
            double s = 0;
            for (std::size_t i = 0; i < k.size(); ++i) {
                long xx = static_cast<long>(x), yy = static_cast<long>(y);
                (alongRows ? xx : yy) += a - static_cast<long>(i);
                if (xx < 0 || yy < 0 || xx >= static_cast<long>(w) || yy >= static_cast<long>(h)) continue;
                s += k[i] * in[static_cast<std::size_t>(yy) * w + static_cast<std::size_t>(xx)];
            }
            out[y * w + x] = s;
        }
    return out;
}

TYPED_TEST(DerivativeOperatorTest, TwoTapDifferencesLookForward)
{
    using T = TypeParam;
    const double c = 0.707106781186548;
    std::mt19937 random(3);
    // Sizes of one pixel across make every pixel a border pixel in that direction.
    for (Size size : {Size(1, 1), Size(2, 2), Size(7, 5), Size(1, 6), Size(6, 1)}) {
        const RawImage<T> u = randomImage<T>(size, random);
        const std::vector<double> v = valuesOf(u);
        const std::vector<double> dx = valuesOf(this->op.directionalDerivative(u, 0));
        const std::vector<double> dy = valuesOf(this->op.directionalDerivative(u, 1));
        for (std::size_t y = 0; y < size.height; ++y)
            for (std::size_t x = 0; x < size.width; ++x) {
                const double here = v[y * size.width + x];
                // In the last column the neighbour is 0, so the expected value is -c times the
                // pixel.
                const double right = x + 1 < size.width ? v[y * size.width + x + 1] : 0.0;
                const double below = y + 1 < size.height ? v[(y + 1) * size.width + x] : 0.0;
                EXPECT_NEAR(dx[y * size.width + x], c * (right - here), this->tolerance()) << x << "," << y;
                EXPECT_NEAR(dy[y * size.width + x], c * (below - here), this->tolerance()) << x << "," << y;
            }
    }
}

TYPED_TEST(DerivativeOperatorTest, FiveTapPairsByCode)
{
    using T = TypeParam;
    const std::vector<double> p{0.037659, 0.249153, 0.426375, 0.249153, 0.037659};
    // Convolution puts d[0] on pixel x + 2, so a ramp rising by 1 per pixel gives about -0.99
    // inside, opposite in sign to the two-tap difference.
    const std::vector<double> d{-0.109604, -0.276691, 0, 0.276691, 0.109604};
    const Size size(9, 7);
    std::mt19937 random(5);
    const RawImage<T> u = randomImage<T>(size, random);
    const std::vector<double> v = valuesOf(u);
    // d runs along the derivative's direction and p smooths across it.
    const std::vector<double> alongX = filterNaive(filterNaive(v, 9, 7, d, true), 9, 7, p, false);
    const std::vector<double> alongY = filterNaive(filterNaive(v, 9, 7, p, true), 9, 7, d, false);
    struct Case {
        int code;
        const std::vector<double>* expected;
    };
    // Codes 2 and 5 must give the same x derivative.
    for (Case c : {Case{2, &alongX}, Case{5, &alongX}, Case{3, &alongY}}) {
        const std::vector<double> got = valuesOf(this->op.directionalDerivative(u, c.code));
        for (std::size_t i = 0; i < got.size(); ++i)
            ASSERT_NEAR(got[i], (*c.expected)[i], this->tolerance()) << "code " << c.code << " at " << i;
    }
}
}  // namespace
