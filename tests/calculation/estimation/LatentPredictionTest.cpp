/*
 * Checks the CPU prediction step, which picks the strong, coherent gradients of a latent image for
 * a blur kernel estimate, against slow reference loops written out here. The naive helpers
 * recompute box-sum usefulness, orientation bins and per-bin statistics, and the tests then go
 * from tiling and counts through single maps and thresholds to whole predictions. Gradients are
 * binned by direction, each bin offers its k-th largest strength, and the smallest offer becomes
 * the threshold. Later tests feed thresholds back in, change the mask and image sizes, and vary
 * the worker count. Random images use fixed seeds, so the order of the draws within a test
 * determines its data.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "calculation/estimation/CPUPredictionWorkflow.h"
#include "calculation/estimation/NeighbourhoodSum.h"
#include "support/CpuEngineSet.h"
#include "support/StatusMatchers.h"
#include "support/TestImages.h"
#include "support/WorkerCountEngine.h"

namespace {
using Size = GeneralSize<std::size_t>;

// Runs a test body for one pixel type with its own engines and workflow. Since the base class
// depends on T, test bodies must reach these members through this->.
template <typename T>
class PredictionTest : public ::testing::Test {
protected:
    // Must stay declared before prediction: members are built in declaration order and destroyed
    // in reverse, and prediction is given a pointer into this set.
    CpuEngineSet<T> set;
    CPUPredictionWorkflow<T> prediction{&set.delegate, nullptr};
    // Absolute error allowed where sums may round differently: 2e-5 for float, 1e-12 for double.
    // Tests that repeat the very same operations compare exactly instead.
    static double tolerance() { return sizeof(T) == sizeof(float) ? 2e-5 : 1e-12; }

    RawImage<T> cut(const RawImage<T>& image, const Size& size, const Size& offset)
    {
        return set.resize.cutImage(image, size, offset);
    }
    // Reads row by row without a bounds check, so callers must keep x and y inside the image.
    double at(const RawImage<T>& image, std::size_t x, std::size_t y) { return image.data()[y * image.width() + x]; }
    // A tolerance of 0.0 demands equal values. A failed ASSERT leaves only this helper, so the
    // calling test goes on after the failure is recorded.
    void expectSame(const RawImage<T>& a, const RawImage<T>& b, double tolerance)
    {
        ASSERT_EQ(a.size(), b.size());
        const std::vector<double> va = valuesOf(a), vb = valuesOf(b);
        for (std::size_t i = 0; i < va.size(); ++i)
            ASSERT_NEAR(va[i], vb[i], tolerance) << "pixel " << i % a.width() << ", " << i / a.width();
    }
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(PredictionTest, Precisions);

// A vertical step edge and a +-1 checkerboard.
template <typename T>
RawImage<T> patternImage(const Size& size, bool checkerboard)
{
    // For a width of 40 the step has zeros in columns 0 to 19 and ones from 20 on, so a forward
    // difference is nonzero at column 19 inside the image. On the checkerboard, pixels with an odd
    // x + y are 1 and the others -1.
    std::vector<double> v(size.area());
    for (std::size_t y = 0; y < size.height; ++y)
        for (std::size_t x = 0; x < size.width; ++x)
            v[y * size.width + x] = checkerboard ? ((x + y) % 2 ? 1.0 : -1.0) : (x < size.width / 2 ? 0.0 : 1.0);
    return imageOf<T>(size, v);
}

// |box(gx), box(gy)| / (box(|g|) + 0.5) with an odd centred box, zero outside.
std::vector<double> usefulnessNaive(const std::vector<double>& gx, const std::vector<double>& gy, std::size_t w,
                                    std::size_t h, std::size_t p)
{
    // Signed, because the window coordinates go below zero at the border. p = 7 gives r = 3 and a
    // window of 7 pixels; an even p would give a window of p + 1.
    const long r = static_cast<long>(p / 2);
    std::vector<double> out(w * h);
    for (long y = 0; y < static_cast<long>(h); ++y)
        for (long x = 0; x < static_cast<long>(w); ++x) {
            double a = 0, b = 0, m = 0;
            for (long dy = -r; dy <= r; ++dy)
                for (long dx = -r; dx <= r; ++dx) {
                    const long xx = x + dx, yy = y + dy;
                    // Skipping a pixel outside the image equals adding a zero gradient, which
                    // matches a zero-padded box sum.
                    if (xx < 0 || yy < 0 || xx >= static_cast<long>(w) || yy >= static_cast<long>(h)) continue;
                    const std::size_t i = static_cast<std::size_t>(yy) * w + static_cast<std::size_t>(xx);
                    a += gx[i];
                    b += gy[i];
                    // Magnitudes add up whatever their direction, while a and b cancel for
                    // opposing gradients. The ratio therefore nears 1 for aligned gradients and 0
                    // for texture; the 0.5 keeps it defined at 0 in flat areas.
                    m += std::hypot(gx[i], gy[i]);
                }
            out[static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)] = std::hypot(a, b) / (m + 0.5);
        }
    return out;
}

// Bin of a gradient: atan2(dx, dy) in 45-degree steps, rounded half away
// from zero, folded into 0..3.
int binNaive(double dx, double dy)
{
    // dx is the first argument, so the angle is measured from the y axis: (dx, dy) = (1, 0) gives
    // pi / 2, which scales to 2.
    const double v = std::round(std::atan2(dx, dy) * 4.0 / M_PI);
    int bin = static_cast<int>(std::fmod(v, 4.0));
    // fmod keeps the sign of v, so negative angles need the shift. (-1, 1) gives -1 and lands in
    // bin 3, the same bin as its opposite (1, -1), which gives 3.
    return bin < 0 ? bin + 4 : bin;
}

// Takes the k-th largest value of each bin and returns the smallest of the four. With k = 2, a bin
// {5, 3, 1} offers 3 and a bin {4} offers 4. k must be at least 1, or the index wraps around.
double binStatisticNaive(const std::vector<double>& values, const std::vector<int>& bins, std::size_t k)
{
    double statistic = std::numeric_limits<double>::infinity();
    for (int b = 0; b < 4; ++b) {
        std::vector<double> in;
        for (std::size_t i = 0; i < values.size(); ++i)
            if (bins[i] == b) in.push_back(values[i]);
        std::sort(in.begin(), in.end(), std::greater<>());
        // A bin with fewer than k values offers its smallest one. An empty bin offers 0, which
        // pulls the result down to 0 when the values are not negative.
        statistic = std::min(statistic, in.empty() ? 0.0 : in[std::min(k, in.size()) - 1]);
    }
    return statistic;
}

TEST(PredictionTiling, FixedTilesFitTheLargestTileWithThePsf)
{
    struct Case {
        Size image, psf, grid, tile;
    };
    // The split tiles satisfy tile + PSF - 1 = 1024 or 2048: 1024 - 31 + 1 = 994, 1024 - 101 + 1 =
    // 924 and 2048 - 301 + 1 = 1748. The grid rounds up, so 4000 / 1748 needs 3 tiles. A side of
    // exactly 994 does not count as small: 995 x 994 is still split along its width, whereas 1200
    // x 700 stays whole.
    const Case cases[] = {
        {{1024, 1024}, {31, 31}, {2, 2}, {994, 994}},
        {{1200, 700}, {31, 31}, {1, 1}, {1200, 700}},  // one small axis is enough
        {{700, 1200}, {31, 31}, {1, 1}, {700, 1200}},
        {{994, 994}, {31, 31}, {1, 1}, {994, 994}},
        {{995, 994}, {31, 31}, {2, 1}, {994, 994}},
        {{2000, 2000}, {101, 101}, {3, 3}, {924, 924}},
        {{4000, 4000}, {301, 301}, {3, 3}, {1748, 1748}},
        {{5000, 5000}, {1030, 7}, {1, 1}, {5000, 5000}},  // a PSF side above 1025
    };
    for (const Case& c : cases) {
        const PredictionTiling t = fixedPredictionTiling(c.image, c.psf);
        EXPECT_EQ(t.grid, c.grid) << c.image.width << " x " << c.image.height << ", psf " << c.psf.width;
        EXPECT_EQ(t.tileSize, c.tile) << c.image.width << " x " << c.image.height;
        // The step equals the tile size, so fixed tiles never overlap and the last one in a row or
        // column may reach past the image.
        EXPECT_EQ(t.step, c.tile);
    }
}

TEST(PredictionTiling, BinCountsGrowWithThePsf)
{
    // For these square PSFs the count is twice the side: 2 * 31 = 62.
    EXPECT_EQ(CPUPredictionWorkflow<float>::gradientCount({31, 31}), 62u);
    EXPECT_EQ(CPUPredictionWorkflow<float>::gradientCount({11, 11}), 22u);
    EXPECT_EQ(CPUPredictionWorkflow<double>::gradientCount({5, 5}), 10u);
    // Half the product of PSF side and tile side: 31 * 994 / 2 = 15407. The pixel type plays no
    // part.
    EXPECT_EQ(CPUPredictionWorkflow<float>::usefulnessCount({31, 31}, {994, 994}), 15407u);
    EXPECT_EQ(CPUPredictionWorkflow<double>::usefulnessCount({31, 31}, {994, 994}), 15407u);
}

TYPED_TEST(PredictionTest, UsefulnessMatchesNeighbourhoodSumsAndSeparatesEdgesFromTexture)
{
    using T = TypeParam;
    const Size size{40, 32};
    const std::size_t p = 7;
    // The box sum is built for one image size and one box, and all three usefulness maps below
    // share it, so their images must have this size.
    const OverlapAddConst<T> F = neighbourhoodSum(&this->set.delegate, size, Size{p, p}, nullptr);
    std::mt19937 random(5);
    const RawImage<T> gx = randomImage<T>(size, random), gy = randomImage<T>(size, random);
    const std::vector<double> expected = usefulnessNaive(valuesOf(gx), valuesOf(gy), size.width, size.height, p);
    const std::vector<double> got = valuesOf(this->prediction.edgeUsefulnessMap(gx, gy, F));
    // The tolerance is fixed for both pixel types and wider than the fixture's, since the map
    // divides sums that carry rounding errors of their own.
    for (std::size_t i = 0; i < got.size(); ++i) ASSERT_NEAR(got[i], expected[i], 1e-4) << i;

    for (bool checkerboard : {false, true}) {
        const RawImage<T> image = patternImage<T>(size, checkerboard);
        DerivativeOperator<T> d(&this->set.delegate);
        const RawImage<T> u =
            this->prediction.edgeUsefulnessMap(d.directionalDerivative(image, 0), d.directionalDerivative(image, 1), F);
        // Away from the image border, whose zero padding is an edge of its own.
        for (std::size_t y = p; y + p < size.height; ++y)
            for (std::size_t x = p; x + p < size.width; ++x) {
                // On the step column, 7 unit gradients lie in the 7 x 7 box, giving 7 / 7.5 =
                // 0.93. On the checkerboard the 49 gradients alternate in sign and all but one
                // cancel: about 2.83 / 139.1 = 0.02.
                const double v = this->at(u, x, y);
                if (checkerboard) {
                    ASSERT_LT(v, 0.1) << x << ", " << y;
                } else if (x == size.width / 2 - 1) {
                    // Column 19 is the last dark one, where the forward difference sees the step.
                    ASSERT_GT(v, 0.9) << x << ", " << y;
                } else if (x + p < size.width / 2 || x > size.width / 2 + p) {
                    // These columns lie more than p from the step, well beyond the box's reach of
                    // 3, so no gradient enters the sum. The columns in between are left unchecked.
                    ASSERT_NEAR(v, 0.0, 1e-5) << "flat at " << x << ", " << y;
                }
            }
    }
}

// The bins are the math engine's atan2, scaling by 4 / pi, rounding and
// remainder by 4, value for value: also on the 45-degree boundaries, at signed
// zeros, infinities and NaN, and on an image large enough to be split.
TYPED_TEST(PredictionTest, OrientationBinsAreTheEngineChainExactly)
{
    using T = TypeParam;
    const T inf = std::numeric_limits<T>::infinity(), nan = std::numeric_limits<T>::quiet_NaN();
    // 0.41421356 and 2.4142135 are close to the tangents of 22.5 and 67.5 degrees. Paired with 1
    // or -1 they put the scaled angle next to a half, where rounding chooses between two bins.
    const std::vector<T> special{T(0), -T(0), T(1), T(-1), T(2), T(-2), inf, -inf, nan, T(0.41421356), T(-2.4142135)};
    const Size size{301, 113};
    std::mt19937 random(3);
    RawImage<T> dx = randomImage<T>(size, random, -1.0, 1.0), dy = randomImage<T>(size, random, -1.0, 1.0);
    for (std::size_t i = 0; i < special.size(); ++i)
        for (std::size_t j = 0; j < special.size(); ++j) {
            // The 11 special values give 121 ordered pairs, which overwrite the first 121 pixels;
            // the rest of the image stays random.
            dx.data()[i * special.size() + j] = special[i];
            dy.data()[i * special.size() + j] = special[j];
        }
    RawImage<T> expected = this->set.math.atan2(dx, dy);
    // The constant is formed in T, as a factor rounded from double could differ in the last bit
    // and tip a value across a bin boundary.
    this->set.math.multiplyConstInplace(expected, T(4) / std::numbers::pi_v<T>);
    this->set.math.round(expected);
    this->set.math.mod(expected, 4);
    const RawImage<T> got = this->prediction.orientationBins(dx, dy);
    ASSERT_EQ(got.size(), size);
    for (std::size_t i = 0; i < size.area(); ++i) {
        const T e = expected.data()[i], g = got.data()[i];
        // Comparing bytes tells -0 from +0, which == would not. NaN is handled apart because its
        // bit pattern may vary; there only being NaN counts.
        ASSERT_TRUE(std::isnan(e) ? std::isnan(g) : std::memcmp(&e, &g, sizeof(T)) == 0)
            << "dx " << dx.data()[i] << ", dy " << dy.data()[i] << ": " << g << " against " << e;
    }
}

TYPED_TEST(PredictionTest, ThresholdsAreTheSmallestBinStatistic)
{
    using T = TypeParam;
    const Size size{23, 17};
    std::mt19937 random(9);
    const RawImage<T> dx = randomImage<T>(size, random), dy = randomImage<T>(size, random);
    const RawImage<T> s = this->set.math.magnitude2(dx, dy);
    const std::vector<double> vx = valuesOf(dx), vy = valuesOf(dy), vs = valuesOf(s);
    std::vector<int> bins(vx.size());
    // The bins follow from dx and dy alone, so the same list serves the strengths here and the
    // usefulness and masked magnitudes further down.
    for (std::size_t i = 0; i < bins.size(); ++i) bins[i] = binNaive(vx[i], vy[i]);
    // k = 10, 22 and one larger than every bin (its smallest value counts).
    for (std::size_t side : {5u, 11u, 200u}) {
        // Side 200 gives k = 400, more than the 23 * 17 = 391 pixels of the whole image, so every
        // bin falls back to its smallest value.
        const double expected = binStatisticNaive(vs, bins, CPUPredictionWorkflow<T>::gradientCount({side, side}));
        EXPECT_NEAR(this->prediction.orientationBinThreshold(dx, dy, s, {side, side}), expected, 1e-6) << side;
    }
    {
        // A whole image large enough for its bins to be selected at once.
        const Size large{421, 317};
        const RawImage<T> lx = randomImage<T>(large, random), ly = randomImage<T>(large, random);
        const RawImage<T> ls = this->set.math.magnitude2(lx, ly);
        const std::vector<double> ax = valuesOf(lx), ay = valuesOf(ly), as = valuesOf(ls);
        std::vector<int> largeBins(ax.size());
        for (std::size_t i = 0; i < largeBins.size(); ++i) largeBins[i] = binNaive(ax[i], ay[i]);
        // Side 35 gives k = 70, a small share of the 421 * 317 = 133457 pixels.
        const double expected = binStatisticNaive(as, largeBins, CPUPredictionWorkflow<T>::gradientCount({35, 35}));
        EXPECT_NEAR(this->prediction.orientationBinThreshold(lx, ly, ls, {35, 35}), expected, 1e-6);
    }

    // Usefulness mode: R becomes the magnitude where it beats its threshold.
    const RawImage<T> m = this->set.math.magnitude(dx, dy);
    RawImage<T> R = randomImage<T>(size, random, 0.0, 1.0);
    // R has to be copied here, because predictionThresholds overwrites it in place and the
    // reference needs the original values.
    const std::vector<double> vr = valuesOf(R), vm = valuesOf(m);
    const Size psf{3, 3};
    const double tr = binStatisticNaive(vr, bins, CPUPredictionWorkflow<T>::usefulnessCount(psf, size));
    std::vector<double> masked(vr.size());
    // The comparison is strict, so a pixel equal to the usefulness threshold is dropped. The
    // second statistic is taken over these masked magnitudes, zeros included, so tr must be found
    // before ts.
    for (std::size_t i = 0; i < vr.size(); ++i) masked[i] = vr[i] > tr ? vm[i] : 0.0;
    const double ts = binStatisticNaive(masked, bins, CPUPredictionWorkflow<T>::gradientCount(psf));
    const auto [gotR, gotS] = this->prediction.predictionThresholds(dx, dy, m, R, psf);
    EXPECT_NEAR(gotR, tr, 1e-6);
    EXPECT_NEAR(gotS, ts, 1e-6);
    const std::vector<double> after = valuesOf(R);
    for (std::size_t i = 0; i < after.size(); ++i) ASSERT_NEAR(after[i], masked[i], 1e-6);

    // Zero gradients all fall into one bin; the empty bins give 0.
    const RawImage<T> zero(size, T(0));
    // atan2(0, 0) is 0, so every pixel goes to bin 0. The strengths in s are still positive, which
    // means the result of 0 comes from the three empty bins.
    EXPECT_EQ(this->prediction.orientationBinThreshold(zero, zero, s, {5, 5}), T(0));
}

// A bin whose k-th place falls among NaN strengths is passed over, whether
// the bins are selected whole (few values) or through their k largest (many
// values, in stretches on the team for a large image).
TYPED_TEST(PredictionTest, ABinWhoseKthStrengthIsNaNIsPassedOver)
{
    using T = TypeParam;
    // One gradient direction per bin: 0, 45, 90 and 135 degrees.
    const T directions[4][2] = {{0, 1}, {1, 1}, {1, 0}, {1, -1}};
    // k is 10 here, so the last bin, with only its first 5 strengths finite, has a NaN in tenth
    // place.
    const std::size_t k = CPUPredictionWorkflow<T>::gradientCount({5, 5});
    // The images hold 63, 1200 and 20000 pixels. Even the smallest gives each bin at least 15
    // entries, so the other three bins do have a tenth value.
    for (const Size size : {Size{7, 9}, Size{40, 30}, Size{200, 100}}) {
        RawImage<T> dx(size), dy(size), strength(size);
        std::mt19937 random(static_cast<unsigned>(size.area()));
        std::uniform_real_distribution<double> uniform(0.0, 1.0);
        std::vector<double> kept[3];
        for (std::size_t i = 0; i < size.area(); ++i) {
            // Pixels cycle through the four bins, which makes i / 4 a pixel's position within its
            // own bin.
            const std::size_t bin = i % 4;
            dx.data()[i] = directions[bin][0];
            dy.data()[i] = directions[bin][1];
            // The last bin: all but k / 2 strengths NaN.
            const bool nan = bin == 3 && i / 4 >= k / 2;
            const double value = uniform(random);
            strength.data()[i] = nan ? std::numeric_limits<T>::quiet_NaN() : static_cast<T>(value);
            // The value passes through T before it is kept, so that the reference holds exactly
            // what the image stores and the final comparison can be exact.
            if (bin < 3) kept[bin].push_back(static_cast<double>(static_cast<T>(value)));
        }
        // Only the first three bins count. Had the last bin fallen back to one of its 5 finite
        // strengths, the result could come out different.
        double expected = std::numeric_limits<double>::infinity();
        for (std::vector<double>& values : kept) {
            std::sort(values.begin(), values.end(), std::greater<>());
            expected = std::min(expected, values[std::min(k, values.size()) - 1]);
        }
        EXPECT_EQ(static_cast<double>(this->prediction.orientationBinThreshold(dx, dy, strength, {5, 5})), expected)
            << size.width << " x " << size.height;
    }
}

TYPED_TEST(PredictionTest, OneTileSelectsTheStrongestGradientsOfEveryOrientation)
{
    using T = TypeParam;
    // 48 x 40 is far below the fixed tile size, so predict works on one tile and returns one
    // threshold.
    const Size size{48, 40}, psf{5, 5};
    std::mt19937 random(21);
    const RawImage<T> latent = randomImage<T>(size, random), blurred = randomImage<T>(size, random);
    DerivativeOperator<T> d(&this->set.delegate);
    const RawImage<T> lx = d.directionalDerivative(latent, 0), ly = d.directionalDerivative(latent, 1);
    const RawImage<T> s = this->set.math.magnitude2(lx, ly);
    // Computed with the same calls on the whole image, hence the exact comparison with the
    // threshold from predict.
    const T threshold = this->prediction.orientationBinThreshold(lx, ly, s, psf);

    // A mask is ignored in this mode.
    const GradientPrediction<T> g =
        this->prediction.predict(latent, blurred, psf, TileThresholds<T>{}, SmartImage<T>(RawImage<T>(size, T(0))));
    EXPECT_TRUE(g.usefulnessThresholds.empty());
    ASSERT_EQ(g.gradientThresholds.size(), 1u);
    EXPECT_EQ(g.gradientThresholds[0], threshold);
    const std::vector<double> vx = valuesOf(lx), vy = valuesOf(ly), vs = valuesOf(s);
    const std::vector<double> gx = valuesOf(g.latentGradientX), gy = valuesOf(g.latentGradientY);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < vs.size(); ++i) {
        // Strictly greater, so the gradient that defines the threshold is itself dropped.
        const bool keep = vs[i] > double(threshold);
        kept += keep;
        ASSERT_EQ(gx[i], keep ? vx[i] : 0.0) << i;
        ASSERT_EQ(gy[i], keep ? vy[i] : 0.0) << i;
    }
    // The threshold is no higher than any bin's k-th value, so each of the four bins keeps at
    // least k - 1 gradients: 4 * 10 - 4 = 36.
    EXPECT_GE(kept, 4 * CPUPredictionWorkflow<T>::gradientCount(psf) - 4);
    // The selection applies to the latent gradients only; the blurred ones come back complete.
    this->expectSame(g.blurredGradientX, d.directionalDerivative(blurred, 0), 0.0);
    this->expectSame(g.blurredGradientY, d.directionalDerivative(blurred, 1), 0.0);

    // Stored thresholds are used as given and handed back.
    TileThresholds<T> stored;
    // second is the list of gradient thresholds, one entry per tile, and first is the usefulness
    // list. A single entry matches the single tile, so it is used instead of a computed one.
    stored.second = {T(0.5)};
    const GradientPrediction<T> again = this->prediction.predict(latent, blurred, psf, stored, SmartImage<T>());
    EXPECT_EQ(again.gradientThresholds, std::vector<T>{T(0.5)});
    const std::vector<double> ax = valuesOf(again.latentGradientX);
    for (std::size_t i = 0; i < vs.size(); ++i) ASSERT_EQ(ax[i], vs[i] > 0.5 ? vx[i] : 0.0) << i;
}

TYPED_TEST(PredictionTest, UsefulnessModeKeepsCoherentGradientsAndReusesItsThresholds)
{
    using T = TypeParam;
    const Size size{40, 36}, psf{5, 5};
    std::mt19937 random(4);
    const RawImage<T> latent = randomImage<T>(size, random);
    const RawImage<T> blurred = patternImage<T>(size, false);
    TileThresholds<T> first;
    // Switches usefulness mode on while both lists stay empty, so the thresholds are computed in
    // this call.
    first.enabled = true;
    const GradientPrediction<T> a = this->prediction.predict(latent, blurred, psf, first, SmartImage<T>());
    ASSERT_EQ(a.usefulnessThresholds.size(), 1u);
    ASSERT_EQ(a.gradientThresholds.size(), 1u);

    // Against the tile computed by hand with the same operations.
    DerivativeOperator<T> d(&this->set.delegate);
    const RawImage<T> lx = d.directionalDerivative(latent, 0), ly = d.directionalDerivative(latent, 1);
    const OverlapAddConst<T> F = neighbourhoodSum(&this->set.delegate, size, psf, nullptr);
    RawImage<T> R =
        this->prediction.edgeUsefulnessMap(d.directionalDerivative(blurred, 0), d.directionalDerivative(blurred, 1), F);
    // This call also replaces R by the magnitudes that passed the usefulness threshold, and 0
    // elsewhere.
    const auto [tr, ts] = this->prediction.predictionThresholds(lx, ly, this->set.math.magnitude(lx, ly), R, psf);
    EXPECT_EQ(a.usefulnessThresholds[0], tr);
    EXPECT_EQ(a.gradientThresholds[0], ts);
    // R is read only after the thresholds were taken, so vr holds gated magnitudes. That is why
    // the single comparison with ts below covers both conditions.
    const std::vector<double> vr = valuesOf(R), vx = valuesOf(lx), got = valuesOf(a.latentGradientX);
    for (std::size_t i = 0; i < vr.size(); ++i) ASSERT_EQ(got[i], vr[i] > double(ts) ? vx[i] : 0.0) << i;

    // The returned lists fed back give the same selection.
    TileThresholds<T> second{a.usefulnessThresholds, a.gradientThresholds, true};
    const GradientPrediction<T> b = this->prediction.predict(latent, blurred, psf, second, SmartImage<T>());
    this->expectSame(b.latentGradientX, a.latentGradientX, 0.0);
    this->expectSame(b.latentGradientY, a.latentGradientY, 0.0);
    EXPECT_EQ(b.gradientThresholds, a.gradientThresholds);

    // A mask of zeros on the left half removes every gradient there.
    std::vector<double> maskValues(size.area());
    // i % width is the column, so columns 0 to 17 are masked out in every row and 18 to 35 are
    // kept.
    for (std::size_t i = 0; i < maskValues.size(); ++i) maskValues[i] = (i % size.width) < size.width / 2 ? 0 : 1;
    const GradientPrediction<T> masked =
        this->prediction.predict(latent, blurred, psf, second, SmartImage<T>(imageOf<T>(size, maskValues)));
    const std::vector<double> mx = valuesOf(masked.latentGradientX), ax = valuesOf(a.latentGradientX);
    // The stored thresholds are the same as in the unmasked run, so the right half must match it
    // exactly.
    for (std::size_t i = 0; i < mx.size(); ++i) ASSERT_EQ(mx[i], maskValues[i] ? ax[i] : 0.0) << i;
}

// The latent image is larger by PSF side - 1, here 61 + 30 = 91 by 47 + 30 = 77, and the blurred
// gradients must still come back at 61 x 47. The final call pairs that latent image with a 100 x
// 10 one: the width difference is 91 - 100 = -9, so it must fail.
TYPED_TEST(PredictionTest, LargerLatentImageAlignsTheBlurredGradients)
{
    using T = TypeParam;
    const Size blurredSize{61, 47}, psf{31, 31};
    const Size latentSize = blurredSize.elementwiseSum({30, 30});
    std::mt19937 random(8);
    const RawImage<T> blurred = randomImage<T>(blurredSize, random);
    const RawImage<T> latent = randomImage<T>(latentSize, random);
    const GradientPrediction<T> g = this->prediction.predict(latent, blurred, psf, TileThresholds<T>{}, {});
    ASSERT_EQ(g.latentGradientX.size(), latentSize);
    ASSERT_EQ(g.blurredGradientX.size(), blurredSize);
    DerivativeOperator<T> d(&this->set.delegate);
    const RawImage<T> bx = d.directionalDerivative(blurred, 0), by = d.directionalDerivative(blurred, 1);
    // The last column and row see the replicated border instead of zeros.
    for (std::size_t y = 0; y + 1 < blurredSize.height; ++y)
        for (std::size_t x = 0; x + 1 < blurredSize.width; ++x) {
            ASSERT_EQ(this->at(g.blurredGradientX, x, y), this->at(bx, x, y)) << x << ", " << y;
            ASSERT_EQ(this->at(g.blurredGradientY, x, y), this->at(by, x, y)) << x << ", " << y;
        }
    // With a replicated border the last column is subtracted from itself, giving exactly 0; a zero
    // border would leave minus the pixel value.
    EXPECT_EQ(this->at(g.blurredGradientX, blurredSize.width - 1, 3), 0.0);

    // Larger on one axis and smaller on the other cannot be aligned.
    EXPECT_STATUS(this->prediction.predict(latent, randomImage<T>({100, 10}, random), psf, {}, {}), "Size overflow",
                  "Size cannot be negative", 0);
}

TYPED_TEST(PredictionTest, StoredListsOfAnotherLengthAreComputedAfresh)
{
    using T = TypeParam;
    const Size size{64, 48}, psf{5, 5};
    const Windows<T> windows(&this->set.delegate, size, Size{2, 2}, 1, 0.5);
    std::mt19937 random(12);
    const RawImage<T> latent = randomImage<T>(size, random), blurred = randomImage<T>(size, random);
    CalculationParameters<T> parameters;
    for (bool usefulness : {false, true}) {
        TileThresholds<T> fresh;
        fresh.enabled = usefulness;
        const GradientPrediction<T> a =
            this->prediction.predictChannel(latent, blurred, psf, windows, fresh, {}, parameters);
        ASSERT_EQ(a.gradientThresholds.size(), 4u);
        ASSERT_EQ(a.usefulnessThresholds.size(), 4u);
        if (!usefulness) {
            // In this mode predictChannel returns one zero per tile, whereas predict returns an
            // empty usefulness list.
            EXPECT_EQ(a.usefulnessThresholds, std::vector<T>(4, T(0)));
        }
        // One entry for four tiles: reading entry 3 would run past the list.
        TileThresholds<T> shorter{{T(0.25)}, {T(1e-9)}, usefulness};
        const GradientPrediction<T> b =
            this->prediction.predictChannel(latent, blurred, psf, windows, shorter, {}, parameters);
        // Equality with the fresh run shows that both short lists were dropped as a whole, not
        // used for tile 0 and filled up for the others.
        EXPECT_EQ(b.gradientThresholds, a.gradientThresholds);
        this->expectSame(b.latentGradientX, a.latentGradientX, 0.0);
    }
}

TYPED_TEST(PredictionTest, ChannelTilesAreTheWeightedEstimationWindows)
{
    using T = TypeParam;
    const Size size{50, 40}, psf{5, 5};
    const Windows<T> windows(&this->set.delegate, size, Size{2, 2}, 1, 0.5);
    std::mt19937 random(13);
    const RawImage<T> latent = randomImage<T>(size, random), blurred = randomImage<T>(size, random);
    const GradientPrediction<T> g = this->prediction.predictChannel(latent, blurred, psf, windows, {}, {}, {});
    // The blurred derivatives are the sum of the weighted windows' derivatives.
    DerivativeOperator<T> d(&this->set.delegate);
    std::vector<double> expected(size.area(), 0.0);
    for (std::size_t wy = 0; wy < 2; ++wy)
        for (std::size_t wx = 0; wx < 2; ++wx) {
            // Tile index times step gives the window's top left pixel in the image.
            const Size origin = Size{wx, wy}.elementwiseProduct(windows.step());
            RawImage<T> buffer(windows.windowSize(), T(0));
            RawImage<T> tile =
                this->set.parallel.extractTile(blurred, buffer, {wx, wy}, windows.windowSize(), windows.step());
            // The weights go on before the derivative is taken. The other order gives a different
            // result, as the weights themselves change from pixel to pixel.
            this->set.math.multiplyInplace(tile, windows.windowForTile({wx, wy}));
            const RawImage<T> dx = d.directionalDerivative(tile, 0);
            // Windows can overlap, so their derivatives are added up, and parts of a window beyond
            // the image are left out.
            for (std::size_t y = 0; y < tile.height(); ++y)
                for (std::size_t x = 0; x < tile.width(); ++x)
                    if (origin.width + x < size.width && origin.height + y < size.height)
                        expected[(origin.height + y) * size.width + origin.width + x] += this->at(dx, x, y);
        }
    const std::vector<double> got = valuesOf(g.blurredGradientX);
    // Sums of several windows may round differently from the workflow's own, so a small error is
    // allowed.
    for (std::size_t i = 0; i < got.size(); ++i) ASSERT_NEAR(got[i], expected[i], this->tolerance()) << i;
}

// 2 x 2 tiles of 994 at origins 0 and 994, the same with 1 and 8 workers.
TEST(PredictionWorkers, FixedTilesGiveTheSameResultOnAnyNumberOfWorkers)
{
    using T = float;
    CpuEngineSet<T> set;
    const Size size{1024, 1024}, psf{31, 31};
    std::mt19937 random(30);
    const RawImage<T> latent = randomImage<T>(size, random), blurred = randomImage<T>(size, random);
    TileThresholds<T> thresholds;
    thresholds.enabled = true;
    std::vector<GradientPrediction<T>> results;
    for (unsigned workers : {1u, 8u}) {
        WorkerCountEngine<T> engine(&set.delegate, workers);
        // The engine is swapped before the workflow is built, so that construction and prediction
        // both see the chosen worker count.
        set.delegate.parallel = &engine;
        CPUPredictionWorkflow<T> prediction(&set.delegate, nullptr);
        results.push_back(prediction.predict(latent, blurred, psf, thresholds, {}));
        // The engine dies at the end of this loop pass, so the delegate must point back to the
        // set's own engine first. The derivative operator below uses the same delegate.
        set.delegate.parallel = &set.parallel;
    }
    ASSERT_EQ(results[0].gradientThresholds.size(), 4u);
    EXPECT_EQ(results[0].gradientThresholds, results[1].gradientThresholds);
    EXPECT_EQ(results[0].usefulnessThresholds, results[1].usefulnessThresholds);
    // Fixed tiles do not overlap, so no pixel depends on the order in which tiles finish, and the
    // results must be equal to the bit pattern's value, with no tolerance.
    const std::vector<double> a = valuesOf(results[0].latentGradientX), b = valuesOf(results[1].latentGradientX);
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(valuesOf(results[0].blurredGradientY) == valuesOf(results[1].blurredGradientY));

    // Column 993 ends the first tile: its right neighbour is the tile's zero.
    DerivativeOperator<T> d(&set.delegate);
    const RawImage<T> firstTile = set.resize.cutImage(blurred, {994, 994}, {0, 0});
    // The second tile in each direction starts at 994 and has only 1024 - 994 = 30 pixels of image
    // left.
    const RawImage<T> lastTile = set.resize.cutImage(blurred, {30, 30}, {994, 994});
    const RawImage<T> dFirst = d.directionalDerivative(firstTile, 0), dLast = d.directionalDerivative(lastTile, 0);
    const RawImage<T>& got = results[0].blurredGradientX;
    for (std::size_t y : {0u, 500u, 993u}) {
        // The same pixel has two indices: rows are 1024 long in the full image and 994 long in the
        // cut tile. Column 992 is checked as well, as its right neighbour still lies inside the
        // tile.
        EXPECT_EQ(got.data()[y * 1024 + 993], dFirst.data()[y * 994 + 993]);
        EXPECT_EQ(got.data()[y * 1024 + 992], dFirst.data()[y * 994 + 992]);
    }
    // Local rows and columns 0 and 29 are the edges of the 30 x 30 rest, so column 29 is also the
    // last column of the image.
    for (std::size_t y : {0u, 29u})
        for (std::size_t x : {0u, 28u, 29u})
            EXPECT_EQ(got.data()[(994 + y) * 1024 + 994 + x], dLast.data()[y * 30 + x]) << x << ", " << y;
}

TEST(PredictionWorkers, ChannelPredictionAgreesOnAnyNumberOfWorkers)
{
    using T = float;
    CpuEngineSet<T> set;
    const Size size{120, 90}, psf{9, 9};
    // One set of 3 x 3 windows serves both runs, so only the engine used for the prediction
    // changes.
    const Windows<T> windows(&set.delegate, size, Size{3, 3}, 1, 0.5);
    std::mt19937 random(31);
    const RawImage<T> latent = randomImage<T>(size, random), blurred = randomImage<T>(size, random);
    TileThresholds<T> thresholds;
    thresholds.enabled = true;
    std::vector<GradientPrediction<T>> results;
    for (unsigned workers : {1u, 8u}) {
        WorkerCountEngine<T> engine(&set.delegate, workers);
        set.delegate.parallel = &engine;
        CPUPredictionWorkflow<T> prediction(&set.delegate, nullptr);
        results.push_back(prediction.predictChannel(latent, blurred, psf, windows, thresholds, {}, {}));
        // Restored on each pass for the same reason as above: the delegate must not keep pointing
        // to an engine that is about to be destroyed.
        set.delegate.parallel = &set.parallel;
    }
    EXPECT_EQ(results[0].gradientThresholds, results[1].gradientThresholds);
    // Pointers to members let one loop check all four gradient images of both results.
    for (auto member : {&GradientPrediction<T>::latentGradientX, &GradientPrediction<T>::latentGradientY,
                        &GradientPrediction<T>::blurredGradientX, &GradientPrediction<T>::blurredGradientY}) {
        const std::vector<double> a = valuesOf(results[0].*member), b = valuesOf(results[1].*member);
        // Unlike the fixed tiles, weighted windows are summed, and floating-point sums depend on
        // the order of addition. The images may therefore differ slightly, while the thresholds
        // above must be equal.
        for (std::size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(a[i], b[i], 1e-5) << i;
    }
}
}  // namespace
