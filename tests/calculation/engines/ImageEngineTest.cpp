/*
 * Runs an image engine through its interface and checks pixel operations, gamma curves, dilation,
 * normalisation, folding, channel stacking, mirroring and YCbCr conversion. The typed fixture
 * wires the engine to its helper engines through a stub delegate, and each test body is compiled
 * and run for float and for double. Inputs are small literal images or draws from a fixed-seed
 * generator, and expected values come from hand-worked numbers or from plain reference loops
 * written beside the tests. Many comparisons are bit-exact, so the reference code has to repeat
 * the engine's order of operations and its precision. Tests also pin down which results share a
 * pixel buffer with their argument and which status a refused input gives.
 */
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

#include "calculation/engines/IMiscEngine.h"
#include "calculation/engines/IPPImageEngine.h"
#include "calculation/engines/IPPMathEngine.h"
#include "calculation/engines/IPPPatchEngine.h"
#include "calculation/engines/IPPSortEngine.h"
#include "platform/Morphology.h"
#include "support/StatusMatchers.h"
#include "support/StubStepsDelegate.h"

namespace {

using Size = GeneralSize<std::size_t>;

// Copies all of values into the new image without comparing counts, so the caller must pass no
// more than width x height x channels numbers. Samples are interleaved by pixel: in a 3-channel
// image, pixel i starts at value 3 * i.
template <typename T>
RawImage<T> makeImage(const Size& size, std::uint64_t channels, const std::vector<T>& values)
{
    RawImage<T> image(size, channels, false);
    std::copy(values.begin(), values.end(), image.data());
    return image;
}

// Returns a snapshot in a separate vector covering all channels. A later in-place operation on the
// image cannot change it, which is what the before-and-after comparisons in the tests rely on.
template <typename T>
std::vector<T> valuesOf(const RawImage<T>& image)
{
    const T* p = image.data();
    return std::vector<T>(p, p + image.elementCount());
}

// Draws in double and narrows each draw to T, so the float and double runs of a test see the same
// numbers up to rounding. The default range holds negative values as well as values above 1.
template <typename T>
std::vector<T> randomValues(std::size_t n, std::mt19937& rng, double lo = -1.0, double hi = 2.0)
{
    std::uniform_real_distribution<double> d(lo, hi);
    std::vector<T> v(n);
    for (T& x : v) x = static_cast<T>(d(rng));
    return v;
}

// Patches are drawn in the order of their position in kernels, one channel each. The index is set
// to 5 so that a test can tell a result whose index was reset to -1 from one that merely carried
// over the input's index.
template <typename T>
ImageGrid<T> randomGrid(const Size& gridSize, const Size& patchSize, std::mt19937& rng)
{
    std::vector<RawImage<T>> patches;
    for (std::size_t k = 0; k < gridSize.area(); ++k)
        patches.push_back(makeImage<T>(patchSize, 1, randomValues<T>(patchSize.area(), rng)));
    ImageGrid<T> grid(patches, gridSize);
    grid.index = 5;
    return grid;
}

// The bit depth passed on follows from the sample type, 8, 16 or 32 for the three types used here,
// so the two cannot disagree. As in makeImage, the sample count is not checked against the size.
template <typename P>
IntImage<P> makeRgb(const Size& size, const std::vector<P>& samples)
{
    IntImage<P> image(size, 3, 8 * sizeof(P), false);
    std::copy(samples.begin(), samples.end(), image.data());
    return image;
}

// ---------------------------------------------------------------------------
// Engine over T: operations whose arithmetic is in T.

// Only createFilled is used by the image engine; the rest is not reached.
template <typename T>
class FilledOnlyMiscEngine : public IMiscEngine<T> {
public:
    RawImage<T> createFilled(const GeneralSize<std::size_t>& size, T value) override
    {
        // Counted so that NormalizeSumOfZerosGivesZeros can tell whether the engine took the path
        // that builds a filled image or the path that divides.
        ++calls;
        return RawImage<T>(size, value);
    }
    // Throwing instead of returning a dummy value makes an unexpected call from the engine show up
    // as a test failure, not as a plausible-looking result.
    std::pair<T, T> centerOfMass(const RawImage<T>&, bool) override { throw std::logic_error("not used"); }
    ImageGrid<T> circularShiftPatches(const ImageGrid<T>&, const GeneralSize<std::int32_t>&) override
    {
        throw std::logic_error("not used");
    }
    RawImage<T> circularShift(const RawImage<T>&, const GeneralSize<std::int32_t>&) override
    {
        throw std::logic_error("not used");
    }
    RawImage<Complex<T>> toComplex(const RawImage<T>&) override { throw std::logic_error("not used"); }
    void fill(T*, std::uint32_t, T) override { throw std::logic_error("not used"); }
    RawImage<T> rowMedians(const RawImage<T>&) override { throw std::logic_error("not used"); }

    // Starts at 0 in each test, because GoogleTest builds a new fixture object per test.
    int calls = 0;
};

// Owns the engine under test and the helpers it reaches through the delegate. Because the delegate
// stores plain addresses of members, the fixture must stay in place while a test uses it. Member
// order matters too: members are destroyed in reverse, so the engine goes first, then the
// delegate, then the helpers.
template <typename T>
class ImageEngineTest : public ::testing::Test {
protected:
    // The body runs after all members are constructed, so the engine's own constructor has already
    // run by the time these pointers are set. The engine's operations may be called only from here
    // on.
    ImageEngineTest()
    {
        delegate.math = &math;
        delegate.sort = &sort;
        delegate.misc = &misc;
        delegate.patch = &patch;
        delegate.image = &engine;
    }

    IPPMathEngine<T> math;
    IPPSortEngine<T> sort;
    IPPPatchEngine<T> patch;
    FilledOnlyMiscEngine<T> misc;
    StubStepsDelegate<T> delegate;
    IPPImageEngine<T> engine{&delegate};
    // Tests call through the interface reference, so they exercise the virtual functions that
    // other engines would call. It must be declared after engine, which it is bound to.
    IImageEngine<T>& api = engine;
    // The fixed seed makes a failure repeatable. Each test starts from the same state, so adding a
    // draw in a test shifts the later random inputs of that test but not those of others.
    std::mt19937 rng{12345};

    // Tolerance for comparisons with a reference computed in long double.
    static constexpr double tolerance = (std::is_same_v<T, float>) ? 2e-7 : 1e-15;
};

using ElementTypes = ::testing::Types<float, double>;
// Instantiates each test below once per element type. Inside the bodies, fixture members need
// this-> because the base class depends on the type parameter.
TYPED_TEST_SUITE(ImageEngineTest, ElementTypes);

TYPED_TEST(ImageEngineTest, GetChannelTakesOneValuePerPixel)
{
    using T = TypeParam;
    const std::vector<T> v{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    const RawImage<T> image = makeImage<T>({3, 2}, 3, v);
    // Channel c of pixel i sits at 3 * i + c. For c = 1 and i = 2 that is index 7, which holds the
    // value 8. Asking for channel 3 is one past the last, and the status carries that number back.
    for (std::uint64_t c = 0; c < 3; ++c) {
        const RawImage<T> channel = this->api.getChannel(image, c);
        ASSERT_EQ(channel.size(), Size(3, 2));
        ASSERT_EQ(channel.elementsPerPixel(), 1u);
        for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(channel.data()[i], v[3 * i + c]);
    }
    EXPECT_STATUS(this->api.getChannel(image, 3), "Incorrect parameters",
                  "getChannel: Requested color channel was not found", 3);

    // A one-channel image could be returned as it is, but the result must own its pixels: writing
    // 42 into the copy has to leave the source at 5.
    const RawImage<T> gray = makeImage<T>({2, 1}, 1, {5, 6});
    RawImage<T> copy = this->api.getChannel(gray, 0);
    copy.data()[0] = 42;
    EXPECT_EQ(gray.data()[0], T(5));
}

TYPED_TEST(ImageEngineTest, SetChannelWritesOneChannelOrNothing)
{
    using T = TypeParam;
    RawImage<T> image = makeImage<T>({2, 1}, 3, {1, 2, 3, 4, 5, 6});
    // Channel 1 of the two pixels lies at indices 1 and 4, so 2 becomes 7 and 5 becomes 8 while
    // the other four samples stay.
    this->api.setChannel(image, makeImage<T>({2, 1}, 1, {7, 8}), 1);
    EXPECT_EQ(valuesOf(image), (std::vector<T>{1, 7, 3, 4, 8, 6}));

    // The channel is checked before the size.
    EXPECT_STATUS(this->api.setChannel(image, makeImage<T>({3, 1}, 1, {0, 0, 0}), 5), "Incorrect parameters",
                  "setChannel: Requested color channel was not found", 5);
    // A 1 x 2 channel has as many values as the 2 x 1 image, so this case passes only if width and
    // height are compared, not just the number of pixels.
    EXPECT_STATUS(this->api.setChannel(image, makeImage<T>({1, 2}, 1, {0, 0}), 0), "Incorrect parameters",
                  "setChannel: source image and channel must have the same size", 0);
    // Both refused calls must leave the image as the first, successful call left it.
    EXPECT_EQ(valuesOf(image), (std::vector<T>{1, 7, 3, 4, 8, 6}));
}

TYPED_TEST(ImageEngineTest, GrayscaleWeightsAndOrder)
{
    using T = TypeParam;
    // The three weights add up to exactly 1 in double, but rounded to float and summed in this
    // order they give 0.99999994. White therefore comes out one step below 1 for float, and the
    // expected values differ by type.
    const bool isFloat = std::is_same_v<T, float>;
    const RawImage<T> image = makeImage<T>({2, 1}, 3, {1, 1, 1, 0.5, 0.5, 0.5});
    const RawImage<T> gray = this->api.toGrayscale(image);
    ASSERT_EQ(gray.elementsPerPixel(), 1u);
    EXPECT_EQ(gray.data()[0], isFloat ? T(0.99999994f) : T(1));
    EXPECT_EQ(gray.data()[1], isFloat ? T(0.49999997f) : T(0.5));

    // Random pixels against the weighted sum in the same order.
    const Size size{7, 5};
    const std::vector<T> v = randomValues<T>(3 * size.area(), this->rng);
    const RawImage<T> random = this->api.toGrayscale(makeImage<T>(size, 3, v));
    // The weights are narrowed to T before the multiplication. Working in double and narrowing at
    // the end could round differently and break the exact comparison below, as could another
    // grouping of the sum.
    const T wR = static_cast<T>(0.298936021293776);
    const T wG = static_cast<T>(0.587043074451121);
    const T wB = static_cast<T>(0.114020904255103);
    for (std::size_t i = 0; i < size.area(); ++i)
        EXPECT_EQ(random.data()[i], (v[3 * i] * wR + v[3 * i + 1] * wG) + v[3 * i + 2] * wB) << i;
}

TYPED_TEST(ImageEngineTest, GrayscaleSaturatedGivesOneAtAnySaturatedChannel)
{
    using T = TypeParam;
    const T nan = std::numeric_limits<T>::quiet_NaN();
    // Five pixels: saturated in the first channel, saturated in the last, just below 1, NaN in the
    // first with small values after it, and a 7 followed by NaN. The last one must still give 1,
    // since one channel of at least 1 is enough whatever the others hold.
    const RawImage<T> image = makeImage<T>({5, 1}, 3, {1, 0, 0, 0, 0, 1, 0.999, 0.2, 0.2, nan, 0.1, 0.1, 0.3, 7, nan});
    const RawImage<T> gray = this->api.toGrayscaleSaturated(image);
    const RawImage<T> weighted = this->api.toGrayscale(image);
    EXPECT_EQ(gray.data()[0], T(1));
    EXPECT_EQ(gray.data()[1], T(1));
    // With no channel at 1 or above, the result must be bit-identical to that of toGrayscale, so
    // both have to use the same weights in the same order.
    EXPECT_EQ(gray.data()[2], weighted.data()[2]);
    EXPECT_TRUE(std::isnan(gray.data()[3]));  // NaN is not "at least 1"
    EXPECT_EQ(gray.data()[4], T(1));
}

// A one-channel image used to make every pixel write three samples into a
// one-value-per-pixel buffer; now it is refused before anything is built.
TYPED_TEST(ImageEngineTest, ThreeChannelOperationsRefuseOtherChannelCounts)
{
    using T = TypeParam;
    const RawImage<T> gray = makeImage<T>({4, 3}, 1, std::vector<T>(12, T(0.5)));
    EXPECT_STATUS(this->api.toGrayscale(gray), "Incorrect configuration parameters",
                  "toGrayscale: image must have three channels", 0);
    EXPECT_STATUS(this->api.toGrayscaleSaturated(gray), "Incorrect configuration parameters",
                  "toGrayscaleSaturated: image must have three channels", 0);
    EXPECT_STATUS(this->api.gammaDecompress(gray), "Incorrect configuration parameters",
                  "Gamma decompression is only supported for 3-component pixel data", 0);
    // The check runs the other way here: toRGB expands one value into three and refuses an image
    // that already has three.
    EXPECT_STATUS(this->api.toRGB(makeImage<T>({1, 1}, 3, {1, 2, 3})), "Incorrect parameters",
                  "toRGB: source image must be in grayscale", 0);
    // Two channels used to be read as three, past the end of the buffer.
    EXPECT_STATUS(this->api.averageChannels(makeImage<T>({2, 2}, 2, std::vector<T>(8, T(1)))),
                  "Incorrect configuration parameters", "averageChannels: image must have three channels", 0);
}

TYPED_TEST(ImageEngineTest, AveragesOfThree)
{
    using T = TypeParam;
    const Size size{3, 4};
    const std::vector<T> v = randomValues<T>(3 * size.area(), this->rng);
    // The expected value adds left to right and then divides by 3. Multiplying by a rounded third,
    // or adding in another order, can differ in the last bit, and the comparison is exact.
    const RawImage<T> average = this->api.averageChannels(makeImage<T>(size, 3, v));
    for (std::size_t i = 0; i < size.area(); ++i)
        EXPECT_EQ(average.data()[i], ((v[3 * i] + v[3 * i + 1]) + v[3 * i + 2]) / T(3));

    // For one channel there is nothing to average, and the result must be a copy with its own
    // buffer: writing 9 into it may not reach the source.
    const RawImage<T> gray = makeImage<T>({2, 1}, 1, {1, 2});
    RawImage<T> copy = this->api.averageChannels(gray);
    copy.data()[0] = 9;
    EXPECT_EQ(gray.data()[0], T(1));

    std::deque<RawImage<T>> images;
    // Four images go in, but the expected mean below uses the first three and divides by 3, so the
    // fourth must have no influence.
    for (int k = 0; k < 4; ++k) images.push_back(makeImage<T>(size, 1, randomValues<T>(size.area(), this->rng)));
    const RawImage<T> merged = this->api.mergeChannels(images);
    for (std::size_t i = 0; i < size.area(); ++i)
        EXPECT_EQ(merged.data()[i], ((images[0].data()[i] + images[1].data()[i]) + images[2].data()[i]) / T(3));

    // A single image comes back with its values unchanged but in a buffer of its own, so writing
    // to the result leaves gray as it was.
    RawImage<T> single = this->api.mergeChannels({gray});
    single.data()[1] = 9;
    EXPECT_EQ(valuesOf(gray), (std::vector<T>{1, 2}));

    // Engines throw only Status across the plug-in's engines.
    EXPECT_STATUS(this->api.mergeChannels({}), "Incorrect configuration parameters",
                  "mergeChannels: one or at least three images are needed", 0);
    // Two images are refused just like none: one image is a plain copy, and the mean needs three.
    EXPECT_STATUS(this->api.mergeChannels({gray, gray}), "Incorrect configuration parameters",
                  "mergeChannels: one or at least three images are needed", 0);
}

// mergeChannels used to read images 1 and 2 over image 0's size unchecked.
TYPED_TEST(ImageEngineTest, MergeChannelsRefusesImagesOfDifferentSizes)
{
    using T = TypeParam;
    const RawImage<T> big(Size{4, 4}, T(1));
    const RawImage<T> small(Size{2, 2}, T(1));
    // Same width as big but one row higher. Reading it over the size of big would stay within its
    // buffer, yet it must be refused as well, because the rule is equal size and not merely enough
    // pixels.
    const RawImage<T> tall(Size{4, 5}, T(1));
    // The odd image is placed second and then third, so a comparison that stops after the first
    // pair does not pass.
    for (const auto& images : {std::deque<RawImage<T>>{big, small, big}, std::deque<RawImage<T>>{big, big, small},
                               std::deque<RawImage<T>>{big, tall, big}})
        EXPECT_STATUS(this->api.mergeChannels(images), "Incorrect configuration parameters",
                      "mergeChannels: images must have the same size", 0);
}

TYPED_TEST(ImageEngineTest, ToRgbRepeatsTheValue)
{
    using T = TypeParam;
    // Each gray value fills the three samples of its pixel before the next pixel starts, so the
    // result is interleaved, not three planes one after another.
    const RawImage<T> rgb = this->api.toRGB(makeImage<T>({2, 2}, 1, {1, 2, 3, 4}));
    EXPECT_EQ(rgb.size(), Size(2, 2));
    EXPECT_EQ(rgb.elementsPerPixel(), 3u);
    EXPECT_EQ(valuesOf(rgb), (std::vector<T>{1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4}));
}

TYPED_TEST(ImageEngineTest, FloatConversionSharesOnlyForFloat)
{
    using T = TypeParam;
    const RawImage<T> image = makeImage<T>({3, 1}, 1, {T(0.1), T(-2), T(1e-3)});
    // For float the result is another handle on the same pixels, so the 5 written through f below
    // appears in image, even though image is const. For double a converted copy is made and image
    // keeps its -2.
    RawImage<float> f = this->api.toFloat(image);
    EXPECT_EQ(valuesOf(f), (std::vector<float>{0.1f, -2.0f, 1e-3f}));
    f.data()[1] = 5.0f;
    EXPECT_EQ(image.data()[1], (std::is_same_v<T, float>) ? T(5) : T(-2));

    const RawImage<float> back = makeImage<float>({2, 1}, 1, {0.1f, 3.0f});
    const RawImage<T> t = this->api.fromFloat(back);
    // Widening 0.1f to double keeps the float's rounding error, so the expected value is T(0.1f)
    // and not T(0.1).
    EXPECT_EQ(valuesOf(t), (std::vector<T>{T(0.1f), T(3)}));
}

TYPED_TEST(ImageEngineTest, EmptyImagesGiveEmptyResults)
{
    using T = TypeParam;
    // Width 0 with height 3 has no pixels but still has a shape. The operations must return that
    // shape, 0 x 3, rather than fail or collapse it to 0 x 0.
    const RawImage<T> empty(Size{0, 3}, std::uint64_t(3), false);
    EXPECT_EQ(this->api.toGrayscale(empty).size(), Size(0, 3));
    EXPECT_EQ(this->api.averageChannels(empty).size(), Size(0, 3));
    EXPECT_EQ(this->api.getChannel(empty, 2).size(), Size(0, 3));
    EXPECT_EQ(this->api.toFloat(empty).size(), Size(0, 3));
    EXPECT_EQ(this->api.mirror(empty, 2).size(), Size(0, 3));
    EXPECT_EQ(this->api.gammaCompress(empty).size(), Size(0, 3));
}

// ---------------------------------------------------------------------------
// Gamma curves

template <typename T>
T encodeReference(T x)
{
    // The argument order lets NaN through: std::max(x, 0) and std::min(x, 1) return their first
    // argument when the comparison is false, which it is for NaN. With the arguments swapped, NaN
    // would turn into 0.
    x = std::min(std::max(x, T(0)), T(1));
    // The constants are rounded to T before use, so this can be compared bit for bit with the
    // engine. The threshold itself belongs to the linear branch.
    return x <= T(0.0031308) ? T(12.92) * x : T(1.055) * std::pow(x, T(1) / T(2.4)) - T(0.055);
}

TYPED_TEST(ImageEngineTest, GammaCompressEdgeValues)
{
    using T = TypeParam;
    const T threshold = T(0.0031308);
    const T nan = std::numeric_limits<T>::quiet_NaN();
    // In order: below the range, exactly on the threshold, above the range, the upper end, a mid
    // value on the power branch, and NaN. The first is clamped to 0, the third to 1 before
    // encoding, and NaN must stay NaN.
    const RawImage<T> image = makeImage<T>({6, 1}, 1, {T(-0.2), threshold, T(2), T(1), T(0.5), nan});
    const RawImage<T> result = this->api.gammaCompressGray(image);
    // Encoding 1 gives 1.055 - 0.055, which in binary arithmetic falls just under 1: 0.99999994 in
    // float and 1 - 2^-53 in double. Tests that expect an encoded 1 must compare with this value.
    const T one = T(1.055) - T(0.055);
    EXPECT_EQ(one, (std::is_same_v<T, float>) ? T(0.99999994f) : T(1) - std::ldexp(T(1), -53));
    EXPECT_EQ(result.data()[0], T(0));
    EXPECT_EQ(result.data()[1], T(12.92) * threshold);
    EXPECT_EQ(result.data()[2], one);
    EXPECT_EQ(result.data()[3], one);
    EXPECT_EQ(result.data()[4], encodeReference(T(0.5)));
    EXPECT_TRUE(std::isnan(result.data()[5]));
    // The argument itself holds the new values.
    EXPECT_EQ(image.data(), result.data());
    EXPECT_EQ(image.data()[3], one);
}

TYPED_TEST(ImageEngineTest, GammaRoundTripFollowsTheSrgbCurve)
{
    using T = TypeParam;
    const Size size{17, 9};
    const std::vector<T> v = randomValues<T>(3 * size.area(), this->rng, 0.0, 1.0);
    const RawImage<T> image = makeImage<T>(size, 3, v);
    this->api.gammaCompress(image);
    for (std::size_t k = 0; k < v.size(); ++k) {
        const long double x = v[k];
        // Computed in long double from the original sample, apart from the engine's own
        // arithmetic. The engine may differ by 4 tolerances, that is 8e-7 for float and 4e-15 for
        // double.
        const long double srgb = x <= 0.0031308L ? 12.92L * x : 1.055L * std::pow(x, 1.0L / 2.4L) - 0.055L;
        EXPECT_NEAR(image.data()[k], srgb, 4 * this->tolerance) << k;
    }
    // Works on the values the compression above left in the same buffer, so the order of the two
    // calls matters. The originals survive in v. The bound is wider than before because the error
    // of the first pass is carried through the second curve.
    this->api.gammaDecompress(image);
    for (std::size_t k = 0; k < v.size(); ++k) EXPECT_NEAR(image.data()[k], v[k], 16 * this->tolerance) << k;
}

TYPED_TEST(ImageEngineTest, GammaDecompressEdgeValues)
{
    using T = TypeParam;
    // 0.04045 is the last value on the linear branch and 0.0405 lies just above it, on the power
    // branch. -1 and 3 are clamped to 0 and 1. All values are 3-channel samples because
    // decompression refuses other channel counts.
    const RawImage<T> image = makeImage<T>({2, 1}, 3, {T(0.04045), T(1), T(-1), T(3), T(0.5), T(0.0405)});
    this->api.gammaDecompress(image);
    EXPECT_EQ(image.data()[0], T(0.04045) / T(12.92));
    EXPECT_EQ(image.data()[1], T(1));
    EXPECT_EQ(image.data()[2], T(0));
    EXPECT_EQ(image.data()[3], T(1));
    EXPECT_EQ(image.data()[4], std::pow((T(0.5) + T(0.055)) / T(1.055), T(2.4)));
    EXPECT_EQ(image.data()[5], std::pow((T(0.0405) + T(0.055)) / T(1.055), T(2.4)));
}

TYPED_TEST(ImageEngineTest, GammaCompressGrayRewritesOnlyTheFirstPlane)
{
    using T = TypeParam;
    const std::vector<T> v{2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
    const RawImage<T> image = makeImage<T>({2, 2}, 3, v);
    this->api.gammaCompressGray(image);
    const T one = T(1.055) - T(0.055);
    // The gray variant rewrites width x height = 4 values from the start of the buffer. With
    // interleaved samples these are the whole of pixel 0 and the first sample of pixel 1, and the
    // remaining eight stay at 2.
    for (std::size_t k = 0; k < v.size(); ++k) EXPECT_EQ(image.data()[k], k < 4 ? one : T(2)) << k;
    // This pass covers all twelve samples. The first four already hold the encoded 1 and are
    // encoded a second time, which must leave them at the same value.
    this->api.gammaCompress(image);
    for (std::size_t k = 0; k < v.size(); ++k) EXPECT_EQ(image.data()[k], one) << k;
}

// ---------------------------------------------------------------------------
// Dilation

template <typename T>
std::vector<T> dilateReference(const std::vector<T>& in, const Size& size, const std::vector<unsigned char>& mask,
                               const Size& maskSize)
{
    // Signed on purpose: x + i - ax becomes negative at the left and top borders, and an unsigned
    // type would wrap to a huge index before the clamp could act.
    const long w = static_cast<long>(size.width), h = static_cast<long>(size.height);
    // The anchor is half the mask size rounded down: cell 1 for a width of 3, cell 2 for a width
    // of 4. Even-sized masks therefore reach one pixel further to the left and up than to the
    // right and down.
    const long ax = static_cast<long>(maskSize.width / 2), ay = static_cast<long>(maskSize.height / 2);
    std::vector<T> out(in.size());
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) {
            // The maximum is taken in float even when T is double, so the expected values have
            // float precision in both runs. At least one mask cell must be set, otherwise minus
            // infinity would remain as the result.
            float best = -std::numeric_limits<float>::infinity();
            for (long j = 0; j < static_cast<long>(maskSize.height); ++j)
                for (long i = 0; i < static_cast<long>(maskSize.width); ++i) {
                    // Any non-zero byte selects the cell; its magnitude has no weight.
                    if (!mask[j * maskSize.width + i]) continue;
                    // Positions outside the image take the nearest border pixel. At x = 0 with a
                    // width-3 mask, cell 0 points at -1 and is clamped to 0. This needs an image
                    // of at least 1 x 1, since std::clamp requires low <= high.
                    const long sx = std::clamp(x + i - ax, 0L, w - 1);
                    const long sy = std::clamp(y + j - ay, 0L, h - 1);
                    best = std::max(best, static_cast<float>(in[sy * w + sx]));
                }
            out[y * w + x] = static_cast<T>(best);
        }
    return out;
}

// One byte per mask cell, row by row. Values must hold as many bytes as size has cells; an empty
// list goes with a 0 x 0 mask.
RawImage<unsigned char> makeMask(const Size& size, const std::vector<unsigned char>& values)
{
    return RawImage<unsigned char>(values.data(), size, 1);
}

TYPED_TEST(ImageEngineTest, DilateMatchesBruteForceForRandomMasks)
{
    using T = TypeParam;
    // 256 x 130 with the larger elements is enough work to split its rows over threads.
    const Size imageSizes[] = {{1, 1}, {1, 7}, {9, 1}, {2, 2}, {13, 8}, {32, 17}, {256, 130}};
    const Size maskSizes[] = {{1, 1}, {3, 1}, {1, 4}, {2, 2}, {3, 3}, {4, 3}, {5, 6}, {7, 7}, {15, 2}};
    std::bernoulli_distribution coin(0.4);
    for (const Size& size : imageSizes)
        for (const Size& maskSize : maskSizes) {
            std::vector<unsigned char> mask(maskSize.area());
            // Set cells get a value from 1 to 255 instead of plain 1, which checks that non-zero
            // bytes of any size are treated alike. The + 1 keeps the remainder from producing a 0.
            for (auto& m : mask) m = coin(this->rng) ? static_cast<unsigned char>(1 + this->rng() % 255) : 0;
            mask[this->rng() % mask.size()] = 7;  // never an empty element
            const std::vector<T> v = randomValues<T>(size.area(), this->rng, -10.0, 10.0);
            const std::vector<T> expected = dilateReference(v, size, mask, maskSize);
            const RawImage<T> image = makeImage<T>(size, 1, v);
            const RawImage<T> dilated = this->api.dilate(image, makeMask(maskSize, mask));
            ASSERT_EQ(dilated.size(), size);
            EXPECT_EQ(valuesOf(dilated), expected)
                << size.width << "x" << size.height << " by " << maskSize.width << "x" << maskSize.height;
            EXPECT_EQ(valuesOf(image), v) << "dilate must not touch its argument";

            // The in-place call gets a fresh image, because it overwrites its argument and the
            // const image above is needed unchanged. Both calls must agree with the same
            // reference.
            RawImage<T> inPlace = makeImage<T>(size, 1, v);
            this->api.dilateInplace(inPlace, makeMask(maskSize, mask));
            EXPECT_EQ(valuesOf(inPlace), expected) << "in place " << size.width << "x" << size.height << " by "
                                                   << maskSize.width << "x" << maskSize.height;
        }
}

TYPED_TEST(ImageEngineTest, DilateSmallElements)
{
    using T = TypeParam;
    const RawImage<T> image = makeImage<T>({4, 2}, 1, {1, 5, 2, 0, -1, -3, 4, 4});
    EXPECT_EQ(valuesOf(this->api.dilate(image, makeMask({1, 1}, {1}))), valuesOf(image));
    // For the first pixel the cells read 1 (the border repeated), 1 and 5, so it becomes 5. The
    // last pixel of the first row reads 2, 0, 0 and becomes 2. The second row does not mix in, as
    // the mask is one row high.
    EXPECT_EQ(valuesOf(this->api.dilate(image, makeMask({3, 1}, {1, 1, 1}))),
              (std::vector<T>{5, 5, 5, 2, -1, 4, 4, 4}));
    // Only the non-zero cells count: {0, 0, 1} with anchor 1 takes the right neighbour.
    EXPECT_EQ(valuesOf(this->api.dilate(image, makeMask({3, 1}, {0, 0, 1}))),
              (std::vector<T>{5, 2, 0, 0, -3, 4, 4, 4}));
}

TYPED_TEST(ImageEngineTest, DilateInplaceSharesItsBufferOnlyForFloat)
{
    using T = TypeParam;
    RawImage<T> image = makeImage<T>({3, 1}, 1, {1, 2, 3});
    // Copying a RawImage shares its pixels, so sharer shows where the engine writes. For float the
    // result lands in the shared buffer and sharer changes too. For double, image ends up with a
    // different buffer and sharer keeps 1, 2, 3. Code holding another copy must not count on
    // either outcome for both types.
    const RawImage<T> sharer = image;
    this->api.dilateInplace(image, makeMask({3, 1}, {1, 1, 1}));
    EXPECT_EQ(valuesOf(image), (std::vector<T>{2, 3, 3}));
    EXPECT_EQ(valuesOf(sharer), (std::is_same_v<T, float>) ? (std::vector<T>{2, 3, 3}) : (std::vector<T>{1, 2, 3}));
}

TYPED_TEST(ImageEngineTest, DilateRefusesAnEmptyElement)
{
    using T = TypeParam;
    RawImage<T> image = makeImage<T>({3, 1}, 1, {1, 2, 3});
    EXPECT_STATUS(this->api.dilate(image, makeMask({2, 2}, {0, 0, 0, 0})), "Calculation error",
                  "MorphologyInit: Error occurred during morphology state structure initialization",
                  morphology::ZeroMaskError);
    // A 0 x 0 mask fails already while the state size is computed, so the status differs from that
    // of a mask of valid size whose cells are all zero. The in-place call must not have touched
    // the image in that case.
    EXPECT_STATUS(this->api.dilateInplace(image, makeMask({0, 0}, {})), "Calculation error",
                  "MorphologyGetSize: Error occurred during computing size of the morphology state structure.",
                  morphology::SizeError);
    EXPECT_EQ(valuesOf(image), (std::vector<T>{1, 2, 3}));
}

// ---------------------------------------------------------------------------
// Normalisation

TYPED_TEST(ImageEngineTest, NormalizeSumDividesByTheSum)
{
    using T = TypeParam;
    const Size size{5, 3};
    const std::vector<T> v = randomValues<T>(size.area(), this->rng, 0.0, 1.0);
    const RawImage<T> normalized = this->api.normalizeSum(makeImage<T>(size, 1, v));
    // Summed in long double, so the reference adds almost no rounding error of its own to the
    // tolerance below.
    long double sum = 0;
    for (T x : v) sum += x;
    ASSERT_EQ(normalized.size(), size);
    long double total = 0;
    for (std::size_t k = 0; k < v.size(); ++k) {
        EXPECT_NEAR(normalized.data()[k], v[k] / sum, this->tolerance) << k;
        total += normalized.data()[k];
    }
    EXPECT_NEAR(total, 1.0L, 8 * this->tolerance);

    // A negative sum divides by that negative number.
    EXPECT_EQ(valuesOf(this->api.normalizeSum(makeImage<T>({3, 1}, 1, {-1, -2, 1}))),
              (std::vector<T>{T(0.5), T(1), T(-0.5)}));
    // Several values per pixel: the first width x height values, one-channel result.
    const RawImage<T> rgb = this->api.normalizeSum(makeImage<T>({2, 1}, 3, {1, 3, 100, 100, 100, 100}));
    EXPECT_EQ(rgb.elementsPerPixel(), 1u);
    // The sum is 1 + 3 = 4, giving 0.25 and 0.75. The 100s lie beyond the first width x height = 2
    // values and take part neither in the sum nor in the result.
    EXPECT_EQ(valuesOf(rgb), (std::vector<T>{T(0.25), T(0.75)}));
}

TYPED_TEST(ImageEngineTest, NormalizeSumOfZerosGivesZeros)
{
    using T = TypeParam;
    // The values are not all zero, but 1 and -1 cancel, so the sum is exactly 0. The test for the
    // zero case is thus on the sum and not on the individual values, and the result is zeros
    // throughout.
    const RawImage<T> zeros = makeImage<T>({3, 2}, 1, {1, -1, 0, 0, -0.0, 0});
    const RawImage<T> normalized = this->api.normalizeSum(zeros);
    EXPECT_EQ(this->misc.calls, 1);
    EXPECT_EQ(normalized.size(), Size(3, 2));
    EXPECT_EQ(valuesOf(normalized), std::vector<T>(6, T(0)));

    // A NaN sum is not 0: it divides.
    const RawImage<T> nan = this->api.normalizeSum(makeImage<T>({2, 1}, 1, {std::numeric_limits<T>::quiet_NaN(), 1}));
    EXPECT_TRUE(std::isnan(nan.data()[1]));
    // Still one call from the first image: the NaN image went through the division and did not ask
    // for a filled one.
    EXPECT_EQ(this->misc.calls, 1);
}

TYPED_TEST(ImageEngineTest, NormalizeSumPatchesNormalizesEveryPatch)
{
    using T = TypeParam;
    ImageGrid<T> grid = randomGrid<T>({3, 2}, {4, 4}, this->rng);
    // One patch of zeros puts the zero-sum case into the grid, so patches that divide and a patch
    // that cannot are handled in the same call.
    grid.kernels[4] = RawImage<T>(Size{4, 4}, T(0));
    const std::vector<T> before = valuesOf(grid.kernels[0]);
    const ImageGrid<T> normalized = this->api.normalizeSumPatches(grid);
    // The input's index of 5 is not carried over; the new grid starts at -1 while keeping the
    // layout.
    EXPECT_EQ(normalized.index, -1);
    EXPECT_EQ(normalized.gridSize, Size(3, 2));
    ASSERT_EQ(normalized.kernels.size(), 6u);
    for (std::size_t k = 0; k < 6; ++k)
        EXPECT_EQ(valuesOf(normalized.kernels[k]), valuesOf(this->api.normalizeSum(grid.kernels[k]))) << k;
    EXPECT_EQ(valuesOf(grid.kernels[0]), before);
}

TYPED_TEST(ImageEngineTest, NormalizeByMaxUsesOneCommonMaximum)
{
    using T = TypeParam;
    std::vector<RawImage<T>> images{makeImage<T>({2, 1}, 1, {1, 2}), makeImage<T>({3, 1}, 1, {4, -1, 0})};
    // Shares pixels with images[0] before the call. It must still read 1, 2 afterwards, which
    // shows that the vector element received a new image.
    const RawImage<T> sharer = images[0];
    this->api.normalizeByMax(images);
    // The largest value over both images is 4, so 1 and 2 become 0.25 and 0.5 although the first
    // image's own maximum is 2. The images may differ in size.
    EXPECT_EQ(valuesOf(images[0]), (std::vector<T>{T(0.25), T(0.5)}));
    EXPECT_EQ(valuesOf(images[1]), (std::vector<T>{T(1), T(-0.25), T(0)}));
    // The element was replaced, not written into.
    EXPECT_EQ(valuesOf(sharer), (std::vector<T>{1, 2}));

    // With no images there is no maximum to look for, and the call must return quietly instead of
    // reporting a division by zero.
    std::vector<RawImage<T>> none;
    EXPECT_NO_THROW(this->api.normalizeByMax(none));
    EXPECT_TRUE(none.empty());
}

TYPED_TEST(ImageEngineTest, NormalizeByMaxOfZeroMaximumChangesNothing)
{
    using T = TypeParam;
    // All zero, and an image whose value of largest magnitude is negative.
    for (const std::vector<T>& v : {std::vector<T>{0, 0, 0}, std::vector<T>{-3, 2, 0}}) {
        std::vector<RawImage<T>> images{makeImage<T>({3, 1}, 1, v), RawImage<T>(Size{2, 2}, T(0))};
        // Shares the buffer, so the two checks below cover both ways of changing the image: the
        // same data pointer means the element was not replaced, and equal values mean it was not
        // written into.
        const RawImage<T> first = images[0];
        EXPECT_STATUS(this->api.normalizeByMax(images), "Cannot divide by zero", "", 0);
        EXPECT_EQ(images[0].data(), first.data());
        EXPECT_EQ(valuesOf(images[0]), v);
    }
}

// ---------------------------------------------------------------------------
// Folding

TYPED_TEST(ImageEngineTest, FoldMirrorsTheQuartersOntoTheTopLeft)
{
    using T = TypeParam;
    const RawImage<T> image = makeImage<T>({4, 2}, 1, {0, 1, 2, 3, 4, 5, 6, 7});
    const ImageGrid<T> grid = this->api.Fold(image);
    EXPECT_EQ(grid.gridSize, Size(2, 2));
    EXPECT_EQ(grid.index, -1);
    ASSERT_EQ(grid.kernels.size(), 4u);
    // The rows are 0 1 2 3 and 4 5 6 7. The top-right quarter 2 3 is mirrored to 3 2 and the
    // bottom-right 6 7 to 7 6. The bottom-left 4 5 is one row high, so its vertical flip changes
    // nothing. Each quarter then starts with a corner of the image: 0, 3, 4, 7.
    const std::vector<std::vector<T>> expected{{0, 1}, {3, 2}, {4, 5}, {7, 6}};
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(grid.kernels[k].size(), Size(2, 1));
        EXPECT_EQ(valuesOf(grid.kernels[k]), expected[k]) << k;
    }
    // UnFold mirrors the quarters back, so it must reproduce the image exactly, not just
    // approximately.
    EXPECT_EQ(valuesOf(this->api.UnFold(grid)), valuesOf(image));

    // Stacked, the bottom-left quarter is channel 1 and the top-right channel 2.
    const RawImage<T> stacked = this->api.Cubify(grid);
    EXPECT_EQ(valuesOf(this->api.getChannel(stacked, 1)), expected[2]);
    EXPECT_EQ(valuesOf(this->api.getChannel(stacked, 2)), expected[1]);
    const ImageGrid<T> back = this->api.UnCubify(stacked, {2, 2});
    EXPECT_EQ(valuesOf(back.kernels[2]), expected[2]);
    EXPECT_EQ(valuesOf(back.kernels[1]), expected[1]);
}

TYPED_TEST(ImageEngineTest, UnFoldInvertsFold)
{
    using T = TypeParam;
    // Both sides are even, as Fold requires. The strips of width or height 2 give quarters one
    // pixel wide or high, where a mirror has nothing to move in that direction.
    const Size sizes[] = {{2, 2}, {2, 10}, {12, 2}, {6, 8}, {16, 14}};
    for (const Size& size : sizes) {
        const std::vector<T> v = randomValues<T>(size.area(), this->rng);
        const ImageGrid<T> grid = this->api.Fold(makeImage<T>(size, 1, v));
        for (const RawImage<T>& quarter : grid.kernels)
            EXPECT_EQ(quarter.size(), Size(size.width / 2, size.height / 2));
        const RawImage<T> back = this->api.UnFold(grid);
        EXPECT_EQ(back.size(), size);
        EXPECT_EQ(valuesOf(back), v) << size.width << "x" << size.height;
    }
    // Odd width, odd height and both at once, so each side has to be checked on its own.
    for (const Size& odd : {Size{5, 4}, Size{4, 5}, Size{1, 1}})
        EXPECT_STATUS(this->api.Fold(RawImage<T>(odd, T(1))), "Fold", "Image has to be even sized", 0);
}

// ---------------------------------------------------------------------------
// Channel stacking, channel maximum and mirroring

// Cubify used channel i * nx + j: on a grid with nx != ny two patches met in
// one channel and another channel stayed unwritten.
TYPED_TEST(ImageEngineTest, CubifyRoundTripsOnSquareAndNonSquareGrids)
{
    using T = TypeParam;
    const Size gridSizes[] = {{1, 1}, {2, 2}, {3, 3}, {2, 3}, {3, 2}, {1, 4}, {5, 1}};
    // Stacking has to give the same result with one thread and with several, since the channels
    // share one interleaved buffer.
    for (const int threads : {1, 3}) {
        omp_set_num_threads(threads);
        for (const Size& gridSize : gridSizes) {
            const ImageGrid<T> grid = randomGrid<T>(gridSize, {3, 2}, this->rng);
            const RawImage<T> stacked = this->api.Cubify(grid);
            ASSERT_EQ(stacked.elementsPerPixel(), gridSize.area());
            ASSERT_EQ(stacked.size(), Size(3, 2));
            // Patch (i, j) is channel i * ny + j: one channel per patch.
            for (std::size_t i = 0; i < gridSize.width; ++i)
                for (std::size_t j = 0; j < gridSize.height; ++j)
                    EXPECT_EQ(valuesOf(this->api.getChannel(stacked, i * gridSize.height + j)),
                              valuesOf(grid.kernels[j * gridSize.width + i]));
            const ImageGrid<T> back = this->api.UnCubify(stacked, gridSize);
            EXPECT_EQ(back.gridSize, gridSize);
            EXPECT_EQ(back.index, -1);
            ASSERT_EQ(back.kernels.size(), grid.kernels.size());
            for (std::size_t k = 0; k < grid.kernels.size(); ++k)
                EXPECT_EQ(valuesOf(back.kernels[k]), valuesOf(grid.kernels[k])) << k;
        }
    }
    // The thread count set in the loop outlives this test, so it is set to the number of
    // processors for the tests that follow.
    omp_set_num_threads(omp_get_num_procs());
}

TYPED_TEST(ImageEngineTest, CubifyOfTheFoldGridStacksColumnByColumn)
{
    using T = TypeParam;
    std::vector<RawImage<T>> patches;
    for (int k = 0; k < 4; ++k) patches.push_back(RawImage<T>(Size{2, 1}, T(k)));
    const RawImage<T> stacked = this->api.Cubify(ImageGrid<T>(patches, {2, 2}));
    // Patch k holds the constant k, so the stack shows the channel order directly: 0, 2, 1, 3 for
    // each of the two pixels.
    EXPECT_EQ(valuesOf(stacked), (std::vector<T>{0, 2, 1, 3, 0, 2, 1, 3}));

    EXPECT_STATUS(this->api.UnCubify(makeImage<T>({1, 1}, 3, {1, 2, 3}), {2, 2}), "Incorrect configuration parameters",
                  "UnCubify: arraySize and source channels number should match", 0);
    // 1 x 2 has the same number of values as the 2 x 1 patches but another shape. The expected
    // text is that of setChannel, so the status raised there has to leave Cubify unchanged.
    patches[3] = RawImage<T>(Size{1, 2}, T(0));
    EXPECT_STATUS(this->api.Cubify(ImageGrid<T>(patches, {2, 2})), "Incorrect parameters",
                  "setChannel: source image and channel must have the same size", 0);
}

TYPED_TEST(ImageEngineTest, MaxChannelKeepsTheFirstOfEquals)
{
    using T = TypeParam;
    const T nan = std::numeric_limits<T>::quiet_NaN();
    // NaN loses or wins by position. In the first pixel the start value is 1, the NaN does not
    // compare greater, and 3 is taken. In the second, NaN comes first and nothing compares greater
    // than it, so it stays. The third checks that negative values work, with no hidden start at 0.
    const RawImage<T> image = makeImage<T>({3, 1}, 3, {1, nan, 3, nan, 1, 3, -1, -5, -2});
    const RawImage<T> maximum = this->api.maxChannel(image);
    EXPECT_EQ(maximum.data()[0], T(3));
    EXPECT_TRUE(std::isnan(maximum.data()[1]));
    EXPECT_EQ(maximum.data()[2], T(-1));

    const RawImage<T> gray = makeImage<T>({2, 1}, 1, {4, 5});
    RawImage<T> copy = this->api.maxChannel(gray);
    EXPECT_EQ(valuesOf(copy), valuesOf(gray));
    // One channel needs no search, but the caller must still get a buffer of its own.
    EXPECT_NE(copy.data(), gray.data());
}

TYPED_TEST(ImageEngineTest, MirrorMatchesIndexFormulas)
{
    using T = TypeParam;
    const Size sizes[] = {{1, 1}, {1, 5}, {6, 1}, {3, 3}, {4, 7}, {8, 6}};
    for (const Size& size : sizes) {
        const std::vector<T> v = randomValues<T>(size.area(), this->rng);
        const RawImage<T> image = makeImage<T>(size, 1, v);
        const std::size_t w = size.width, h = size.height;
        for (int axis = 0; axis < 3; ++axis) {
            const RawImage<T> mirrored = this->api.mirror(image, axis);
            for (std::size_t y = 0; y < h; ++y)
                for (std::size_t x = 0; x < w; ++x) {
                    // Axis 0 flips top to bottom, axis 1 left to right and axis 2 both. With w =
                    // 4, x = 0 reads column 3 unless the axis is 0.
                    const std::size_t sx = axis == 0 ? x : w - 1 - x;
                    const std::size_t sy = axis == 1 ? y : h - 1 - y;
                    EXPECT_EQ(mirrored.data()[y * w + x], v[sy * w + sx]);
                }
            // Mirroring twice on the same axis must give back the original, including the middle
            // row or column of odd sizes, which maps onto itself.
            EXPECT_EQ(valuesOf(this->api.mirror(mirrored, axis)), v);
        }
    }
}

// An unknown axis used to return an image no value was written into.
TYPED_TEST(ImageEngineTest, MirrorRefusesAnUnknownAxis)
{
    using T = TypeParam;
    const RawImage<T> image = makeImage<T>({2, 2}, 1, {1, 2, 3, 4});
    // One past the last valid axis, a negative one and a distant one, so the range has to be
    // checked at both ends.
    for (const int axis : {3, -1, 100})
        EXPECT_STATUS(this->api.mirror(image, axis), "Incorrect parameters", "mirror: unknown axis", 0);
}

// ---------------------------------------------------------------------------
// YCbCr conversions: float images whatever T is.

template <typename P>
struct Width;
// Expected constants per sample type. The primary template is declared but not defined, so using
// the helpers with another sample type fails to compile. s scales the 8-bit offsets 16 and 128 to
// the sample width: 1, 256 and 2^24.
template <>
struct Width<unsigned char> {
    static constexpr double s = 1;
    static constexpr float yMax = 235, cMax = 240;
};
template <>
struct Width<unsigned short> {
    static constexpr double s = 256;
    // The limits are not the 8-bit ones times s: 235 * 256 would be 60160. They are therefore
    // stated for each width and not derived from s.
    static constexpr float yMax = 60390.56640625f, cMax = 61537.86328125f;
};
template <>
struct Width<unsigned int> {
    static constexpr double s = 16777216;
    static constexpr float yMax = 3957812480.0f, cMax = 4032974336.0f;
};

// Adds nothing to the fixture; it gives the conversions a suite of their own with the same engine,
// delegate and generator.
template <typename T>
class YCbCrTest : public ImageEngineTest<T> {
};
TYPED_TEST_SUITE(YCbCrTest, ElementTypes);

// Treats rgb as a one-row image, so its length must be a multiple of 3. If y is given, it must
// have room for as many floats as rgb has samples. The reported luma and chroma limits are checked
// on each call, which spares the callers doing so.
template <typename P, typename Engine>
std::vector<P> roundTrip(Engine& engine, const std::vector<P>& rgb, float* y = nullptr)
{
    const Size size{rgb.size() / 3, 1};
    float yMax = 0, cMax = 0;
    const RawImage<float> ycbcr = engine.RGBToYCbCr(makeRgb<P>(size, rgb), yMax, cMax);
    EXPECT_EQ(yMax, Width<P>::yMax);
    EXPECT_EQ(cMax, Width<P>::cMax);
    if (y) std::copy(ycbcr.data(), ycbcr.data() + 3 * size.width, y);
    // The destination is allocated here and filled by the engine, which takes the size and sample
    // type from it rather than creating an image.
    IntImage<P> back(size, 3, 8 * sizeof(P), true);
    engine.YCbCrToRGB(ycbcr, back);
    return std::vector<P>(back.data(), back.data() + rgb.size());
}

TYPED_TEST(YCbCrTest, RoundTripsAtTheExtremes)
{
    using U8 = std::vector<unsigned char>;
    using U16 = std::vector<unsigned short>;
    using U32 = std::vector<unsigned int>;
    float ycc[3];
    EXPECT_EQ(roundTrip(this->api, U8{0, 0, 0}, ycc), (U8{0, 0, 0}));
    EXPECT_EQ(ycc[0], 16.0f);
    EXPECT_EQ(ycc[1], 128.0f);
    EXPECT_EQ(ycc[2], 128.0f);
    // White loses one step: its luma is 0.859 * 255 + 16 = 235.045, and (235.045 - 16) * 1.164 is
    // about 254.97, which is truncated to 254. Rounding to nearest would give 255 and fail here.
    EXPECT_EQ(roundTrip(this->api, U8{255, 255, 255}, ycc), (U8{254, 254, 254}));
    EXPECT_EQ(ycc[0], 235.045f);
    EXPECT_EQ(ycc[1], 128.0f);
    EXPECT_EQ(ycc[2], 128.0f);
    EXPECT_EQ(roundTrip(this->api, U8{255, 255, 0}), (U8{254, 255, 0}));
    EXPECT_EQ(roundTrip(this->api, U16{65535, 65535, 65535}), (U16{65526, 65526, 65526}));
    // Blue comes back a little above zero, by roughly 0.087 on a scale of 255. The 8-bit
    // conversion truncates that to 0, while at 32 bits the same remainder shows up as 1464380.
    EXPECT_EQ(roundTrip(this->api, U32{4294967295u, 4294967295u, 0}), (U32{4291187456u, 4294967295u, 1464380u}));
}

template <typename P, typename Engine>
void expectClampAndNaN(Engine& engine)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float s = static_cast<float>(Width<P>::s);
    // Pixel 0: NaN luma; pixel 1: black with strong negative chroma.
    const RawImage<float> ycbcr = makeImage<float>({2, 1}, 3, {nan, 128 * s, 128 * s, 16 * s, 0, 0});
    IntImage<P> rgb({2, 1}, 3, 8 * sizeof(P), true);
    engine.YCbCrToRGB(ycbcr, rgb);
    const P top = std::numeric_limits<P>::max();
    const double c = -128.0 * Width<P>::s;
    // Green is (0.813 + 0.392) * 128 * s, which gives 154.24 and thus 154 for 8 bits. It is
    // narrowed to float and then truncated, in the same order as the full reference conversion, so
    // that the 32-bit value matches exactly.
    const P green = static_cast<P>(static_cast<float>((0.0 - 0.813 * c) - 0.392 * c));
    EXPECT_EQ(std::vector<P>(rgb.data(), rgb.data() + 6), (std::vector<P>{top, top, top, 0, green, 0}));
}

TYPED_TEST(YCbCrTest, ClampsNegativeToZeroAndNaNToTheMaximum)
{
    expectClampAndNaN<unsigned char>(this->api);
    expectClampAndNaN<unsigned short>(this->api);
    expectClampAndNaN<unsigned int>(this->api);
}

// The conversion written out independently, for random samples.
template <typename P, typename Engine>
void expectReferenceConversion(Engine& engine, std::mt19937& rng)
{
    const double s = Width<P>::s;
    const Size size{11, 7};
    std::vector<P> samples(3 * size.area());
    // Drawn as 64-bit integers and cast, because the standard does not allow unsigned char as the
    // type of std::uniform_int_distribution.
    std::uniform_int_distribution<std::uint64_t> d(0, std::numeric_limits<P>::max());
    for (P& p : samples) p = static_cast<P>(d(rng));
    // Makes the first pixel white, so the upper end of the range is covered whatever the generator
    // yields.
    samples[0] = samples[1] = samples[2] = std::numeric_limits<P>::max();
    float yMax, cMax;
    const RawImage<float> ycbcr = engine.RGBToYCbCr(makeRgb<P>(size, samples), yMax, cMax);
    ASSERT_EQ(ycbcr.elementsPerPixel(), 3u);
    IntImage<P> back(size, 3, 8 * sizeof(P), true);
    engine.YCbCrToRGB(ycbcr, back);
    for (std::size_t i = 0; i < size.area(); ++i) {
        const double r = samples[3 * i], g = samples[3 * i + 1], b = samples[3 * i + 2];
        // The sum is evaluated in double and narrowed to float once. Narrowing the single terms
        // would round more often and break the exact comparison.
        const float y = static_cast<float>(0.257 * r + 0.504 * g + 0.098 * b + 16 * s);
        const float cb = static_cast<float>(-0.148 * r - 0.291 * g + 0.439 * b + 128 * s);
        const float cr = static_cast<float>(0.439 * r - 0.368 * g - 0.071 * b + 128 * s);
        EXPECT_EQ(ycbcr.data()[3 * i], y);
        EXPECT_EQ(ycbcr.data()[3 * i + 1], cb);
        EXPECT_EQ(ycbcr.data()[3 * i + 2], cr);
        // The offset is subtracted in float, and the difference is then widened for the
        // multiplication. Doing it all in double would give slightly different values and with
        // them other truncated samples.
        const double yy = (y - static_cast<float>(16 * s)) * 1.164;
        const double u = cb - static_cast<float>(128 * s), v = cr - static_cast<float>(128 * s);
        const double rgb[3] = {1.596 * v + yy, yy - 0.813 * v - 0.392 * u, yy + 2.017 * u};
        for (int c = 0; c < 3; ++c) {
            const float f = static_cast<float>(rgb[c]);
            const double top = std::numeric_limits<P>::max();
            // The range is checked before the cast, since converting an out-of-range float to an
            // integer is undefined. The comparison has to be >=: for 32 bits the maximum rounds up
            // to 4294967296 as a float, and a value equal to that no longer fits.
            const P expected = f < 0 ? P(0) : (f >= static_cast<float>(top) ? P(top) : static_cast<P>(f));
            EXPECT_EQ(back.data()[3 * i + c], expected) << i << "," << c;
            // Truncation loses less than one sample of the original, plus the
            // three-decimal matrices' error.
            EXPECT_NEAR(static_cast<double>(back.data()[3 * i + c]), samples[3 * i + c], 0.01 * top + 1);
        }
    }
}

TYPED_TEST(YCbCrTest, MatchesTheMatricesForRandomSamples)
{
    expectReferenceConversion<unsigned char>(this->api, this->rng);
    expectReferenceConversion<unsigned short>(this->api, this->rng);
    expectReferenceConversion<unsigned int>(this->api, this->rng);
}

TYPED_TEST(YCbCrTest, EmptyImageStillReportsTheRange)
{
    float yMax = 0, cMax = 0;
    const RawImage<float> ycbcr = this->api.RGBToYCbCr(IntImage<unsigned short>({0, 4}, 3, 16, false), yMax, cMax);
    EXPECT_EQ(ycbcr.size(), Size(0, 4));
    // The limits depend on the sample type and not on the pixels, so they must be set even when
    // there is nothing to convert.
    EXPECT_EQ(yMax, 60390.56640625f);
    EXPECT_EQ(cMax, 61537.86328125f);
}

// A one-channel integer image got a one-value-per-pixel result that every
// pixel wrote three samples into; YCbCrToRGB wrote 3 W H samples into an
// integer image of any size. Both are refused before anything is written.
TYPED_TEST(YCbCrTest, RefusesWrongChannelCountsAndSizes)
{
    // -1 is no value the conversion reports, so finding it unchanged after the refused calls shows
    // that the outputs were not set.
    float yMax = -1, cMax = -1;
    const IntImage<unsigned char> gray({5, 4}, 1, 8, true);
    EXPECT_STATUS(this->api.RGBToYCbCr(gray, yMax, cMax), "Incorrect configuration parameters",
                  "RGBToYCbCr: image must have three channels", 0);
    EXPECT_STATUS(this->api.RGBToYCbCr(IntImage<unsigned int>({5, 4}, 4, 32, true), yMax, cMax),
                  "Incorrect configuration parameters", "RGBToYCbCr: image must have three channels", 0);
    EXPECT_EQ(yMax, -1.0f);

    const RawImage<float> ycbcr(Size{5, 4}, std::uint64_t(3), true);
    IntImage<unsigned short> grayOut({5, 4}, 1, 16, true);
    EXPECT_STATUS(this->api.YCbCrToRGB(ycbcr, grayOut), "Incorrect configuration parameters",
                  "YCbCrToRGB: image must have three channels", 0);
    IntImage<unsigned char> small({2, 2}, 3, 8, true);
    // Both images have three channels here, so it is the size comparison that has to refuse the
    // call.
    EXPECT_STATUS(this->api.YCbCrToRGB(ycbcr, small), "Incorrect configuration parameters",
                  "YCbCrToRGB: source and destination must have the same size", 0);
    IntImage<unsigned char> rgb({5, 4}, 3, 8, true);
    // The source is checked as well as the destination: built from a fill value, this image has
    // one channel, while rgb has the right shape.
    EXPECT_STATUS(this->api.YCbCrToRGB(RawImage<float>(Size{5, 4}, 0.0f), rgb), "Incorrect configuration parameters",
                  "YCbCrToRGB: image must have three channels", 0);
    // 5 * 4 * 3 = 60 samples, all still zero, so the refused call wrote nothing into the
    // destination.
    EXPECT_EQ(std::count(rgb.data(), rgb.data() + rgb.elementCount, 0), 60);
}

}  // namespace
