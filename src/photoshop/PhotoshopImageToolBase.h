#pragma once
// Moves pixels between the host's filter record and the image unit: the whole
// image one plane per advanceState, converted to the programs' integer range
// and interleaved into three channels with its image key and ICC profile;
// and back, plane by plane. One tool per record and depth. Host thread only.

#include <QByteArray>
#include <QSharedPointer>
#include <cstdint>
#include <vector>

#include "backend/ProcessingImage.h"
#include "platform/HostFilterInterface.h"

namespace filterplugin {

class PhotoshopImageToolBase {
public:
    // Image32bit for depth 32 (grayscale in mode 17), Image16bit for 16
    // (grayscale in mode 10), else Image8bit (grayscale in mode 1).
    static QSharedPointer<PhotoshopImageToolBase> create(FilterRecord* record);

    // Clears the 32-bit coordinate flag when this is the last tool alive on
    // the record's big-document block.
    virtual ~PhotoshopImageToolBase();
    PhotoshopImageToolBase(const PhotoshopImageToolBase&) = delete;
    PhotoshopImageToolBase& operator=(const PhotoshopImageToolBase&) = delete;

    // Throws UIStatus: "This image mode is not supported." for a colour image
    // of fewer than three planes; "Can't read image data from Photoshop." when
    // the host fails a plane or has no big-document block. Never writes into
    // the host's input buffer.
    virtual ProcessingImage readImage() = 0;
    // Writes the image's channels, at most three (one for grayscale); throws
    // UIStatus "Can't write image to Photoshop data." when the host fails.
    virtual void writeImage(const ProcessingImage& image) = 0;

    // The host's profile bytes, or empty (none, unreadable, or not of the size
    // the host claims; the last is logged).
    QByteArray iccProfile() const;
    // The input rectangle becomes the whole image; nothing without a
    // big-document block, which holds the image's size.
    void setInRectToImage();
    void setOutRectToInRect();

protected:
    PhotoshopImageToolBase(FilterRecord* record, int grayscale);

    // Shared steps of the three depths.
    void checkModeSupported() const;
    HostSize32 imageSize(bool reading) const;
    // Asks the host for plane i of the input, and of the output too when writing.
    void requestPlane(int plane, bool writing);
    int planesToWrite(const ProcessingImage& image) const;
    MetaInformation metaInformation(const std::vector<char>& keyBytes) const;

    FilterRecord* record;
    int grayscale;
};

// The read, write and build of one depth: HostSample is the host's sample
// (uint8, uint16 or float), ProgramSample the unit's (uint8, uint16, uint32).
template <typename HostSample, typename ProgramSample>
class DepthImageTool : public PhotoshopImageToolBase {
public:
    ProcessingImage readImage() override;
    void writeImage(const ProcessingImage& image) override;

protected:
    DepthImageTool(FilterRecord* record, int grayscale) : PhotoshopImageToolBase(record, grayscale) {}
};

extern template class DepthImageTool<std::uint8_t, std::uint8_t>;
extern template class DepthImageTool<std::uint16_t, std::uint16_t>;
extern template class DepthImageTool<float, std::uint32_t>;

class Image8bit : public DepthImageTool<std::uint8_t, std::uint8_t> {
public:
    Image8bit(FilterRecord* record, int grayscale) : DepthImageTool(record, grayscale) {}
};

class Image16bit : public DepthImageTool<std::uint16_t, std::uint16_t> {
public:
    Image16bit(FilterRecord* record, int grayscale) : DepthImageTool(record, grayscale) {}
};

class Image32bit : public DepthImageTool<float, std::uint32_t> {
public:
    Image32bit(FilterRecord* record, int grayscale) : DepthImageTool(record, grayscale) {}
};

}  // namespace filterplugin
