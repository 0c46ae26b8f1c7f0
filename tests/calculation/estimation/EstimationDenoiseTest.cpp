/*
 * Compares bilateralDenoise and denoise with a plain loop version and with the engine's own
 * Gaussian blur, for float and double. The tests start from the motion defaults and change one or
 * two settings, so the defaults for filter size and sigma are part of what they expect. Images
 * with no positive pixel or with a denormal peak cover the scaling step, where a division by the
 * peak could give infinities or NaN. Further tests hold the result to be non-negative and
 * repeatable, the input to be unchanged, and bad settings to be refused.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "calculation/estimation/EstimationDenoise.h"
#include "support/CpuEngineSet.h"
#include "support/StatusMatchers.h"
#include "support/TestImages.h"

namespace {
using Size = GeneralSize<std::size_t>;

// Bilateral smoothing of the image clipped at 0 and scaled to a peak of 1,
// written out loop by loop, then scaled back.
template <typename T>
std::vector<double> naiveBilateralDenoise(const RawImage<T>& image, int r, double spatialSigma, double rangeSigma)
{
    // Signed sizes let y + dy and x + dx go below 0 in the border test instead of wrapping.
    const std::ptrdiff_t w = static_cast<std::ptrdiff_t>(image.width());
    const std::ptrdiff_t h = static_cast<std::ptrdiff_t>(image.height());
    std::vector<double> v(image.data(), image.data() + w * h);
    // Clipping comes before the peak is taken and before any averaging, so negative pixels count
    // as 0 in their neighbours' sums too.
    for (double& x : v) x = std::max(x, 0.0);
    const double peak = *std::max_element(v.begin(), v.end());
    // The range sigma applies to values between 0 and 1, so the division has to come before the
    // filter. It needs at least one positive pixel, which the callers' images have.
    for (double& x : v) x /= peak;
    std::vector<double> out(v.size());
    for (std::ptrdiff_t y = 0; y < h; ++y) {
        for (std::ptrdiff_t x = 0; x < w; ++x) {
            double weights = 0, sum = 0;
            for (std::ptrdiff_t dy = -r; dy <= r; ++dy) {
                for (std::ptrdiff_t dx = -r; dx <= r; ++dx) {
                    // Neighbours outside the image are skipped, not mirrored. At a corner with r =
                    // 2 only 9 of the 25 take part, and dividing by the summed weights makes up
                    // for the missing ones.
                    if (y + dy < 0 || y + dy >= h || x + dx < 0 || x + dx >= w) continue;
                    const double value = v[(y + dy) * w + x + dx];
                    const double d = value - v[y * w + x];
                    const double weight = std::exp(-double(dx * dx + dy * dy) / (2 * spatialSigma * spatialSigma)) *
                                          std::exp(-d * d / (2 * rangeSigma * rangeSigma));
                    // The pixel itself has weight 1, so the sum of weights cannot be 0.
                    weights += weight;
                    sum += weight * value;
                }
            }
            out[y * w + x] = sum / weights * peak;
        }
    }
    return out;
}

template <typename T>
PredictionSettings<T> motionSettings()
{
    CalculationParameters<T> parameters;
    parameters.motionDefaults();
    return parameters.prediction;
}

template <typename T>
struct EstimationDenoiseTest : ::testing::Test {
    CpuEngineSet<T> engines;
    std::mt19937 random{1234};
    // The allowed error is meant for values up to about 1; a test with a larger peak multiplies it
    // by that peak.
    static constexpr double tolerance = std::is_same_v<T, float> ? 2e-5 : 1e-12;
};
using Types = ::testing::Types<float, double>;
TYPED_TEST_SUITE(EstimationDenoiseTest, Types);

TYPED_TEST(EstimationDenoiseTest, BilateralSmoothsOnTheUnitScaleAndScalesBack)
{
    using T = TypeParam;
    // Peak well above 1 and some negatives, so a missing clip or rescale shows.
    const RawImage<T> image = randomImage<T>(Size{13, 9}, this->random, -0.5, 7.0);
    // Taken before the call, so the last check can show that the filter left its input alone.
    const std::vector<T> before = samplesOf(image);
    const RawImage<T> result = bilateralDenoise(&this->engines.delegate, image, 2, T(2.0), T(0.5));
    const std::vector<double> expected = naiveBilateralDenoise(image, 2, 2.0, 0.5);
    ASSERT_EQ(result.size(), image.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        // The random values reach up to 7, and scaling back multiplies the rounding error by the
        // peak as well.
        EXPECT_NEAR(result.data()[i], expected[i], this->tolerance * 7.0);
    }
    EXPECT_EQ(samplesOf(image), before);
}

// An image with no positive value has no peak to scale by: 1 / 0 must not
// turn into NaN that later becomes integer samples.
TYPED_TEST(EstimationDenoiseTest, ImagesWithoutAPositivePeakDenoiseToZeros)
{
    using T = TypeParam;
    const RawImage<T> zeros(Size{17, 11}, T(0));
    // Every value lies below 0, so clipping leaves the same all-zero image as the first case, but
    // only if it happens before the peak is measured.
    const RawImage<T> negatives = randomImage<T>(Size{17, 11}, this->random, -3.0, -0.1);
    for (const RawImage<T>& image : {zeros, negatives}) {
        const RawImage<T> bilateral = bilateralDenoise(&this->engines.delegate, image, 2, T(2.0), T(0.5));
        // The whole denoise chain runs too, so the steps after the smoothing must also turn zeros
        // into exact zeros.
        const RawImage<T> full = denoise(&this->engines.delegate, image, motionSettings<T>());
        for (std::size_t i = 0; i < image.elementCount(); ++i) {
            ASSERT_EQ(bilateral.data()[i], T(0)) << i;
            ASSERT_EQ(full.data()[i], T(0)) << i;
        }
    }
}

// A peak so small that its reciprocal overflows T is filtered unscaled.
TYPED_TEST(EstimationDenoiseTest, TinyPeakStaysFinite)
{
    using T = TypeParam;
    RawImage<T> image(Size{9, 7}, T(0));
    // Pixels 30 and 31 are neighbours in row 3 of the 9-wide image. The peak is four times the
    // smallest denormal, about 5.6e-45 in float, and its reciprocal of about 1.8e44 is beyond the
    // float maximum of 3.4e38; double overflows in the same way.
    image.data()[30] = std::numeric_limits<T>::denorm_min();
    image.data()[31] = std::numeric_limits<T>::denorm_min() * T(4);
    const RawImage<T> result = bilateralDenoise(&this->engines.delegate, image, 2, T(2.0), T(0.5));
    for (std::size_t i = 0; i < image.elementCount(); ++i) {
        ASSERT_TRUE(std::isfinite(result.data()[i])) << i;
        ASSERT_GE(result.data()[i], T(0)) << i;
    }
}

TYPED_TEST(EstimationDenoiseTest, ResultNeverHoldsNegativesAndInputIsUntouched)
{
    using T = TypeParam;
    const RawImage<T> image = randomImage<T>(Size{40, 30}, this->random, -1.0, 1.0);
    const std::vector<T> before = samplesOf(image);
    // Both smoothing kinds run with the default shock steps still on, so the lower bound of 0
    // holds for the full chain.
    for (int kind : {1, 2}) {
        SCOPED_TRACE(kind);
        auto settings = motionSettings<T>();
        settings.denoiseKind = kind;
        const RawImage<T> first = denoise(&this->engines.delegate, image, settings);
        const RawImage<T> second = denoise(&this->engines.delegate, image, settings);
        EXPECT_EQ(first.size(), image.size());
        EXPECT_EQ(samplesOf(image), before);
        // Exact equality: two runs on the same input must agree to the last bit.
        EXPECT_EQ(samplesOf(first), samplesOf(second));
        EXPECT_GE(*std::min_element(first.data(), first.data() + first.elementCount()), T(0));
    }
}

TYPED_TEST(EstimationDenoiseTest, WithoutShockStepsTheResultIsTheClippedSmoothing)
{
    using T = TypeParam;
    const RawImage<T> image = randomImage<T>(Size{21, 16}, this->random, -1.0, 1.0);
    auto settings = motionSettings<T>();
    // With no shock steps, denoise returns just the smoothed and clipped image, which can be
    // compared with the filter alone.
    settings.shockIterations = 0;
    settings.denoiseKind = 2;
    const RawImage<T> result = denoise(&this->engines.delegate, image, settings);
    // Size 7 has to match the default gaussianSize, which the settings above leave untouched. The
    // blur sees the negatives and the clip comes after it, the reverse of the bilateral order, so
    // clipping first would give other values.
    const RawImage<T> blurred = this->engines.filter.gaussianBlur(image, 7, settings.gaussianSigma);
    for (std::size_t i = 0; i < image.elementCount(); ++i)
        EXPECT_EQ(result.data()[i], std::max(blurred.data()[i], T(0))) << i;

    // The settings are reused, so the shock steps are still off. Radius 2 and sigmas 2.0 and 0.5
    // below must match the bilateral defaults, and the tolerance needs no factor because the peak
    // is at most 1.
    settings.denoiseKind = 1;
    const RawImage<T> bilateral = denoise(&this->engines.delegate, image, settings);
    const std::vector<double> expected = naiveBilateralDenoise(image, 2, 2.0, 0.5);
    for (std::size_t i = 0; i < image.elementCount(); ++i)
        EXPECT_NEAR(bilateral.data()[i], expected[i], this->tolerance) << i;
}

TYPED_TEST(EstimationDenoiseTest, UnknownKindAndBadSettingsAreRefused)
{
    using T = TypeParam;
    const RawImage<T> image(Size{8, 8}, T(0.5));
    auto settings = motionSettings<T>();
    settings.denoiseKind = 3;
    EXPECT_STATUS(denoise(&this->engines.delegate, image, settings), "Unknown denoiseKind", "", 3);
    // Each case starts again from the defaults, so just the setting under test can cause the
    // refusal.
    settings = motionSettings<T>();
    // Kind 2 selects the Gaussian smoothing, so the negative size belongs to the filter that is
    // chosen.
    settings.denoiseKind = 2;
    settings.gaussianSize = -7;
    EXPECT_THROW(denoise(&this->engines.delegate, image, settings), Status);
    settings = motionSettings<T>();
    // The cast makes this a 64-bit shift. Cut down to 32 bits the value would be 0 and look like a
    // harmless radius, so the check has to come before any narrowing.
    settings.bilateralSize = std::uint64_t(1) << 40;
    EXPECT_STATUS(denoise(&this->engines.delegate, image, settings), "Incorrect parameters",
                  "bilateralDenoise: radius is too large", 0);
    settings = motionSettings<T>();
    // One zero side is enough for a refusal, even though the other is 100.
    settings.shockTile = {0, 100};
    EXPECT_THROW(denoise(&this->engines.delegate, image, settings), Status);
}

}  // namespace
