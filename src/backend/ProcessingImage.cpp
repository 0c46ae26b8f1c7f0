/*
 * Builds image units at three sample depths and derives new ones by cropping and pasting. The
 * pixel type says which of the three pictures holds the samples, and the size queries and both
 * edits branch on it. The public edits check channels, depth and bounds first, then hand over to
 * templates that work on one sample type, and unitFrom wraps the result in a new unit with its own
 * preview. Failed checks throw a UIStatus with a translated message.
 */
#include "backend/ProcessingImage.h"

#include <QCoreApplication>
#include <climits>
#include <type_traits>

#include "backend/ErrorStatus.h"
#include "backend/RgbBlocks.h"

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("ProcessingImage", text);
}

// For 16 bits the divisor is 65535 / 255 = 257, so 65535 gives 255, 32768 gives 127 and 256 gives
// 0. For 32 bits it is 16843009. The quotient never exceeds 255, so the cast to 8 bits loses
// nothing.
template <typename T>
IntImage<std::uint8_t> previewOf(const IntImage<T>& image)
{
    // (2^b - 1) / 255 is a whole number for 16 and 32 bits, and integer
    // division truncates exactly as the division in double precision would.
    constexpr T divisor = static_cast<T>((~std::uint64_t(0) >> (64 - 8 * sizeof(T))) / 255);
    IntImage<std::uint8_t> preview(GeneralSize<std::size_t>(image.width, image.height), image.channels, 8, false);
    const T* in = image.data();
    std::uint8_t* out = preview.data();
    // 64-bit indices: pictures may hold more than 2^31 samples.
    const std::int64_t count = static_cast<std::int64_t>(image.elementCount);
#pragma omp parallel for schedule(static)
    // Each pass writes only its own index, so the threads need no lock.
    for (std::int64_t i = 0; i < count; ++i) out[i] = static_cast<std::uint8_t>(in[i] / divisor);
    return preview;
}

// The choice is made at compile time because fromWideImage has no 8-bit overload: with a plain if,
// the branch not taken would still have to compile.
template <typename T>
ProcessingImage unitFrom(const IntImage<T>& image, const MetaInformation& metaData)
{
    if constexpr (std::is_same_v<T, std::uint8_t>)
        return ProcessingImage::fromImage8(image, metaData);
    else
        return ProcessingImage::fromWideImage(image, metaData);
}

// Expects a rectangle already checked by cropped. The new block is exactly width by height, while
// source.width is passed along as the row length to step through in the source.
template <typename T>
ProcessingImage cropPicture(const IntImage<T>& source, const MetaInformation& metaData, int x, int y, int width,
                            int height)
{
    IntImage<T> block(GeneralSize<std::size_t>(width, height), 3, source.bitsPerSample, false);
    cutRgbBlock(source.data(), block.data(), source.width, width, height, x, y);
    return unitFrom(block, metaData);
}

template <typename T>
ProcessingImage pastePicture(const IntImage<T>& base, const IntImage<T>& patch, const MetaInformation& metaData, int x,
                             int y)
{
    // Built from the sample pointer instead of copying base, because copies of a picture share
    // their samples and the paste would then show in other units that hold it.
    IntImage<T> copy(base.data(), GeneralSize<std::size_t>(base.width, base.height), base.channels, base.bitsPerSample);
    pasteRgbBlock(patch.data(), copy.data(), base.width, static_cast<int>(patch.width), static_cast<int>(patch.height),
                  x, y);
    return unitFrom(copy, metaData);
}

}  // namespace

IntImage<std::uint8_t> makePreview(const IntImage<std::uint16_t>& image)
{
    return previewOf(image);
}

IntImage<std::uint8_t> makePreview(const IntImage<std::uint32_t>& image)
{
    return previewOf(image);
}

ProcessingImage ProcessingImage::fromImage8(const IntImage<std::uint8_t>& image, const MetaInformation& metaData)
{
    ProcessingImage unit;
    unit.imagePixelType = 0;
    unit.image8Bit = image;
    unit.previewImage = image;
    unit.metaData = metaData;
    return unit;
}

ProcessingImage ProcessingImage::fromWideImage(const IntImage<std::uint16_t>& image, const MetaInformation& metaData)
{
    ProcessingImage unit;
    unit.imagePixelType = 1;
    unit.image16Bit = image;
    unit.previewImage = makePreview(image);
    unit.metaData = metaData;
    return unit;
}

ProcessingImage ProcessingImage::fromWideImage(const IntImage<std::uint32_t>& image, const MetaInformation& metaData)
{
    ProcessingImage unit;
    unit.imagePixelType = 2;
    unit.image32Bit = image;
    unit.previewImage = makePreview(image);
    unit.metaData = metaData;
    return unit;
}

// An empty unit has pixel type 0 and so answers from the empty 8-bit picture. The same branching
// serves height and channels.
std::uint64_t ProcessingImage::width() const
{
    switch (imagePixelType) {
    case 0: return image8Bit.width;
    case 1: return image16Bit.width;
    default: return image32Bit.width;
    }
}

std::uint64_t ProcessingImage::height() const
{
    switch (imagePixelType) {
    case 0: return image8Bit.height;
    case 1: return image16Bit.height;
    default: return image32Bit.height;
    }
}

std::uint64_t ProcessingImage::channels() const
{
    switch (imagePixelType) {
    case 0: return image8Bit.channels;
    case 1: return image16Bit.channels;
    default: return image32Bit.channels;
    }
}

// A null QRect has left 0 and right -1, so it takes the early return. That return comes before the
// channel check: a picture without 3 channels can still be passed through whole.
ProcessingImage ProcessingImage::cropped(const ProcessingImage& source, const QRect& rectangle)
{
    const int x1 = rectangle.left(), y1 = rectangle.top(), x2 = rectangle.right(), y2 = rectangle.bottom();
    if (x1 < 0 || y1 < 0 || x2 < x1 || y2 < y1) return source;
    // The block copy trusts its caller: a rectangle past the picture would
    // read past the samples.
    if (source.channels() != 3)
        throw makeErrorStatus(tr("Cannot crop the image: it has %1 channels, not 3.").arg(source.channels()));
    // The casts cannot wrap, since negative corners have returned above. The corners are
    // inclusive, so in a picture 100 pixels wide x2 may be at most 99.
    if (static_cast<std::uint64_t>(x2) >= source.width() || static_cast<std::uint64_t>(y2) >= source.height())
        throw makeErrorStatus(tr("Cannot crop the image: the rectangle from (%1, %2) to (%3, %4) reaches past its "
                                 "%5 x %6 pixels.")
                                  .arg(x1)
                                  .arg(y1)
                                  .arg(x2)
                                  .arg(y2)
                                  .arg(source.width())
                                  .arg(source.height()));
    // Both corners belong to the part, hence the + 1: left 10 and right 19 give a width of 10.
    const int width = x2 - x1 + 1, height = y2 - y1 + 1;
    switch (source.imagePixelType) {
    case 0: return cropPicture(source.image8Bit, source.metaData, x1, y1, width, height);
    case 1: return cropPicture(source.image16Bit, source.metaData, x1, y1, width, height);
    default: return cropPicture(source.image32Bit, source.metaData, x1, y1, width, height);
    }
}

ProcessingImage ProcessingImage::pastedAt(const ProcessingImage& base, const ProcessingImage& patch,
                                          const QPoint& corner)
{
    if (base.channels() != 3)
        throw makeErrorStatus(tr("Cannot paste into the image: it has %1 channels, not 3.").arg(base.channels()));
    if (patch.channels() != 3)
        throw makeErrorStatus(
            tr("Cannot paste into the image: the patch has %1 channels, not 3.").arg(patch.channels()));
    // The switch below picks both pictures by the base's type; a patch of another depth would be
    // read from a picture it does not fill.
    if (patch.pixelType() != base.pixelType())
        throw makeErrorStatus(tr("Cannot paste into the image: the patch has another sample depth."));
    const std::uint64_t x = static_cast<std::uint64_t>(corner.x()), y = static_cast<std::uint64_t>(corner.y());
    // The order of the tests matters: x is known to be at most the base width before it is
    // subtracted, so the unsigned difference cannot wrap. With a base 100 wide and a patch 30
    // wide, x = 70 leaves 30 and fits, while x = 71 leaves 29 and throws. The INT_MAX limits
    // protect the casts to int in pastePicture.
    if (corner.x() < 0 || corner.y() < 0 || x > base.width() || y > base.height() || patch.width() > base.width() - x ||
        patch.height() > base.height() - y || patch.width() > INT_MAX || patch.height() > INT_MAX)
        throw makeErrorStatus(tr("Cannot paste into the image: the patch of %1 x %2 pixels at (%3, %4) reaches "
                                 "past its %5 x %6 pixels.")
                                  .arg(patch.width())
                                  .arg(patch.height())
                                  .arg(corner.x())
                                  .arg(corner.y())
                                  .arg(base.width())
                                  .arg(base.height()));
    // The result carries the base's metadata; the patch's is dropped.
    switch (base.imagePixelType) {
    case 0: return pastePicture(base.image8Bit, patch.image8Bit, base.metaData, corner.x(), corner.y());
    case 1: return pastePicture(base.image16Bit, patch.image16Bit, base.metaData, corner.x(), corner.y());
    default: return pastePicture(base.image32Bit, patch.image32Bit, base.metaData, corner.x(), corner.y());
    }
}
