/*
 * Checks that images of 8, 16 and 32 bits per sample survive wrapping in a ProcessingImage, that
 * their 8-bit preview is right, and that cropping, pasting and conversion to a QImage keep samples
 * and reject bad input. Helper templates make a known picture, wrap it by depth and read the
 * samples back as a vector, so one test body serves each depth. Expected values come from the
 * source samples by index arithmetic or from a separate floating-point preview. The tests share no
 * state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "backend/ImageToQImage.h"
#include "backend/ProcessingImage.h"
#include "support/StatusMatchers.h"

namespace {

using Size = GeneralSize<std::size_t>;

// The samples are interleaved by channel, row after row, and the vector must hold width * height *
// channels of them, since only the pointer is passed on and no size is checked here.
template <typename T>
IntImage<T> picture(std::size_t width, std::size_t height, std::uint64_t channels, const std::vector<T>& samples)
{
    return IntImage<T>(samples.data(), Size(width, height), channels, 8 * sizeof(T));
}

// Scrambled samples over the whole range of the depth, so that a shifted or
// transposed copy differs.
template <typename T>
IntImage<T> numbered(std::size_t width, std::size_t height, std::uint64_t channels = 3)
{
    std::vector<T> samples(width * height * channels);
    // The product wraps modulo 2^64 and the shift keeps its top 8, 16 or 32 bits. For 8 bits the
    // first sample is 0x9E = 158 and the second 0x3C = 60. Counting from i + 1 keeps the first
    // sample from being zero.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<T>(((i + 1) * 0x9E3779B97F4A7C15ull) >> (64 - 8 * sizeof(T)));
    return picture(width, height, channels, samples);
}

// The factory is chosen by sample size at compile time. The branch not taken is discarded, so an
// 8-bit image is never offered to fromWideImage, nor a wide one to fromImage8.
template <typename T>
ProcessingImage unit(const IntImage<T>& image, const MetaInformation& meta = {})
{
    if constexpr (sizeof(T) == 1)
        return ProcessingImage::fromImage8(image, meta);
    else
        return ProcessingImage::fromWideImage(image, meta);
}

// The reverse of unit. T must match the depth the unit was made with, and if constexpr is needed
// because the three getters return different types.
template <typename T>
IntImage<T> pictureOf(const ProcessingImage& u)
{
    if constexpr (sizeof(T) == 1)
        return u.image8();
    else if constexpr (sizeof(T) == 2)
        return u.image16();
    else
        return u.image32();
}

// elementCount counts samples, not pixels: 2 x 1 pixels of three channels give six values.
// Comparing the vectors compares contents, where comparing data() would compare addresses.
template <typename T>
std::vector<T> samplesOf(const IntImage<T>& image)
{
    return std::vector<T>(image.data(), image.data() + image.elementCount);
}

// The preview as written with double division, the way it is defined.
template <typename T>
std::uint8_t referencePreview(T value)
{
    // The divisor is 65535 / 255 = 257 for 16 bits, 4294967295 / 255 = 16843009 for 32 bits and 1
    // for 8 bits, which leaves the value as it is. Truncation sends 65534 to 254, not 255.
    const double divisor = (std::pow(2.0, 8.0 * sizeof(T)) - 1) / 255.0;
    return static_cast<std::uint8_t>(std::trunc(static_cast<double>(value) / divisor));
}

TEST(ProcessingImage, EmptyUnit)
{
    // A default unit can be queried without a picture: sizes are zero and the pointer of each
    // depth is null.
    ProcessingImage empty;
    EXPECT_EQ(empty.pixelType(), 0);
    EXPECT_EQ(empty.width(), 0u);
    EXPECT_EQ(empty.height(), 0u);
    EXPECT_EQ(empty.data8(), nullptr);
    EXPECT_EQ(empty.data16(), nullptr);
    EXPECT_EQ(empty.data32(), nullptr);
    EXPECT_TRUE(empty.preview().isEmpty());
    EXPECT_TRUE(empty.size().isEmpty());
}

TEST(ProcessingImage, PreviewOf16And32BitSamples)
{
    // Values lie around multiples of 257: 256 still gives 0, 257 gives 1, and 65534 gives 254
    // because the quotient 254.996 is cut, not rounded.
    const std::vector<std::uint16_t> in16{65535, 256, 257, 0, 514, 65534};
    const std::vector<std::uint8_t> out16{255, 0, 1, 0, 2, 254};
    ProcessingImage u16 = ProcessingImage::fromWideImage(picture<std::uint16_t>(2, 1, 3, in16), {});
    EXPECT_EQ(u16.pixelType(), 1);
    EXPECT_EQ(samplesOf(u16.preview()), out16);

    // The same for steps of 16843009: 2147483648 is 127.5 steps and gives 127. The picture is 1 x
    // 2 where the 16-bit one is 2 x 1, so a preview with swapped sides fails below.
    const std::vector<std::uint32_t> in32{4294967295u, 2147483648u, 16843008u, 16843009u, 0u, 4294967294u};
    const std::vector<std::uint8_t> out32{255, 127, 0, 1, 0, 254};
    ProcessingImage u32 = ProcessingImage::fromWideImage(picture<std::uint32_t>(1, 2, 3, in32), {});
    EXPECT_EQ(u32.pixelType(), 2);
    EXPECT_EQ(samplesOf(u32.preview()), out32);
    EXPECT_EQ(u32.preview().width, 1u);
    EXPECT_EQ(u32.preview().height, 2u);
    EXPECT_EQ(u32.preview().channels, 3u);
}

TEST(ProcessingImage, PreviewMatchesDoubleDivisionOnRandomSamples)
{
    // The fixed seed repeats the same samples on each run, so a failure can be reproduced.
    std::mt19937 random(7);
    std::vector<std::uint16_t> s16(3 * 61 * 37);
    std::vector<std::uint32_t> s32(s16.size());
    for (auto& v : s16) v = static_cast<std::uint16_t>(random());
    for (auto& v : s32) v = static_cast<std::uint32_t>(random());
    // The borders of every output value, where truncation decides.
    for (std::size_t k = 0; k < 256 && 2 * k + 1 < s16.size(); ++k) {
        s16[2 * k] = static_cast<std::uint16_t>(257 * k);
        // One below a border must fall to the previous output: for k = 1, 256 gives 0 while 257
        // gives 1. For k = 0 the subtraction wraps and the cast leaves 65535, the largest sample;
        // the 32-bit line below wraps likewise.
        s16[2 * k + 1] = static_cast<std::uint16_t>(257 * k - 1);
        s32[2 * k] = static_cast<std::uint32_t>(16843009ull * k);
        s32[2 * k + 1] = static_cast<std::uint32_t>(16843009ull * k - 1);
    }
    auto p16 = samplesOf(ProcessingImage::fromWideImage(picture<std::uint16_t>(61, 37, 3, s16), {}).preview());
    auto p32 = samplesOf(ProcessingImage::fromWideImage(picture<std::uint32_t>(61, 37, 3, s32), {}).preview());
    for (std::size_t i = 0; i < s16.size(); ++i) {
        ASSERT_EQ(p16[i], referencePreview(s16[i])) << "16-bit sample " << s16[i];
        ASSERT_EQ(p32[i], referencePreview(s32[i])) << "32-bit sample " << s32[i];
    }
}

TEST(ProcessingImage, EightBitPreviewIsThePicture)
{
    MetaInformation meta;
    meta.filePath = "/a.png";
    ProcessingImage u = ProcessingImage::fromImage8(numbered<std::uint8_t>(5, 4), meta);
    // Equal addresses mean that no second buffer is made for the preview of an 8-bit picture.
    EXPECT_EQ(u.preview().data(), u.data8());
    EXPECT_EQ(u.size(), QSize(5, 4));
    EXPECT_EQ(u.metaInformation().filePath, "/a.png");
    // Copying a unit shares the pixels too, so a copy costs no picture memory.
    ProcessingImage copy = u;
    EXPECT_EQ(copy.data8(), u.data8());
}

template <typename T>
class CropAndPaste : public ::testing::Test {
};
using SampleTypes = ::testing::Types<std::uint8_t, std::uint16_t, std::uint32_t>;
// Runs each TYPED_TEST below once per sample type; the fixture itself is empty.
TYPED_TEST_SUITE(CropAndPaste, SampleTypes);

TYPED_TEST(CropAndPaste, CutsTheRectangleAndPastesItBack)
{
    using T = TypeParam;
    const std::size_t width = 131, height = 233;
    MetaInformation meta;
    meta.tags.insert("ISO", "100");
    IntImage<T> source = numbered<T>(width, height);
    ProcessingImage whole = unit(source, meta);

    // A QRect made from two points includes both: columns 10 to 109 are 100 wide and rows 20 to
    // 219 are 200 high. Source pixels remain on all four sides, so a wrong offset shows.
    ProcessingImage cut = ProcessingImage::cropped(whole, QRect(QPoint(10, 20), QPoint(109, 219)));
    ASSERT_EQ(cut.pixelType(), whole.pixelType());
    EXPECT_EQ(cut.width(), 100u);
    EXPECT_EQ(cut.height(), 200u);
    EXPECT_EQ(cut.channels(), 3u);
    EXPECT_EQ(cut.metaInformation().tags.value("ISO"), "100");
    IntImage<T> block = pictureOf<T>(cut);
    // Each cut sample is looked up in the source through the source's own row length: cut pixel
    // (0, 0) is source pixel 20 * 131 + 10 = 2630, whose first sample is 7890.
    for (std::size_t y = 0; y < 200; ++y)
        for (std::size_t x = 0; x < 100; ++x)
            for (std::size_t k = 0; k < 3; ++k)
                ASSERT_EQ(block.data()[(y * 100 + x) * 3 + k], source.data()[((y + 20) * width + x + 10) * 3 + k])
                    << x << "," << y;
    // The preview is made from the cut's own samples.
    IntImage<std::uint8_t> preview = cut.preview();
    for (std::size_t i = 0; i < block.elementCount; ++i)
        ASSERT_EQ(preview.data()[i], sizeof(T) == 1 ? block.data()[i] : referencePreview(block.data()[i]));

    // Pasting changes the whole picture only inside the rectangle.
    ProcessingImage zeros = unit(IntImage<T>(Size(100, 200), 3, 8 * sizeof(T), true), meta);
    // Two pastes are needed. The first must change the picture, which shows that pasting writes at
    // all; the second must restore it fully, which shows that nothing outside the rectangle was
    // touched.
    ProcessingImage holed = ProcessingImage::pastedAt(whole, zeros, QPoint(10, 20));
    ProcessingImage back = ProcessingImage::pastedAt(holed, cut, QPoint(10, 20));
    EXPECT_NE(samplesOf(pictureOf<T>(holed)), samplesOf(source));
    EXPECT_EQ(samplesOf(pictureOf<T>(back)), samplesOf(source));
    EXPECT_EQ(samplesOf(pictureOf<T>(whole)), samplesOf(source));  // inputs unchanged
    // The preview has to follow the pasted samples; one kept from the holed picture would differ.
    EXPECT_EQ(samplesOf(back.preview()), samplesOf(whole.preview()));
}

TYPED_TEST(CropAndPaste, EdgesAreInsideOnePixelPastIsNot)
{
    using T = TypeParam;
    ProcessingImage whole = unit(numbered<T>(8, 6));
    // The last row and column may be cut.
    EXPECT_EQ(ProcessingImage::cropped(whole, QRect(QPoint(7, 5), QPoint(7, 5))).size(), QSize(1, 1));
    EXPECT_EQ(ProcessingImage::cropped(whole, QRect(0, 0, 8, 6)).size(), QSize(8, 6));
    // Width 8 from column 1 ends at 1 + 8 - 1 = 8, one past the last column 7. The message names
    // the inclusive corner, hence (8, 5).
    const std::string pastRight =
        "Cannot crop the image: the rectangle from (1, 0) to (8, 5) reaches past its 8 x 6 pixels.";
    EXPECT_STATUS(ProcessingImage::cropped(whole, QRect(1, 0, 8, 6)), "Error", pastRight, 0);
    EXPECT_STATUS(ProcessingImage::cropped(whole, QRect(0, 1, 8, 6)), "Error",
                  "Cannot crop the image: the rectangle from (0, 1) to (7, 6) reaches past its 8 x 6 pixels.", 0);

    ProcessingImage patch = unit(numbered<T>(3, 2));
    // Columns 5 to 7 and rows 4 to 5 fill the lower right corner exactly, the last position that
    // fits.
    EXPECT_EQ(ProcessingImage::pastedAt(whole, patch, QPoint(5, 4)).size(), QSize(8, 6));
    // One step right, one down, two negative corners, and a corner beyond the right edge, where an
    // unsigned 8 - 9 would wrap to a huge remaining width. Unlike cropping, a negative position is
    // an error here.
    for (QPoint corner : {QPoint(6, 4), QPoint(5, 5), QPoint(-1, 0), QPoint(0, -1), QPoint(9, 0)})
        EXPECT_STATUS(ProcessingImage::pastedAt(whole, patch, corner), "Error",
                      QString("Cannot paste into the image: the patch of 3 x 2 pixels at (%1, %2) reaches past its 8 "
                              "x 6 pixels.")
                          .arg(corner.x())
                          .arg(corner.y())
                          .toStdString(),
                      0);
}

TYPED_TEST(CropAndPaste, NullOrInvalidRectangleGivesTheWholeUnit)
{
    using T = TypeParam;
    ProcessingImage whole = unit(numbered<T>(8, 6));
    // An empty rectangle, two with a negative start, and two whose end lies before their start,
    // such as columns 4 to 3. None is an error, in contrast to one reaching past the right or
    // bottom edge.
    for (QRect r : {QRect(), QRect(QPoint(-1, 0), QPoint(3, 3)), QRect(QPoint(0, -1), QPoint(3, 3)),
                    QRect(QPoint(4, 0), QPoint(3, 3)), QRect(QPoint(0, 4), QPoint(3, 3))}) {
        ProcessingImage same = ProcessingImage::cropped(whole, r);
        EXPECT_EQ(same.size(), QSize(8, 6));
        // The same address shows that the samples are shared and not copied.
        EXPECT_EQ(pictureOf<T>(same).data(), pictureOf<T>(whole).data());
    }
}

TEST(CropAndPasteChecks, PicturesWithoutThreeChannelsOrOfAnotherDepth)
{
    ProcessingImage gray = ProcessingImage::fromImage8(numbered<std::uint8_t>(8, 6, 1), {});
    ProcessingImage rgb = ProcessingImage::fromImage8(numbered<std::uint8_t>(8, 6), {});
    ProcessingImage rgb16 = ProcessingImage::fromWideImage(numbered<std::uint16_t>(2, 2), {});
    EXPECT_STATUS(ProcessingImage::cropped(gray, QRect(0, 0, 2, 2)), "Error",
                  "Cannot crop the image: it has 1 channels, not 3.", 0);
    // A null rectangle returns the unit before the channel check, so a one-channel picture passes
    // here though the crop above fails.
    EXPECT_EQ(ProcessingImage::cropped(gray, QRect()).channels(), 1u);
    EXPECT_STATUS(ProcessingImage::cropped(ProcessingImage(), QRect(0, 0, 1, 1)), "Error",
                  "Cannot crop the image: it has 0 channels, not 3.", 0);
    EXPECT_STATUS(ProcessingImage::pastedAt(gray, rgb, QPoint()), "Error",
                  "Cannot paste into the image: it has 1 channels, not 3.", 0);
    EXPECT_STATUS(ProcessingImage::pastedAt(rgb, gray, QPoint()), "Error",
                  "Cannot paste into the image: the patch has 1 channels, not 3.", 0);
    // The 2 x 2 patch fits and has three channels, so the depth is the one thing left to reject.
    EXPECT_STATUS(ProcessingImage::pastedAt(rgb, rgb16, QPoint()), "Error",
                  "Cannot paste into the image: the patch has another sample depth.", 0);
}

TEST(ImageToQImage, OwnsItsPixelsAndScalesToFit)
{
    IntImage<std::uint16_t> wide = numbered<std::uint16_t>(6, 4);
    QImage full;
    {
        ProcessingImage u = ProcessingImage::fromWideImage(wide, {});
        // A default QSize is invalid and asks for no scaling.
        full = imageToQImage(u, QSize());
        IntImage<std::uint8_t> preview = u.preview();
        ASSERT_EQ(full.size(), QSize(6, 4));
        EXPECT_NE(full.constBits(), preview.data());
        // Asking for the size it already has must still give separate pixels, not a view into the
        // preview.
        QImage sameSize = imageToQImage(u, QSize(6, 4));
        EXPECT_NE(sameSize.constBits(), preview.data());
        // The aspect ratio is kept: the factor is the smaller of 12 / 6 and 12 / 4, so 6 x 4
        // becomes 12 x 8. Smaller pictures are enlarged.
        QImage fitted = imageToQImage(u, QSize(12, 12));
        EXPECT_EQ(fitted.size(), QSize(12, 8));
    }
    // The unit is gone; the image still holds the preview's values.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            QRgb p = full.pixel(x, y);
            const std::uint16_t* s = wide.data() + (y * 6 + x) * 3;
            EXPECT_EQ(qRed(p), referencePreview(s[0]));
            EXPECT_EQ(qGreen(p), referencePreview(s[1]));
            EXPECT_EQ(qBlue(p), referencePreview(s[2]));
        }
    // An empty unit and a one-channel picture both give a null QImage instead of an error.
    EXPECT_TRUE(imageToQImage(ProcessingImage(), QSize()).isNull());
    EXPECT_TRUE(imageToQImage(ProcessingImage::fromImage8(numbered<std::uint8_t>(4, 4, 1), {}), QSize()).isNull());
}

}  // namespace
