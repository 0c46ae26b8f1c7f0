/*
 * Checks the conversions between interleaved integer images and single-channel planes, and the
 * block copies between integer images. getChannel takes one colour out as values from 0 to 1,
 * optionally decoded to linear light; quantizeChannel turns a plane back into integers and
 * setChannel writes it into an image, so the three form a round trip. copyRegion, cutImage and
 * checkImage work on the integer records alone. Refusals are matched by exact title, message and
 * code, and sizes are chosen so that an off-by-one or a wrapped sum gives a different answer.
 */
#include "calculation/workflow/IntImageTools.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "support/StatusMatchers.h"

namespace {

using Size = GeneralSize<std::size_t>;

// Fills the image with a running count. The images built here hold at most 60 samples, below the
// wrap at 251, so each sample is unique and a misplaced one is noticed.
template <typename P>
IntImage<P> numbered(const Size& size, std::uint64_t channels)
{
    IntImage<P> image(size, channels, sizeof(P) * 8, false);
    for (std::uint64_t i = 0; i < image.elementCount; ++i) image.data()[i] = static_cast<P>(i % 251);
    return image;
}

// A constant image makes any sample that a later call writes stand out.
template <typename P>
IntImage<P> filled(const Size& size, std::uint64_t channels, P value)
{
    IntImage<P> image(size, channels, sizeof(P) * 8, false);
    for (std::uint64_t i = 0; i < image.elementCount; ++i) image.data()[i] = value;
    return image;
}

TEST(IntImageToolsTest, GetChannelScalesAndDecodes)
{
    IntImageTools<double, unsigned char> tools8;
    IntImage<unsigned char> image(Size{2, 1}, 3, 8, false);
    // Two interleaved pixels, (255, 10, 128) and (0, 7, 255), so each channel has its own pair of
    // values.
    const unsigned char samples[] = {255, 10, 128, 0, 7, 255};
    std::copy(std::begin(samples), std::end(samples), image.data());
    RawImage<double> red = tools8.getChannel(image, 0, false);
    EXPECT_EQ(red.data()[0], 1.0);
    EXPECT_EQ(red.data()[1], 0.0);
    RawImage<double> green = tools8.getChannel(image, 1, true);
    // 10 / 255 = 0.0392 lies below 0.04045, so the straight part of the sRGB curve applies and
    // gives about 0.00304.
    EXPECT_NEAR(green.data()[0], (10.0 / 255) / 12.92, 1e-9);
    RawImage<double> blue = tools8.getChannel(image, 2, true);
    // 128 / 255 = 0.502 lies on the power part: ((0.502 + 0.055) / 1.055)^2.4 = 0.21586.
    EXPECT_NEAR(blue.data()[0], 0.21586, 1e-5);
    EXPECT_EQ(blue.data()[1], 1.0);

    IntImageTools<float, unsigned short> tools16;
    EXPECT_EQ(tools16.getChannel(filled<unsigned short>(Size{3, 2}, 3, 65535), 2, false).data()[5], 1.0f);
    IntImageTools<float, unsigned int> tools32;
    // Float cannot hold 4294967295; sample and divisor both round to 4294967296, and the quotient
    // is still exactly 1.
    EXPECT_EQ(tools32.getChannel(filled<unsigned int>(Size{1, 1}, 3, 4294967295u), 0, false).data()[0], 1.0f);
}

// A one- or four-channel image would be read with the three-sample stride.
// Whole photographs go through the channel passes on the OpenMP team: every
// sample must land where one thread puts it, and the linear values must be
// the same bytes on any team.
TEST(IntImageToolsTest, LargeImagesRoundTripTheirChannelsOnAnyTeam)
{
    IntImageTools<float, unsigned char> tools;
    IntImage<unsigned char> rgb(Size{600, 400}, 3, 8, false);
    for (std::uint64_t i = 0; i < rgb.elementCount; ++i)
        rgb.data()[i] = static_cast<unsigned char>((i * 2654435761u) >> 24);
    // The team size outlives this test, so it is remembered here and put back after the loop.
    const int before = omp_get_max_threads();
    std::vector<std::vector<float>> linear;
    for (int team : {1, 4}) {
        omp_set_num_threads(team);
        IntImage<unsigned char> copy(Size{600, 400}, 3, 8, true);
        for (std::uint64_t c = 0; c < 3; ++c) {
            // Dividing by 255 and multiplying by 255 in float can end just under the original
            // sample. The round trip is exact because quantizeChannel absorbs that before it
            // truncates.
            tools.setChannel(copy, tools.quantizeChannel(tools.getChannel(rgb, c, false), 255.0f), c);
            const RawImage<float> decoded = tools.getChannel(rgb, c, true);
            // Keeps the decoded green plane of each team size for the comparison after the loop.
            if (c == 1) linear.emplace_back(decoded.data(), decoded.data() + decoded.elementCount());
        }
        EXPECT_EQ(std::memcmp(copy.data(), rgb.data(), rgb.elementCount * sizeof(unsigned char)), 0) << team;
    }
    omp_set_num_threads(before);
    // Compared without a tolerance: the split of the work over threads must not change a single
    // value.
    EXPECT_TRUE(linear[0] == linear[1]);
}

TEST(IntImageToolsTest, ChannelOperationsNeedThreeChannels)
{
    IntImageTools<float, unsigned char> tools;
    IntImage<unsigned char> rgb = numbered<unsigned char>(Size{4, 3}, 3);
    // Channels run from 0 to 2, so 3 is the first bad index. The code reports that index, whereas
    // the channel-count refusals below report the count.
    EXPECT_STATUS(tools.getChannel(rgb, 3, false), "Incorrect parameters",
                  "getChannel: Requested color channel was not found", 3);
    for (std::uint64_t channels : {1u, 2u, 4u}) {
        SCOPED_TRACE(channels);
        IntImage<unsigned char> other = numbered<unsigned char>(Size{4, 3}, channels);
        EXPECT_STATUS(tools.getChannel(other, 0, false), "Incorrect parameters",
                      "getChannel: image must have 3 color channels", static_cast<int>(channels));
        // The plane has the right size and a single channel, leaving the target's channel count as
        // the sole mistake.
        IntImage<unsigned char> plane = numbered<unsigned char>(Size{4, 3}, 1);
        EXPECT_STATUS(tools.setChannel(other, plane, 0), "Incorrect parameters",
                      "setChannel: image must have 3 color channels", static_cast<int>(channels));
    }
}

TEST(IntImageToolsTest, SetChannelWritesOneChannelAndChecksFirst)
{
    IntImageTools<double, unsigned short> tools;
    // Filled with 7, a value missing from the plane's 0 to 5, so written and untouched samples
    // cannot be confused.
    IntImage<unsigned short> rgb = filled<unsigned short>(Size{3, 2}, 3, 7);
    IntImage<unsigned short> plane = numbered<unsigned short>(Size{3, 2}, 1);
    tools.setChannel(rgb, plane, 1);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(rgb.data()[3 * i], 7);
        EXPECT_EQ(rgb.data()[3 * i + 1], plane.data()[i]);
        EXPECT_EQ(rgb.data()[3 * i + 2], 7);
    }
    // Taken after the good write; the comparison at the end shows that the refused calls changed
    // nothing, so the checks come before the first write.
    IntImage<unsigned short> before(rgb.data(), Size{3, 2}, 3, 16);
    // 2 x 3 has as many pixels as 3 x 2. Comparing element counts alone would accept it, so width
    // and height must each match.
    EXPECT_STATUS(tools.setChannel(rgb, numbered<unsigned short>(Size{2, 3}, 1), 0), "Incorrect parameters",
                  "setChannel: source image and channel must have the same size", 0);
    EXPECT_STATUS(tools.setChannel(rgb, plane, 3), "Incorrect parameters",
                  "setChannel: Requested color channel was not found", 3);
    EXPECT_TRUE(std::equal(rgb.data(), rgb.data() + 18, before.data()));
}

template <typename T>
class QuantizeTest : public ::testing::Test {
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(QuantizeTest, Precisions);

// Values are clamped in double: float cannot hold 2^32 - 1, and NaN or an
// out-of-range value must never reach the integer cast.
TYPED_TEST(QuantizeTest, ClampsTruncatesAndZeroesNan)
{
    using T = TypeParam;
    const T nan = std::numeric_limits<T>::quiet_NaN();
    const T inf = std::numeric_limits<T>::infinity();
    // In turn: a fraction, the top, too large, negative, NaN, both infinities and zero.
    const std::vector<T> values = {T(0.5), T(1.0), T(1.7), T(-0.2), nan, inf, -inf, T(0)};
    RawImage<T> channel(Size{values.size(), 1}, 1, false);
    std::copy(values.begin(), values.end(), channel.data());

    // 0.5 * 255 = 127.5 truncates to 127. Values above 1 stop at 255; negative values and NaN
    // become 0.
    const std::vector<unsigned char> want8 = {127, 255, 255, 0, 0, 255, 0, 0};
    IntImage<unsigned char> q8 = IntImageTools<T, unsigned char>().quantizeChannel(channel, T(255));
    EXPECT_EQ(q8.bitsPerSample, 8u);
    EXPECT_EQ(std::vector<unsigned char>(q8.data(), q8.data() + values.size()), want8);

    IntImage<unsigned short> q16 = IntImageTools<T, unsigned short>().quantizeChannel(channel, T(65535));
    EXPECT_EQ(q16.data()[1], 65535);
    EXPECT_EQ(q16.data()[4], 0);

    // In float this scale rounds up to 4294967296, one more than the sample type holds, so even an
    // input of 1.0 depends on the clamp.
    const T scale32 = static_cast<T>(std::uint64_t{4294967295u});
    IntImage<unsigned int> q32 = IntImageTools<T, unsigned int>().quantizeChannel(channel, scale32);
    EXPECT_EQ(q32.bitsPerSample, 32u);
    EXPECT_EQ(q32.data()[1], 4294967295u);
    EXPECT_EQ(q32.data()[2], 4294967295u);
    EXPECT_EQ(q32.data()[3], 0u);
    EXPECT_EQ(q32.data()[4], 0u);
    // Half the scale is 2147483647.5 in double but 2147483648 in float, hence the tolerance of 2.
    EXPECT_NEAR(static_cast<double>(q32.data()[0]), 2147483647.5, 2.0);

    // Round-off just below a sample value keeps that value; a real fraction truncates.
    RawImage<T> nearly(Size{3, 1}, 1, false);
    // One epsilon below 1 gives about 254.99997 in float. Plain truncation would return 254, and
    // white would lose a step on each round trip.
    nearly.data()[0] = T(1) - std::numeric_limits<T>::epsilon();
    nearly.data()[1] = T(200) / T(255) - std::numeric_limits<T>::epsilon();
    // 200.9 must still give 200: the allowance covers round-off and does not turn truncation into
    // rounding.
    nearly.data()[2] = T(200.9) / T(255);
    IntImage<unsigned char> n8 = IntImageTools<T, unsigned char>().quantizeChannel(nearly, T(255));
    EXPECT_EQ(n8.data()[0], 255);
    EXPECT_EQ(n8.data()[1], 200);
    EXPECT_EQ(n8.data()[2], 200);
    // Double only: in float, one epsilon below 1 lies 512 below the top at this scale, which is a
    // real difference and not round-off.
    if constexpr (std::is_same_v<T, double>) {
        IntImage<unsigned int> n32 = IntImageTools<T, unsigned int>().quantizeChannel(nearly, scale32);
        EXPECT_EQ(n32.data()[0], 4294967295u);
    }
}

TEST(IntImageToolsTest, CopyRegionAcceptsTheBorderAndRefusesOneMore)
{
    IntImageTools<float, unsigned char> tools;
    IntImage<unsigned char> destination = filled<unsigned char>(Size{6, 5}, 3, 0);
    IntImage<unsigned char> source = numbered<unsigned char>(Size{4, 3}, 3);
    // The block ends exactly on both borders: 3 + 3 = 6 and 3 + 2 = 5 in the destination, 1 + 3 =
    // 4 and 1 + 2 = 3 in the source.
    tools.copyRegion(destination, Size{3, 3}, source, Size{1, 1}, Size{3, 2});
    for (std::size_t y = 0; y < 5; ++y)
        for (std::size_t x = 0; x < 6; ++x)
            for (std::size_t c = 0; c < 3; ++c) {
                const bool inside = x >= 3 && y >= 3;
                // Destination (3, 3) comes from source (1, 1), so the source position is 2 less on
                // both axes. Outside the block the zeros must survive.
                const unsigned char want = inside ? source.pixel(Size{x - 2, y - 2})[c] : 0;
                EXPECT_EQ(destination.pixel(Size{x, y})[c], want) << x << "," << y << "," << c;
            }
    // One column too far: 4 + 3 = 7 exceeds the width of 6. The next call oversteps the source
    // instead, with 2 + 3 = 5 against 4.
    EXPECT_STATUS(tools.copyRegion(destination, Size{4, 3}, source, Size{0, 0}, Size{3, 2}), "Incorrect parameters",
                  "copyRegion: patch must be smaller than destination starting from specified offset", 0);
    EXPECT_STATUS(tools.copyRegion(destination, Size{0, 0}, source, Size{2, 0}, Size{3, 2}), "Incorrect parameters",
                  "copyRegion: patch is out of source bounds", 0);
    // Offsets near the top of size_t must not wrap into a fitting block.
    const std::size_t huge = std::numeric_limits<std::size_t>::max() - 1;
    // Here offset plus width is the largest size_t plus 2, which wraps to 1 and would seem to fit.
    // The bound therefore has to be checked without that sum.
    EXPECT_STATUS(tools.copyRegion(destination, Size{huge, 0}, source, Size{0, 0}, Size{3, 2}), "Incorrect parameters",
                  "copyRegion: patch must be smaller than destination starting from specified offset", 0);
    EXPECT_STATUS(tools.copyRegion(destination, Size{0, 0}, source, Size{0, huge}, Size{3, 2}), "Incorrect parameters",
                  "copyRegion: patch is out of source bounds", 0);
}

TEST(IntImageToolsTest, CutImageCopiesTheBlockAndRefusesMisfits)
{
    IntImageTools<double, unsigned short> tools;
    IntImage<unsigned short> source = numbered<unsigned short>(Size{5, 4}, 3);
    // Takes the size before the offset, the reverse of copyRegion. The block ends in the far
    // corner: 3 + 2 = 5 and 1 + 3 = 4.
    IntImage<unsigned short> block = tools.cutImage(source, Size{2, 3}, Size{3, 1});
    EXPECT_EQ(block.bitsPerSample, 16u);
    EXPECT_EQ(block.channels, 3u);
    for (std::size_t y = 0; y < 3; ++y)
        for (std::size_t x = 0; x < 2; ++x)
            for (std::size_t c = 0; c < 3; ++c)
                EXPECT_EQ(block.pixel(Size{x, y})[c], source.pixel(Size{x + 3, y + 1})[c]);
    EXPECT_STATUS(tools.cutImage(IntImage<unsigned short>(), Size{1, 1}, Size{0, 0}), "Incorrect parameter",
                  "cutImage: Source image cannot be empty", 0);
    EXPECT_STATUS(tools.cutImage(source, Size{0, 2}, Size{0, 0}), "Incorrect parameter",
                  "cutImage: Size cannot be empty", 0);
    // 3 + 3 = 6 is one more than the width of 5.
    EXPECT_STATUS(tools.cutImage(source, Size{3, 1}, Size{3, 0}), "Incorrect parameter",
                  "cutImage: Specified image doesn't fit inside source image", 0);
    // Offset plus width wraps to 0 here, so a plain sum would pass this block as fitting.
    EXPECT_STATUS(tools.cutImage(source, Size{1, 1}, Size{std::numeric_limits<std::size_t>::max(), 0}),
                  "Incorrect parameter", "cutImage: Specified image doesn't fit inside source image", 0);
}

TEST(IntImageToolsTest, CheckImageRefusesInconsistentRecords)
{
    IntImageTools<float, unsigned short> tools;
    // The second argument names the image and becomes the prefix of each message, so a caller can
    // tell which input was refused.
    EXPECT_NO_THROW(tools.checkImage(numbered<unsigned short>(Size{3, 2}, 3), "input"));
    IntImage<unsigned short> wrongCount = numbered<unsigned short>(Size{3, 2}, 3);
    // 4 * 2 * 3 = 24 no longer matches the 18 elements the record was made with.
    wrongCount.width = 4;
    EXPECT_STATUS(tools.checkImage(wrongCount, "input"), "Incorrect parameters",
                  "input: image element count does not match its size", 0);
    IntImage<unsigned short> wrongBits = numbered<unsigned short>(Size{3, 2}, 3);
    // The samples are 16 bits wide whatever the record says, so the two must agree.
    wrongBits.bitsPerSample = 8;
    EXPECT_STATUS(tools.checkImage(wrongBits, "input"), "Incorrect parameters",
                  "input: image bits per sample do not match its sample type", 0);
    EXPECT_STATUS(tools.checkImage(IntImage<unsigned short>(), "input"), "Incorrect parameters",
                  "input: image cannot be empty", 0);
    IntImage<unsigned short> overflowing = numbered<unsigned short>(Size{3, 2}, 3);
    // 2^40 * 2^40 wraps to 0 in 64 bits, so the overflow has to be reported as such and not as an
    // empty image or a wrong count.
    overflowing.width = std::uint64_t{1} << 40;
    overflowing.height = std::uint64_t{1} << 40;
    EXPECT_STATUS(tools.checkImage(overflowing, "input"), "Incorrect parameters", "input: image size overflows", 0);
}

}  // namespace
