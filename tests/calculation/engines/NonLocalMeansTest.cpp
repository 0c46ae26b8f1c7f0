/*
 * Checks the engine's non-local means denoising against a slow double-precision reference that
 * sums every patch afresh. Most tests build a seeded, noisy three-channel image, call the engine,
 * and compare each element with bruteForce, with the input itself or with another run of the
 * engine. bruteForce takes its weights from referenceWeight, which has a test of its own, so the
 * expected values rest on both. The last tests pin down which argument error is reported first and
 * which values are refused.
 */
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "calculation/engines/IPPFilterEngine.h"
#include "support/StatusMatchers.h"
#include "support/StubStepsDelegate.h"

namespace {

using Size = GeneralSize<std::size_t>;

// One set of arguments for both run and bruteForce. bruteForce does not read luma, so the tests
// that compare with it leave luma at 1. A radius of 2 means patches of 5 by 5 pixels.
struct Parameters {
    int radius = 2;
    float intensity = 25;
    float luma = 1;
    float lumaScale = 235;
    float chroma = 0.5f;
    float chromaScale = 240;
};

// A smooth YCbCr-like image with some noise.
RawImage<float> noisyImage(Size size, unsigned seed, float noise = 6)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-noise, noise);
    // The integer type selects the number of elements per pixel; a float in this place is a fill
    // value, as for the gray image further down.
    RawImage<float> image(size, std::uint64_t(3));
    for (std::size_t y = 0; y < size.height; ++y) {
        for (std::size_t x = 0; x < size.width; ++x) {
            float* p = image.pixel({x, y});
            // The gradient makes neighbouring patches differ a little even without noise. At (22,
            // 16) this channel is 60 + 110 + 48 = 218 before the noise is added.
            p[0] = 60 + 5 * float(x) + 3 * float(y) + dist(rng);
            p[1] = 128 + 2 * float(x) - float(y) + dist(rng);
            p[2] = 110 + float(y) + dist(rng);
        }
    }
    return image;
}

// Approximates 2^-a by computing the bits of a float directly. 1065353216 is the bit pattern of
// 1.0f, and each whole unit of a takes 2^23 off it, which lowers the exponent by one. Between
// whole units the result falls linearly: 0.5 gives 0.75, not 0.707. a must not be negative;
// bruteForce passes a sum of squares times a positive factor.
float referenceWeight(float a)
{
    const float v = (a * -8388608.0f) + 1065353216.0f;
    // Below 2^23 the pattern would be a denormal or negative, so the weight becomes 0. The negated
    // comparison also catches NaN, for which the plain test v < 8388608 would be false.
    if (!(v >= 8388608.0f)) return 0.0f;
    return std::bit_cast<float>(static_cast<std::uint32_t>(v));
}

// Every pixel, every offset, every patch pixel summed afresh, with the same
// border rules: rows truncated at the border, the window of columns held
// inside the image (the whole row when it is narrower than the window).
std::vector<double> bruteForce(const RawImage<float>& image, const Parameters& p)
{
    const std::ptrdiff_t W = image.width(), H = image.height(), R = p.radius;
    // Higher intensity shrinks the scaled distance and so raises the weights: intensity 0 gives
    // 3000, 25 gives about 115.4.
    const float X = 3000.0f / (p.intensity + 1.0f);
    const double k[3] = {1.0 / (double(p.lumaScale) * p.lumaScale), 1.0 / (double(p.chromaScale) * p.chromaScale),
                         1.0 / (double(p.chromaScale) * p.chromaScale)};
    auto I = [&](std::ptrdiff_t x, std::ptrdiff_t y, int c) { return double(image.data()[(y * W + x) * 3 + c]); };
    std::vector<double> out(W * H * 3);
    for (std::ptrdiff_t y = 0; y < H; ++y) {
        for (std::ptrdiff_t x = 0; x < W; ++x) {
            double acc[3] = {0, 0, 0}, wsum = 0;
            std::ptrdiff_t c0 = 0, c1 = W - 1;
            // std::clamp needs R <= W - 1 - R, which is exactly this condition. Narrower images
            // keep the whole row set above.
            if (W >= 2 * R + 1) {
                // Near a side border the window shifts instead of shrinking. With W = 23 and R =
                // 2, x = 0 gets centre 2 and columns 0 to 4.
                const std::ptrdiff_t centre = std::clamp(x, R, W - 1 - R);
                c0 = centre - R;
                c1 = centre + R;
            }
            for (std::ptrdiff_t dy = -7; dy <= 7; ++dy) {
                for (std::ptrdiff_t dx = -7; dx <= 7; ++dx) {
                    if (y + dy < 0 || y + dy >= H || x + dx < 0 || x + dx >= W) continue;
                    // Limits the rows so that both patches stay inside the image. With R = 2, y =
                    // 1 and dy = -1, up is min(2, 1, 0) = 0, so no row above the centre is
                    // compared.
                    const std::ptrdiff_t up = std::min({R, y, y + dy});
                    const std::ptrdiff_t down = std::min({R, H - 1 - y, H - 1 - y - dy});
                    double D = 0;
                    for (std::ptrdiff_t r = -up; r <= down; ++r) {
                        for (std::ptrdiff_t c = c0; c <= c1; ++c) {
                            // The shifted column can still leave the image. Such a pair adds
                            // nothing to D, and D is not rescaled for the missing pairs.
                            if (c + dx < 0 || c + dx >= W) continue;
                            for (int ch = 0; ch < 3; ++ch) {
                                const double d = I(c, y + r, ch) - I(c + dx, y + dy + r, ch);
                                D += d * d * k[ch];
                            }
                        }
                    }
                    // One weight per offset, taken from all three channels together, serves every
                    // channel.
                    const double w = referenceWeight(float(D) * X);
                    for (int ch = 0; ch < 3; ++ch) acc[ch] += w * I(x + dx, y + dy, ch);
                    wsum += w;
                }
            }
            // wsum is at least 1, because the offset (0, 0) is never skipped and has distance 0
            // and weight 1. Channel 0 takes the average in full; channels 1 and 2 are blended with
            // the input by p.chroma.
            out[(y * W + x) * 3] = acc[0] / wsum;
            for (int ch = 1; ch < 3; ++ch)
                out[(y * W + x) * 3 + ch] = I(x, y, ch) * (1 - p.chroma) + acc[ch] * p.chroma / wsum;
        }
    }
    return out;
}

template <typename T>
class NonLocalMeansTest : public ::testing::Test {
protected:
    RawImage<float> run(const RawImage<float>& image, const Parameters& p)
    {
        return engine.denoising(image, p.radius, p.intensity, p.luma, p.lumaScale, p.chroma, p.chromaScale);
    }

    // Declared before engine, whose initializer takes its address.
    StubStepsDelegate<T> set;
    IPPFilterEngine<T> engine{&set};
};

using Precisions = ::testing::Types<float, double>;
// Each test runs once per engine precision; the images stay float in both.
TYPED_TEST_SUITE(NonLocalMeansTest, Precisions);

// The tolerance scales with the expected value, so an expected 0 must be met exactly. A failed
// ASSERT leaves only this helper, and the calling test goes on. The size check comes first because
// the loop indexes both buffers.
void expectRelativelyNear(const RawImage<float>& actual, const std::vector<double>& expected, double tolerance)
{
    ASSERT_EQ(actual.elementCount(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_NEAR(double(actual.data()[i]), expected[i], tolerance * std::abs(expected[i])) << "element " << i;
}

TYPED_TEST(NonLocalMeansTest, MatchesBruteForceReference)
{
    // At 23 by 17 the 15 by 15 search area fits around the middle pixels and is cut off around the
    // others, so both situations are compared.
    const RawImage<float> image = noisyImage({23, 17}, 3);
    for (int radius : {1, 2, 3, 4}) {
        SCOPED_TRACE(radius);
        Parameters p;
        p.radius = radius;
        RawImage<float> result = this->run(image, p);
        EXPECT_EQ(result.size(), image.size());
        EXPECT_EQ(result.elementsPerPixel(), 3u);
        expectRelativelyNear(result, bruteForce(image, p), 1e-4);
    }
}

// A strip narrower than the patch read past its row of column sums.
TYPED_TEST(NonLocalMeansTest, NarrowImagesClampTheWindow)
{
    // Radius 3 needs seven columns, and each of these widths is below that, so bruteForce takes
    // its whole-row branch throughout.
    for (Size size : {Size{5, 20}, Size{1, 9}, Size{3, 1}, Size{1, 1}}) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
        const RawImage<float> image = noisyImage(size, 4);
        Parameters p;
        p.radius = 3;
        expectRelativelyNear(this->run(image, p), bruteForce(image, p), 1e-4);
    }
}

TYPED_TEST(NonLocalMeansTest, ThreadCountDoesNotChangeTheResult)
{
    // Large enough for the filter to fork a team.
    const RawImage<float> image = noisyImage({160, 121}, 5);
    Parameters p;
    // The setting outlives the test, so it is put back after both runs.
    const int saved = omp_get_max_threads();
    omp_set_num_threads(1);
    RawImage<float> one = this->run(image, p);
    omp_set_num_threads(8);
    RawImage<float> eight = this->run(image, p);
    omp_set_num_threads(saved);
    std::vector<double> reference(one.data(), one.data() + one.elementCount());
    expectRelativelyNear(eight, reference, 1e-5);
}

TYPED_TEST(NonLocalMeansTest, ChromaBlend)
{
    const RawImage<float> image = noisyImage({12, 10}, 6);
    Parameters p;
    // With chroma 0 the blend must return channels 1 and 2 bit for bit, hence exact equality.
    p.chroma = 0;
    RawImage<float> kept = this->run(image, p);
    for (std::size_t i = 0; i < image.elementCount(); i += 3) {
        EXPECT_EQ(kept.data()[i + 1], image.data()[i + 1]);
        EXPECT_EQ(kept.data()[i + 2], image.data()[i + 2]);
    }
    p.chroma = 1;
    expectRelativelyNear(this->run(image, p), bruteForce(image, p), 1e-4);
}

// All patch distances are 0, so all weights are 1 and the average is the value itself, up to
// rounding.
TYPED_TEST(NonLocalMeansTest, UniformImageIsUnchanged)
{
    RawImage<float> image(Size{15, 11}, std::uint64_t(3));
    for (std::size_t i = 0; i < image.elementCount(); i += 3) {
        image.data()[i] = 100;
        image.data()[i + 1] = 120;
        image.data()[i + 2] = 90;
    }
    RawImage<float> result = this->run(image, Parameters{});
    for (std::size_t i = 0; i < image.elementCount(); ++i)
        EXPECT_NEAR(result.data()[i], image.data()[i], 1e-4f * image.data()[i]);
}

TYPED_TEST(NonLocalMeansTest, LonelyPatchKeepsItsValues)
{
    // Intensity 0 and large noise: every other patch is far away, so only
    // the pixel's own weight 1 remains.
    const RawImage<float> image = noisyImage({9, 9}, 7, 200);
    Parameters p;
    // By the reference formula the distance factor is 3000 and the channel factors are 1, so a
    // squared patch difference above 126 / 3000 = 0.042 already gives weight 0. Chroma 1 keeps the
    // blend from hiding a wrong average.
    p.intensity = 0;
    p.lumaScale = 1;
    p.chromaScale = 1;
    p.chroma = 1;
    RawImage<float> result = this->run(image, p);
    for (std::size_t i = 0; i < image.elementCount(); ++i) EXPECT_EQ(result.data()[i], image.data()[i]);
}

TYPED_TEST(NonLocalMeansTest, WeightFollowsTheBitPattern)
{
    EXPECT_EQ(referenceWeight(0.0f), 1.0f);
    EXPECT_EQ(referenceWeight(0.5f), 0.75f);
    EXPECT_EQ(referenceWeight(1.0f), 0.5f);
    EXPECT_EQ(referenceWeight(2.5f), 0.1875f);
    // 126 units leave 127 - 126 = 1 in the exponent, the smallest normal float. Half a unit more
    // falls under the cutoff.
    EXPECT_EQ(referenceWeight(126.0f), std::numeric_limits<float>::min());
    EXPECT_EQ(referenceWeight(126.5f), 0.0f);
    EXPECT_EQ(referenceWeight(NAN), 0.0f);
}

// Calls with several bad arguments show which check wins: elements per pixel, then radius,
// intensity, luma and chroma.
TYPED_TEST(NonLocalMeansTest, ArgumentErrorsInOrder)
{
    const char* title = "Incorrect parameter";
    const RawImage<float> image = noisyImage({8, 8}, 1);
    const RawImage<float> gray(Size{8, 8}, 0.0f);
    const RawImage<float> four(Size{8, 8}, std::uint64_t(4), true);
    auto call = [&](const RawImage<float>& in, int radius, float intensity, float luma, float chroma) {
        return this->engine.denoising(in, radius, intensity, luma, 235, chroma, 240);
    };
    EXPECT_STATUS(call(gray, 0, -1, 2, 2), title,
                  "Input image in non-local means denoising must have 3 elements per pixel", 0);
    EXPECT_STATUS(call(four, 2, 0, 1, 0), title,
                  "Input image in non-local means denoising must have 3 elements per pixel", 0);
    EXPECT_STATUS(call(image, 0, -1, 2, 2), title,
                  "Radius of the patch in non-local means denoising must be in interval [1, 4]", 0);
    EXPECT_STATUS(call(image, 5, 0, 1, 0), title,
                  "Radius of the patch in non-local means denoising must be in interval [1, 4]", 0);
    EXPECT_STATUS(call(image, 1, -0.01f, 2, 2), title, "Intensity in non-local means denoising must be positive", 0);
    EXPECT_STATUS(call(image, 4, 0, 1.01f, 2), title, "Luma in non-local means denoising must be in interval [0, 1]",
                  0);
    EXPECT_STATUS(call(image, 4, 0, 1, -0.5f), title, "Chroma in non-local means denoising must be in interval [0, 1]",
                  0);
    // Each argument sits on an accepted limit: radius 4, intensity 0, luma 0 and chroma 1.
    // Intensity 0 passes although the message says "positive".
    EXPECT_NO_THROW(call(image, 4, 0, 0, 1));
}

// A NaN intensity slipped past the "below 0" test and every output was NaN;
// zero or non-finite scales did the same through their reciprocals.
TYPED_TEST(NonLocalMeansTest, NaNIntensityAndBadScalesAreRejected)
{
    const char* title = "Incorrect parameter";
    const RawImage<float> image = noisyImage({8, 8}, 1);
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_STATUS(this->engine.denoising(image, 2, NAN, 1, 235, 0.5f, 240), title,
                  "Intensity in non-local means denoising must be positive", 0);
    // All other arguments are valid here, so the message can only come from the scale under test.
    for (float scale : {0.0f, inf, NAN}) {
        EXPECT_STATUS(this->engine.denoising(image, 2, 1, 1, scale, 0.5f, 240), title,
                      "Luma scale in non-local means denoising must be finite and non-zero", 0);
        EXPECT_STATUS(this->engine.denoising(image, 2, 1, 1, 235, 0.5f, scale), title,
                      "Chroma scale in non-local means denoising must be finite and non-zero", 0);
    }
}

}  // namespace
