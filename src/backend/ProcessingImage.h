#pragma once
// The programs' image unit: one picture at 8, 16 or 32 bits per sample in the
// integer form that crosses into the compute plug-in, its 8-bit preview for
// display, and its metadata. Built once and never changed; copies share the
// samples (atomic counts), so units travel between threads by value.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <cstddef>
#include <cstdint>

#include "core/MetaInformation.h"
#include "interface/GeneralSize.h"
#include "interface/IntImage.h"

class ProcessingImage {
public:
    // Empty: no samples, pixel type 0, default metadata.
    ProcessingImage() = default;

    // The preview shares the picture's samples.
    static ProcessingImage fromImage8(const IntImage<std::uint8_t>& image, const MetaInformation& metaData);
    // The preview is made from the picture (one parallel pass).
    static ProcessingImage fromWideImage(const IntImage<std::uint16_t>& image, const MetaInformation& metaData);
    static ProcessingImage fromWideImage(const IntImage<std::uint32_t>& image, const MetaInformation& metaData);

    // The part inside rectangle (corners inclusive); a null or invalid one
    // (x1 < 0, y1 < 0, x2 < x1 or y2 < y1) gives the whole source. Throws
    // UIStatus when the rectangle reaches past the picture or the picture has
    // not 3 channels.
    static ProcessingImage cropped(const ProcessingImage& source, const QRect& rectangle);
    // A copy of base with patch written at corner. Throws UIStatus when the
    // patch reaches past the base, the depths differ, or either picture has
    // not 3 channels.
    static ProcessingImage pastedAt(const ProcessingImage& base, const ProcessingImage& patch, const QPoint& corner);

    // 0: 8 bits, 1: 16 bits, 2: 32 bits per sample.
    int pixelType() const { return imagePixelType; }
    IntImage<std::uint8_t> image8() const { return image8Bit; }
    IntImage<std::uint16_t> image16() const { return image16Bit; }
    IntImage<std::uint32_t> image32() const { return image32Bit; }
    std::uint8_t* data8() const { return image8Bit.data(); }
    std::uint16_t* data16() const { return image16Bit.data(); }
    std::uint32_t* data32() const { return image32Bit.data(); }
    IntImage<std::uint8_t> preview() const { return previewImage; }
    MetaInformation metaInformation() const { return metaData; }

    // Of the picture of the current pixel type, never of the preview.
    std::uint64_t width() const;
    std::uint64_t height() const;
    std::uint64_t channels() const;
    GeneralSize<std::size_t> dimensions() const { return {width(), height()}; }
    QSize size() const { return QSize(static_cast<int>(width()), static_cast<int>(height())); }

private:
    IntImage<std::uint8_t> previewImage;
    int imagePixelType = 0;
    IntImage<std::uint8_t> image8Bit;
    IntImage<std::uint16_t> image16Bit;
    IntImage<std::uint32_t> image32Bit;
    MetaInformation metaData;
};

// The 8-bit preview of a wider picture: each sample divided by
// (2^b - 1) / 255 and truncated, b being the sample type's bits.
IntImage<std::uint8_t> makePreview(const IntImage<std::uint16_t>& image);
IntImage<std::uint8_t> makePreview(const IntImage<std::uint32_t>& image);
