/*
 * Copies pixels between the host's plane buffers and an interleaved three-channel image, one plane
 * at a time. On a read, each plane is requested through advanceState and converted into its own
 * buffer; interleave then merges the buffers, and metaInformation adds the MD5 key and the ICC
 * profile. A write goes straight from the interleaved image into outData. The filter record is the
 * shared state: a request fills its data pointer and row stride, so these are read after the
 * request, again for each plane. readImage and writeImage leave the rectangles alone, so they have
 * to be set before either runs.
 */
#include "photoshop/PhotoshopImageToolBase.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <algorithm>
#include <cstring>
#include <map>
#include <type_traits>

#include "core/UILog.h"
#include "core/UIStatus.h"
#include "photoshop/HostSuites.h"

namespace filterplugin {

namespace {

UIStatus readError()
{
    // The text is translated at each call, so it follows the translator installed at that moment.
    return UIStatus(QCoreApplication::translate("PhotoshopImageToolBase", "Error"),
                    QCoreApplication::translate("PhotoshopImageToolBase", "Can't read image data from Photoshop."));
}

UIStatus writeError()
{
    return UIStatus(QCoreApplication::translate("PhotoshopImageToolBase", "Error"),
                    QCoreApplication::translate("PhotoshopImageToolBase", "Can't write image to Photoshop data."));
}

// Tools alive per big-document block: the 32-bit flag stays set while any is.
// Host thread only.
std::map<BigDocumentData*, int>& liveTools()
{
    // An entry exists only while its count is above zero: the constructor adds it and the
    // destructor of the last tool erases it.
    static std::map<BigDocumentData*, int> tools;
    return tools;
}

// Sample conversions per depth. keyValue is what the host's buffer would hold
// after a read that stored converted samples back; the image key is computed
// over those bytes, in a copy of our own.
struct Depth8 {
    using Host = std::uint8_t;
    using Program = std::uint8_t;
    // False skips the key conversion loop in readPlanes, since the bytes copied from the host
    // already are the key's bytes.
    static constexpr bool converts = false;
    static Host keyValue(Host v) { return v; }
    static Program toProgram(Host v) { return v; }
    static Host toHost(Program v) { return v; }
};

struct Depth16 {
    using Host = std::uint16_t;
    using Program = std::uint16_t;
    static constexpr bool converts = true;
    // 65535 / 2, not the host's white 32768, so white reads as 65534.
    static constexpr Host clampValue = 65535 / 2;
    static Host keyValue(Host v) { return std::min(v, clampValue); }
    // The clamp keeps the doubling within 16 bits: 32768 becomes 32767 and then 65534, while
    // doubling 32768 itself would give 65536, which wraps to 0.
    static Program toProgram(Host v) { return static_cast<Program>(keyValue(v) * 2); }
    // Halving drops the lowest bit, so 65534 and 65535 both give 32767. Host values from 0 to
    // 32767 come through a read and a write unchanged.
    static Host toHost(Program v) { return static_cast<Host>(v >> 1); }
};

struct Depth32 {
    using Host = float;
    using Program = std::uint32_t;
    static constexpr bool converts = true;
    // (2^24 - 1) * 255 in double, then single precision: 4278189824.
    static constexpr float scale = static_cast<float>(16777215.0 * 255.0);
    // Clamped to 0..1 (NaN as 0) and scaled in single precision.
    static float keyValue(float v) { return scale * (v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f); }
    // The key keeps the scaled float, the image takes its whole part: 1.0 gives 4278189824, which
    // fits in 32 unsigned bits, and 0.5 gives 2139094912. The clamp has to come first, because
    // casting a NaN or an out-of-range float to an integer is undefined.
    static Program toProgram(float v) { return static_cast<Program>(keyValue(v)); }
    // Divides by the same scale, so 4278189824 returns as exactly 1.0. The cast to float keeps 24
    // significant bits, so neighbouring large integers can give the same sample.
    static float toHost(Program v) { return static_cast<float>(v) / scale; }
};

// Reads every plane the host serves, converting the first usedPlanes into
// the buffers, and keeps the image key's bytes: width x height bytes from the
// last plane's input, with the samples among them converted as keyValue does.
template <typename D, typename Request>
void readPlanes(const FilterRecord& record, const HostSize32& size, std::vector<typename D::Program> (&buffers)[3],
                int usedPlanes, std::vector<char>& keyBytes, Request request)
{
    using Host = typename D::Host;
    // A negative size counts as zero; cast directly, -1 would become a huge row length.
    const std::size_t width = static_cast<std::size_t>(std::max(size.width, 0));
    const std::size_t height = static_cast<std::size_t>(std::max(size.height, 0));
    const std::size_t area = checkedProduct(width, height);
    // Buffers from usedPlanes on stay empty, which is why interleave must not read buffers 1 and 2
    // for grayscale.
    for (auto& buffer : buffers) buffer.clear();
    for (int i = 0; i < record.planes; ++i) {
        // Planes past usedPlanes are requested too, because the key comes from the last one: with
        // four planes in colour, plane 3 feeds the key and no buffer.
        request(i);
        if (!record.inData) throw readError();
        const auto* base = static_cast<const unsigned char*>(record.inData);
        const std::ptrdiff_t stride = record.inRowBytes;
        if (i < usedPlanes) {
            auto& buffer = buffers[i];
            buffer.resize(area);
            typename D::Program* target = buffer.data();
            for (std::size_t r = 0; r < height; ++r) {
                // Rows lie a stride apart in the host's buffer but without gaps in ours: at width
                // 100, row 2 starts at byte 2 * stride there and at index 200 here.
                const unsigned char* row = base + static_cast<std::ptrdiff_t>(r) * stride;
                for (std::size_t c = 0; c < width; ++c) {
                    Host v;
                    std::memcpy(&v, row + c * sizeof(Host), sizeof(Host));
                    target[r * width + c] = D::toProgram(v);
                }
            }
        }
        if (i != record.planes - 1) continue;
        // Takes area bytes, not area samples, from the start of the plane, with any row padding
        // among them. For 100 x 100 at 16 bits and a stride of 200 that is 10000 bytes, or rows 0
        // to 49.
        keyBytes.assign(reinterpret_cast<const char*>(base), reinterpret_cast<const char*>(base) + area);
        if constexpr (D::converts) {
            for (std::size_t r = 0; r < height && r * static_cast<std::size_t>(stride) < area; ++r)
                for (std::size_t c = 0; c < width; ++c) {
                    const std::size_t offset = r * static_cast<std::size_t>(stride) + c * sizeof(Host);
                    if (offset >= area) break;
                    Host v;
                    // Read from the host's plane and not from keyBytes, where a sample cut off by
                    // the end would be read past the vector.
                    std::memcpy(&v, base + offset, sizeof(Host));
                    const Host converted = D::keyValue(v);
                    // The last sample may be cut: 3 x 3 at 16 bits with a stride of 6 keeps 9
                    // bytes, so the sample at offset 8 gives only its first byte.
                    std::memcpy(keyBytes.data() + offset, &converted, std::min(sizeof(Host), area - offset));
                }
        }
    }
}

// Picks channel i out of the interleaved image for each plane. The host's output area has to cover
// the image's width and height, because the loops follow the image and not the record's rectangle.
template <typename D, typename Request>
void writePlanes(const FilterRecord& record, const IntImage<typename D::Program>& image, int planes, Request request)
{
    using Host = typename D::Host;
    for (int i = 0; i < planes; ++i) {
        request(i);
        if (!record.outData) throw writeError();
        auto* base = static_cast<unsigned char*>(record.outData);
        const std::ptrdiff_t stride = record.outRowBytes;
        const typename D::Program* source = image.data();
        for (std::size_t r = 0; r < image.height; ++r) {
            unsigned char* row = base + static_cast<std::ptrdiff_t>(r) * stride;
            for (std::size_t c = 0; c < image.width; ++c) {
                // With width 100 and three channels, row 2, column 5 of plane 1 is element (200 +
                // 5) * 3 + 1 = 616.
                const Host v = D::toHost(source[(r * image.width + c) * image.channels + static_cast<std::size_t>(i)]);
                std::memcpy(row + c * sizeof(Host), &v, sizeof(Host));
            }
        }
    }
}

// The interleaved three-channel picture: (v, 0, 0) from buffer 0 for
// grayscale, else (b0, b1, b2).
template <typename P>
IntImage<P> interleave(const std::vector<P> (&buffers)[3], const HostSize32& size, int grayscale)
{
    const std::size_t width = static_cast<std::size_t>(std::max(size.width, 0));
    const std::size_t height = static_cast<std::size_t>(std::max(size.height, 0));
    IntImage<P> image(GeneralSize<std::size_t>(width, height), 3, sizeof(P) * 8, false);
    // readPlanes has already sized the buffers used here to this same area, so the loops stay
    // inside them.
    const std::size_t area = width * height;
    P* target = image.data();
    const P* first = buffers[0].data();
    if (grayscale) {
        for (std::size_t k = 0; k < area; ++k) {
            target[3 * k] = first[k];
            target[3 * k + 1] = 0;
            target[3 * k + 2] = 0;
        }
    } else {
        const P* second = buffers[1].data();
        const P* third = buffers[2].data();
        for (std::size_t k = 0; k < area; ++k) {
            target[3 * k] = first[k];
            target[3 * k + 1] = second[k];
            target[3 * k + 2] = third[k];
        }
    }
    return image;
}

// Maps the host's sample type to its conversions. The general template has no definition, so a
// sample type without an entry below fails to compile.
template <typename HostSample>
struct DepthOfHost;
template <>
struct DepthOfHost<std::uint8_t> {
    using type = Depth8;
};
template <>
struct DepthOfHost<std::uint16_t> {
    using type = Depth16;
};
template <>
struct DepthOfHost<float> {
    using type = Depth32;
};
template <typename HostSample>
using DepthOf = typename DepthOfHost<HostSample>::type;

// The unit's picture of one depth, and the unit of a picture.
template <typename P>
IntImage<P> imageOf(const ProcessingImage& unit);
template <>
IntImage<std::uint8_t> imageOf(const ProcessingImage& unit)
{
    return unit.image8();
}
template <>
IntImage<std::uint16_t> imageOf(const ProcessingImage& unit)
{
    return unit.image16();
}
template <>
IntImage<std::uint32_t> imageOf(const ProcessingImage& unit)
{
    return unit.image32();
}
// Overload resolution prefers this plain function to the template below, so 8-bit pictures come
// here and wider ones go through fromWideImage.
ProcessingImage unitOf(const IntImage<std::uint8_t>& image, const MetaInformation& meta)
{
    return ProcessingImage::fromImage8(image, meta);
}
template <typename P>
ProcessingImage unitOf(const IntImage<P>& image, const MetaInformation& meta)
{
    return ProcessingImage::fromWideImage(image, meta);
}

}  // namespace

QSharedPointer<PhotoshopImageToolBase> PhotoshopImageToolBase::create(FilterRecord* record)
{
    // Any depth other than 32 or 16 gets the 8-bit tool. Each depth has its own grayscale mode, so
    // the mode is compared only within the chosen depth.
    if (record->depth == 32)
        return QSharedPointer<PhotoshopImageToolBase>(new Image32bit(record, record->imageMode == hostModeGray32));
    if (record->depth == 16)
        return QSharedPointer<PhotoshopImageToolBase>(new Image16bit(record, record->imageMode == hostModeGray16));
    return QSharedPointer<PhotoshopImageToolBase>(new Image8bit(record, record->imageMode == hostModeGrayScale));
}

PhotoshopImageToolBase::PhotoshopImageToolBase(FilterRecord* record, int grayscale)
    : record(record),
      grayscale(grayscale)
{
    if (BigDocumentData* block = record->bigDocumentData) {
        block->PluginUsing32BitCoordinates = 1;
        ++liveTools()[block];
    }
}

PhotoshopImageToolBase::~PhotoshopImageToolBase()
{
    // Reads the record again, so the record must outlive the tool. With two tools on one block,
    // the first to go lowers the count to 1 and leaves the flag set; the second removes the entry
    // and clears the flag.
    BigDocumentData* block = record->bigDocumentData;
    if (!block) return;
    auto found = liveTools().find(block);
    if (found == liveTools().end()) return;
    if (--found->second > 0) return;
    liveTools().erase(found);
    block->PluginUsing32BitCoordinates = 0;
}

QByteArray PhotoshopImageToolBase::iccProfile() const
{
    if (!record->canUseICCProfiles || !record->iCCprofileData) return {};
    QByteArray bytes;
    if (readHostHandle(record->iCCprofileData, bytes) != 0) return {};
    // metaInformation takes an empty result as no profile, so an image with a mismatched profile
    // is still read, only without it.
    if (bytes.size() != record->iCCprofileSize) {
        UILog(UILog::Information) << "ICC profile: Photoshop provided size and resulting size mismatch. ICC Profile "
                                     "skipped";
        return {};
    }
    return bytes;
}

void PhotoshopImageToolBase::setInRectToImage()
{
    BigDocumentData* block = record->bigDocumentData;
    if (!block) return;
    const HostSize32 whole = block->wholeSize32;
    // The flag decides which rectangle is filled. Height comes before width: an image 300 wide and
    // 200 high gives {0, 0, 200, 300}. The 16-bit rectangle holds at most 32767 per side.
    if (block->PluginUsing32BitCoordinates) {
        block->inRect32 = {0, 0, whole.height, whole.width};
    } else {
        record->inRect = {0, 0, static_cast<std::int16_t>(whole.height), static_cast<std::int16_t>(whole.width)};
    }
}

void PhotoshopImageToolBase::setOutRectToInRect()
{
    // Copies the kind of rectangle that setInRectToImage fills, so the input rectangle has to be
    // set first.
    BigDocumentData* block = record->bigDocumentData;
    if (block && block->PluginUsing32BitCoordinates)
        block->outRect32 = block->inRect32;
    else
        record->outRect = record->inRect;
}

void PhotoshopImageToolBase::checkModeSupported() const
{
    // A colour image of one or two planes would leave buffers unread.
    if (record->planes < (grayscale ? 1 : 3))
        throw UIStatus(QCoreApplication::translate("PhotoshopImageToolBase", "Error"),
                       QCoreApplication::translate("PhotoshopImageToolBase", "This image mode is not supported."));
}

HostSize32 PhotoshopImageToolBase::imageSize(bool reading) const
{
    if (!record->bigDocumentData) throw reading ? readError() : writeError();
    return record->bigDocumentData->imageSize32;
}

void PhotoshopImageToolBase::requestPlane(int plane, bool writing)
{
    // Low and high plane are equal, so one advanceState serves one plane. A write selects the
    // input plane as well, which keeps both sides on the same plane. A missing callback counts as
    // a failed request.
    const auto p = static_cast<std::int16_t>(plane);
    record->inLoPlane = p;
    record->inHiPlane = p;
    if (writing) {
        record->outLoPlane = p;
        record->outHiPlane = p;
    }
    if (!record->advanceState || record->advanceState() != 0) throw writing ? writeError() : readError();
}

int PhotoshopImageToolBase::planesToWrite(const ProcessingImage& image) const
{
    // Gray with transparency has 2 planes and gives 1; RGB with transparency has 4 and gives 3.
    // The last limit keeps writePlanes from indexing a channel the image lacks.
    int planes = record->planes;
    // Transparency, or CMYK's fourth plane, stays as the host has it.
    if (planes == 2 || planes == 4) --planes;
    planes = std::min(planes, grayscale ? 1 : 3);
    return std::min(planes, static_cast<int>(image.channels()));
}

MetaInformation PhotoshopImageToolBase::metaInformation(const std::vector<char>& keyBytes) const
{
    MetaInformation meta;
    QCryptographicHash md5(QCryptographicHash::Md5);
    // In pieces: the hash takes an int length.
    constexpr std::size_t piece = std::size_t(1) << 30;
    // A piece of 2^30 bytes fits in an int, which ends at 2^31 - 1. Key bytes of 2.5 GiB take
    // three calls, the last with half a piece.
    for (std::size_t done = 0; done < keyBytes.size(); done += piece)
        md5.addData(keyBytes.data() + done, static_cast<int>(std::min(piece, keyBytes.size() - done)));
    meta.fileDigest = md5.result();
    // The path is the digest as 32 hex digits, so it depends on the key bytes alone and equal
    // bytes give equal paths.
    meta.filePath = QString::fromLatin1(meta.fileDigest.toHex());
    const QByteArray profile = iccProfile();
    if (!profile.isEmpty()) meta.profiles.insert(QStringLiteral("ICC"), profile);
    return meta;
}

template <typename HostSample, typename ProgramSample>
ProcessingImage DepthImageTool<HostSample, ProgramSample>::readImage()
{
    // Mode and size are checked before the first request, so a refusal here leaves the host's
    // plane selection as it was.
    checkModeSupported();
    const HostSize32 size = imageSize(true);
    // Plane 0 (grayscale) or planes 0-2: further planes are served but never used.
    std::vector<ProgramSample> buffers[3];
    std::vector<char> keyBytes;
    readPlanes<DepthOf<HostSample>>(*record, size, buffers, grayscale ? 1 : 3, keyBytes,
                                    [this](int i) { requestPlane(i, false); });
    return unitOf(interleave(buffers, size, grayscale), metaInformation(keyBytes));
}

template <typename HostSample, typename ProgramSample>
void DepthImageTool<HostSample, ProgramSample>::writeImage(const ProcessingImage& image)
{
    checkModeSupported();
    // Called for its check alone: it throws the write error when there is no big-document block.
    // The size written is the image's own.
    imageSize(false);
    // The picture from imageOf is a temporary that lives until the end of this statement, long
    // enough for writePlanes, which takes it by reference.
    writePlanes<DepthOf<HostSample>>(*record, imageOf<ProgramSample>(image), planesToWrite(image),
                                     [this](int i) { requestPlane(i, true); });
}

// The header declares these three as extern, so their code has to be generated here. A new depth
// needs a line here, one in the header and a DepthOfHost entry.
template class DepthImageTool<std::uint8_t, std::uint8_t>;
template class DepthImageTool<std::uint16_t, std::uint16_t>;
template class DepthImageTool<float, std::uint32_t>;

}  // namespace filterplugin
