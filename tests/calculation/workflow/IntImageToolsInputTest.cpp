/*
 * Checks how integer images become floating-point working images and how clipped pixels then
 * become masks. The tests run for float and double against three unsigned sample types. Each
 * builds a small image whose result can be worked out by hand and sends it through
 * IntImageTools::toRawImage or the workflow's prepareInput; later ones go on to
 * convertToGrayscale, saturationMask or saturationMasks. The workflow holds pointers to the
 * fixture's engines and transmitter, so these must exist before it. A refused input shows up as a
 * thrown Status, matched by title, message and code where the test pins them down.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "calculation/workflow/CPUCalculationWorkflow.h"
#include "calculation/workflow/IntImageTools.h"
#include "interface/ILogDelegate.h"
#include "interface/ITransmitter.h"
#include "interface/Log.h"
#include "support/CpuEngineSet.h"
#include "support/LogCapture.h"
#include "support/StatusMatchers.h"
#include "support/TestImages.h"

namespace {
using Size = GeneralSize<std::size_t>;

// Stands in for the host's progress receiver: each poll is answered with "carry on", so a result
// here never depends on a cancel.
class QuietTransmitter : public ITransmitter {
public:
    void progress(int, int, bool* cancelled) override
    {
        // The flag pointer may be null. When it is not, false is written explicitly, so the caller
        // does not read a stale or unset flag as a cancel.
        if (cancelled) *cancelled = false;
    }
    void iterationProgress(int, int, int, int, bool* cancelled) override
    {
        if (cancelled) *cancelled = false;
    }
    void gpuWarning(int) override {}
};

// A typed test suite takes a single type per instance, so the working type and the sample type
// travel packed in one struct.
template <typename T_, typename P_>
struct Instance {
    using T = T_;
    using P = P_;
};

template <typename I>
struct IntImageToolsInputTest : ::testing::Test {
    using T = typename I::T;
    using P = typename I::P;
    // Member order matters: the workflow is given the addresses of the two members above it. They
    // are constructed first and, since destruction runs in reverse, outlive it.
    CpuEngineSet<T> engines;
    QuietTransmitter transmitter;
    CPUCalculationWorkflow<T, P> workflow{&engines.delegate, &transmitter};
    // The sample that must map to 1: 255, 65535 or 4294967295, depending on P.
    static constexpr P top = std::numeric_limits<P>::max();

    // Returns a fresh record on each call, so changes made for one case do not leak into the next.
    static CalculationParameters<T> motion()
    {
        CalculationParameters<T> parameters;
        parameters.motionDefaults();
        return parameters;
    }
    // Samples are interleaved, pixel after pixel. The copy has no bound of its own, so the vector
    // must not hold more than width * height * channels values: a 2 x 1 image with 3 channels
    // takes 6.
    static IntImage<P> image(const Size& size, std::uint64_t channels, const std::vector<P>& samples)
    {
        IntImage<P> result(size, channels, sizeof(P) * 8, true);
        std::copy(samples.begin(), samples.end(), result.data());
        return result;
    }
    // Every pixel grey at `level`, one pixel (x, y) at the top sample.
    static IntImage<P> oneClipped(const Size& size, std::uint64_t channels, const Size& at, std::uint64_t channel = 0)
    {
        IntImage<P> result(size, channels, sizeof(P) * 8, false);
        // Half of the top sample, for example 127 of 255 or about 0.498, is grey enough to stay
        // below the saturation level, so the pixel set next is the one that clips.
        std::fill(result.data(), result.data() + result.elementCount, static_cast<P>(top / 2));
        // One channel of the pixel is raised. In a three-channel image the other two keep their
        // grey, which lets a test clip a single colour.
        result.pixel(at)[channel] = top;
        return result;
    }
};

using Instances =
    ::testing::Types<Instance<float, unsigned char>, Instance<float, unsigned short>, Instance<float, unsigned int>,
                     Instance<double, unsigned char>, Instance<double, unsigned short>, Instance<double, unsigned int>>;
TYPED_TEST_SUITE(IntImageToolsInputTest, Instances);

// The fixed samples cover both ends, their neighbours and the middle, so a scale that is off by
// one step or rounds badly shows up in an exact comparison.
TYPED_TEST(IntImageToolsInputTest, SamplesScaleByThePixelTypeToExactlyOne)
{
    using T = typename TypeParam::T;
    using P = typename TypeParam::P;
    const P top = this->top;
    const IntImage<P> input = this->image(Size{2, 1}, 3, {0, top, P(top / 2), 1, P(top - 1), 7});
    // A record claiming another depth must not change the scale.
    const RawImage<T> real = IntImageTools<T, P>().toRawImage(input);
    ASSERT_EQ(real.size(), (Size{2, 1}));
    ASSERT_EQ(real.elementsPerPixel(), 3u);
    const std::vector<T> values = samplesOf(real);
    EXPECT_EQ(values[0], T(0));
    EXPECT_EQ(values[1], T(1));
    // Divided in T, not multiplied by a rounded reciprocal.
    const T divisor = static_cast<T>(top);
    // Must stay the same list as the input above. With float and 32-bit samples both top and the
    // divisor round to 4294967296, so the quotient is still exactly 1.
    const std::vector<P> samples = {0, top, P(top / 2), 1, P(top - 1), 7};
    for (std::size_t i = 0; i < samples.size(); ++i) EXPECT_EQ(values[i], static_cast<T>(samples[i]) / divisor) << i;
    // A value of 1 is allowed here for more than the top sample: in float, 4294967294 also rounds
    // to 4294967296.
    EXPECT_LE(*std::max_element(values.begin(), values.end()), T(1));
}

// The size fields can be changed apart from the buffer, so a record can contradict itself. Each
// block breaks one rule and expects the refusal before any sample is read.
TYPED_TEST(IntImageToolsInputTest, InconsistentIntegerImagesAreRefused)
{
    using T = typename TypeParam::T;
    using P = typename TypeParam::P;
    using Tools = IntImageTools<T, P>;
    IntImage<P> noChannels = this->image(Size{2, 2}, 1, {1, 2, 3, 4});
    noChannels.channels = 0;
    EXPECT_STATUS(Tools().toRawImage(noChannels), "Incorrect parameters", "toRawImage: image has no channels", 0);
    IntImage<P> shortBuffer = this->image(Size{2, 2}, 1, {1, 2, 3, 4});
    // The size now asks for 3 * 2 * 1 = 6 samples while the buffer holds 4.
    shortBuffer.width = 3;
    EXPECT_STATUS(Tools().toRawImage(shortBuffer), "Incorrect parameters",
                  "toRawImage: image buffer is smaller than its size", 0);
    IntImage<P> huge = shortBuffer;
    // 2^33 * 2^33 is 2^66, which wraps to 0 in 64 bits. A check on the wrapped product would
    // accept this tiny buffer, so the overflow has to be caught first.
    huge.width = huge.height = std::uint64_t(1) << 33;
    EXPECT_STATUS(Tools().toRawImage(huge), "Incorrect parameters", "toRawImage: image size overflows", 0);
}

// The mode picks what prepareInput keeps: 0 to 2 select one channel, 4 mixes them to grey, and the
// other values tried keep all three.
TYPED_TEST(IntImageToolsInputTest, ChannelModesAndLinearisation)
{
    using T = typename TypeParam::T;
    using P = typename TypeParam::P;
    const P top = this->top;
    // The samples reach both branches of the decoding curve. With 8 bits, 9 / 255 = 0.035 lies on
    // the straight part and 85 / 255 = 0.333 on the power part.
    const IntImage<P> input = this->image(Size{2, 2}, 3, {0, top, P(top / 3), P(top / 5), 9, top, 0, 0, 0, 5, 6, 7});
    const RawImage<T> real = IntImageTools<T, P>().toRawImage(input);
    auto parameters = this->motion();
    parameters.logEnabled = false;

    // 5 and -1 lie outside the named modes and must behave like 3 instead of selecting a channel
    // that does not exist.
    for (int mode : {3, 5, -1}) {
        parameters.estimationChannels = mode;
        const RawImage<T> all = this->workflow.prepareInput(input, parameters);
        EXPECT_EQ(all.elementsPerPixel(), 3u) << mode;
        EXPECT_EQ(samplesOf(all), samplesOf(real)) << mode;
    }
    for (int channel : {0, 1, 2}) {
        parameters.estimationChannels = channel;
        const RawImage<T> one = this->workflow.prepareInput(input, parameters);
        ASSERT_EQ(one.elementsPerPixel(), 1u);
        // Pixels are interleaved in threes, so channel 1 of pixel 2 sits at index 3 * 2 + 1 = 7.
        for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(one.data()[i], real.data()[3 * i + channel]);
    }
    parameters.estimationChannels = 4;
    const RawImage<T> grey = this->workflow.prepareInput(input, parameters);
    ASSERT_EQ(grey.elementsPerPixel(), 1u);
    for (std::size_t i = 0; i < 4; ++i) {
        const T* rgb = real.data() + 3 * i;
        // The weights add up to 1, so a neutral pixel keeps its value and white stays at 1.
        const double expected = 0.298936021293776 * rgb[0] + 0.587043074451121 * rgb[1] + 0.114020904255103 * rgb[2];
        EXPECT_NEAR(grey.data()[i], expected, Tolerance<T>::value) << i;
    }

    parameters.estimationChannels = 3;
    parameters.linearizeInput = true;
    const RawImage<T> linear = this->workflow.prepareInput(input, parameters);
    for (std::size_t i = 0; i < real.elementCount(); ++i) {
        const double x = real.data()[i];
        // The sRGB decoding curve. 9 / 255 gives 0.0353 / 12.92 = 0.0027; 85 / 255 gives ((0.3333
        // + 0.055) / 1.055)^2.4, about 0.091.
        const double expected = x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
        // The power branch has a slope of up to about 2.3 near 1 and so magnifies rounding, hence
        // the wider tolerance.
        EXPECT_NEAR(linear.data()[i], expected, 10 * Tolerance<T>::value) << i;
    }
    // The end points must be exact, not merely close: clipping is judged on prepared values, so a
    // top sample must not slip below 1 on the way.
    EXPECT_EQ(linear.data()[1], T(1));
    EXPECT_EQ(linear.data()[0], T(0));
}

TYPED_TEST(IntImageToolsInputTest, LogLinesFollowLogEnabled)
{
    using P = typename TypeParam::P;
    const IntImage<P> input = this->image(Size{2, 1}, 3, {1, 2, 3, 4, 5, 6});
    auto parameters = this->motion();
    // Linearising and the grey mix are both switched on, since each one writes a line of its own.
    parameters.linearizeInput = true;
    parameters.estimationChannels = 4;
    {
        LogCapture capture;
        parameters.logEnabled = true;
        this->workflow.prepareInput(input, parameters);
        EXPECT_TRUE(capture.log.saw("Linearize input image via inverse gamma compression"));
        EXPECT_TRUE(capture.log.saw("Convert image to grayscale for kernel estimation"));
    }
    {
        // A second capture in its own scope starts without the lines of the first run, so an empty
        // list speaks for this run alone.
        LogCapture capture;
        parameters.logEnabled = false;
        this->workflow.prepareInput(input, parameters);
        EXPECT_TRUE(capture.log.lines.empty());
    }
}

// The motion entry runs convertToGrayscale on whatever prepareInput kept.
TYPED_TEST(IntImageToolsInputTest, GrayscaleTakesOneOrThreeChannelsOnly)
{
    using T = typename TypeParam::T;
    const auto parameters = this->motion();
    // A single channel already counts as grey and must come back with the same samples, without
    // any weighting.
    const RawImage<T> one = numbered<T>(Size{5, 4}, 1, T(0.01));
    const RawImage<T> passed = this->workflow.convertToGrayscale(one, parameters);
    EXPECT_EQ(passed.elementsPerPixel(), 1u);
    EXPECT_EQ(samplesOf(passed), samplesOf(one));
    for (std::uint64_t channels : {2u, 4u}) {
        const RawImage<T> other = numbered<T>(Size{5, 4}, channels, T(0.01));
        EXPECT_STATUS(this->workflow.convertToGrayscale(other, parameters), "Incorrect parameters",
                      "Conversion to grayscale needs one or three channels, not " + std::to_string(channels), 0);
    }
}

TYPED_TEST(IntImageToolsInputTest, PrepareInputPassesEngineRefusals)
{
    using P = typename TypeParam::P;
    auto parameters = this->motion();
    const IntImage<P> single = this->image(Size{3, 3}, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    // The image has channel 0 and nothing else. The status code carries the channel that was asked
    // for, here 2.
    parameters.estimationChannels = 2;
    EXPECT_STATUS(this->workflow.prepareInput(single, parameters), "Incorrect parameters",
                  "getChannel: Requested color channel was not found", 2);
    // Mode 3 selects no channel, so the call gets as far as the gamma step, which then refuses the
    // single-channel data.
    parameters.estimationChannels = 3;
    parameters.linearizeInput = true;
    EXPECT_STATUS(this->workflow.prepareInput(single, parameters), "Incorrect configuration parameters",
                  "Gamma decompression is only supported for 3-component pixel data", 0);
}

// One clipped pixel blocks out the PSF-sized box of pixels whose PSF reaches it.
TYPED_TEST(IntImageToolsInputTest, OneClippedPixelGivesAPsfSizedHole)
{
    using T = typename TypeParam::T;
    auto parameters = this->motion();
    // Width and height differ on purpose, so a mask that swaps the two axes fails.
    parameters.psfSize = {7, 5};
    const Size size{64, 48};
    const RawImage<T> grey = IntImageTools<T, typename TypeParam::P>().toRawImage(this->oneClipped(size, 1, {30, 20}));
    const SmartImage<T> mask = this->workflow.saturationMask(grey, parameters);
    ASSERT_TRUE(mask.flag);
    ASSERT_EQ(mask.size(), size);
    for (std::size_t y = 0; y < size.height; ++y) {
        for (std::size_t x = 0; x < size.width; ++x) {
            // Half the PSF is 3 across and 2 down, so the clipped pixel (30, 20) blocks x from 27
            // to 33 and y from 18 to 22, which is 7 * 5 = 35 pixels.
            const bool inHole = x >= 27 && x <= 33 && y >= 18 && y <= 22;
            ASSERT_EQ(*mask.imageRef().pixel({x, y}), inHole ? T(0) : T(1)) << x << "," << y;
        }
    }
}

// The level itself counts as clipped, and the largest T below it does not. Sample 40 of the
// 16-wide image is pixel (8, 2).
TYPED_TEST(IntImageToolsInputTest, ClippingStartsExactlyAtTheThreshold)
{
    using T = typename TypeParam::T;
    auto parameters = this->motion();
    RawImage<T> image(Size{16, 16}, T(0.25));
    image.data()[40] = std::nextafter(static_cast<T>(parameters.saturationLevel), T(0));
    // The level is kept as a double. Rounding it through T makes it a value a sample can hold;
    // otherwise a float sample set to the level could land just below it.
    parameters.saturationLevel = static_cast<double>(static_cast<T>(parameters.saturationLevel));
    const SmartImage<T> below = this->workflow.saturationMask(image, parameters);
    EXPECT_FALSE(below.flag);
    // With nothing clipped the two calls differ: the single mask stays empty with its flag down,
    // while the per-channel form below still supplies masks, all ones, that can be indexed.
    EXPECT_TRUE(below.imageRef().isEmpty());
    const ChannelMasks<T> none = this->workflow.saturationMasks(image, parameters);
    EXPECT_FALSE(none.present);
    ASSERT_EQ(none.masks.size(), 1u);
    EXPECT_EQ(samplesOf(none.masks[0]), std::vector<T>(256, T(1)));

    image.data()[40] = static_cast<T>(parameters.saturationLevel);
    EXPECT_TRUE(this->workflow.saturationMask(image, parameters).flag);
    EXPECT_TRUE(this->workflow.saturationMasks(image, parameters).present);
}

TYPED_TEST(IntImageToolsInputTest, OnlyTheClippedChannelGetsAHole)
{
    using T = typename TypeParam::T;
    auto parameters = this->motion();
    // The 5 x 5 box around (10, 12) lies fully inside the 40 x 32 image, so no border cuts it and
    // its 25 pixels can be counted.
    parameters.psfSize = {5, 5};
    parameters.windowGrid = {2, 2};
    const RawImage<T> rgb =
        IntImageTools<T, typename TypeParam::P>().toRawImage(this->oneClipped(Size{40, 32}, 3, {10, 12}, 0));
    const ChannelMasks<T> masks = this->workflow.saturationMasks(rgb, parameters);
    ASSERT_TRUE(masks.present);
    ASSERT_EQ(masks.masks.size(), 3u);
    const std::vector<T> red = samplesOf(masks.masks[0]);
    EXPECT_EQ(std::count(red.begin(), red.end(), T(0)), 25);
    // Zeros and ones together make up all 1280 samples, 25 + 1255, which also proves that the mask
    // holds no values in between.
    EXPECT_EQ(std::count(red.begin(), red.end(), T(1)), 40 * 32 - 25);
    EXPECT_EQ(*masks.masks[0].pixel({10, 12}), T(0));
    for (int k : {1, 2}) EXPECT_EQ(samplesOf(masks.masks[k]), std::vector<T>(40 * 32, T(1))) << k;
}

// Window grids that would divide by zero or never end are refused before the
// operator is built.
TYPED_TEST(IntImageToolsInputTest, DegenerateMaskGeometryIsRefused)
{
    using T = typename TypeParam::T;
    RawImage<T> image(Size{20, 16}, T(0.25));
    // One sample at the top, so there is something to mask and the geometry is really needed.
    image.data()[50] = T(1);
    auto parameters = this->motion();
    parameters.psfSize = {5, 5};
    parameters.windowGrid = {0, 2};
    EXPECT_THROW(this->workflow.saturationMasks(image, parameters), Status);
    // The grid is valid again, so the overlap is the single thing left to object to.
    parameters.windowGrid = {2, 2};
    // An overlap of 1 leaves no step between windows and 1.5 a negative one. NaN fails each
    // ordered comparison, so a plain "overlap >= 1" test would let it through.
    for (double overlap : {1.0, 1.5, std::nan("")}) {
        parameters.windowOverlap = overlap;
        EXPECT_THROW(this->workflow.saturationMasks(image, parameters), Status) << overlap;
        EXPECT_THROW(this->workflow.saturationMask(image, parameters), Status) << overlap;
    }
    parameters = this->motion();
    parameters.psfSize = {0, 5};
    EXPECT_STATUS(this->workflow.saturationMask(image, parameters), "Incorrect configuration parameters",
                  "PSF size is empty", 0);
    // Every sample counts as clipped at level 0, even in an image with no pixel.
    parameters = this->motion();
    parameters.saturationLevel = 0;
    const RawImage<T> empty(Size{0, 4}, std::uint64_t(1), true);
    EXPECT_THROW(this->workflow.saturationMasks(empty, parameters), Status);
}

// Inputs the host may send that once overread or failed midway: each ends in
// a Status or in a finite 0/1 mask of the image's size.
TYPED_TEST(IntImageToolsInputTest, OddMotionInputsEndInAStatusOrAFiniteMask)
{
    using T = typename TypeParam::T;
    using P = typename TypeParam::P;
    struct Case {
        Size size;
        std::uint64_t channels;
        bool linearize;
        bool refused;
    };
    // Covers plain input, a gamma step on one channel, images smaller than the PSF down to a
    // single pixel, and a channel count that has no grey form.
    for (const Case& c : {Case{{24, 20}, 1, false, false}, Case{{24, 20}, 1, true, true}, Case{{3, 3}, 3, false, false},
                          Case{{3, 3}, 1, false, false}, Case{{1, 1}, 3, true, false}, Case{{3, 3}, 2, false, true}}) {
        SCOPED_TRACE(::testing::Message() << c.size.width << "x" << c.size.height << " c" << c.channels);
        auto parameters = this->motion();
        parameters.linearizeInput = c.linearize;
        // Larger than each image in the list, so the reach of a clipped pixel runs over the
        // borders: from column 12 of 24 it spans -3 to 27.
        parameters.psfSize = {31, 31};
        IntImage<P> input = this->oneClipped(c.size, c.channels, {c.size.width / 2, c.size.height / 2});
        // oneClipped raised channel 0 alone. All channels must be at the top for the grey mix to
        // be 1; with one raised it would be about 0.65.
        std::fill_n(input.pixel({c.size.width / 2, c.size.height / 2}), c.channels, this->top);
        try {
            const RawImage<T> grey =
                this->workflow.convertToGrayscale(this->workflow.prepareInput(input, parameters), parameters);
            const SmartImage<T> mask = this->workflow.saturationMask(grey, parameters);
            // Reached when nothing was thrown, so a case that should have been refused fails here.
            EXPECT_FALSE(c.refused);
            ASSERT_TRUE(mask.flag);
            ASSERT_EQ(mask.size(), c.size);
            const std::vector<T> values = samplesOf(mask.imageRef());
            for (T v : values) ASSERT_TRUE(v == T(0) || v == T(1)) << v;
            // Every pixel of an image smaller than the PSF sees the clipped one.
            if (c.size.width < 31) {
                EXPECT_EQ(values, std::vector<T>(values.size(), T(0)));
            }
        } catch (const Status& s) {
            EXPECT_TRUE(c.refused) << s.title << " / " << s.message;
            EXPECT_TRUE(s.isError);
        }
    }
}

}  // namespace
