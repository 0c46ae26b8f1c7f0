/*
 * Converts pixels between ProcessingImage and Magick::Image in both directions and reads colour
 * profile files. Going in, the unit's pixel type picks the sample storage; coming out, exportDepth
 * picks it from the picture's depth. Unsupported types and depths give empty objects, not
 * exceptions, so callers have to check for them.
 */
#include "pipeline/MagickPixels.h"

#include <QFile>
#include <mutex>

#include "core/Paths.h"

void ensureMagickStarted()
{
    static std::once_flag started;
    // Threads arriving during the first call wait until it has finished; if it throws, the next
    // caller tries again.
    std::call_once(started, [] { Magick::InitializeMagick(nullptr); });
}

Magick::Image magickImageFromUnit(const ProcessingImage& unit)
{
    ensureMagickStarted();
    const std::size_t width = unit.width();
    const std::size_t height = unit.height();
    if (width == 0 || height == 0) return Magick::Image();
    switch (unit.pixelType()) {
    case 0: return Magick::Image(width, height, "RGB", Magick::CharPixel, unit.data8());
    case 1: return Magick::Image(width, height, "RGB", Magick::ShortPixel, unit.data16());
    case 2: return Magick::Image(width, height, "RGB", Magick::IntegerPixel, unit.data32());
    default: return Magick::Image();
    }
}

namespace {

// P must be as wide as storage says, because the export writes through a bare pointer. A 100 x 50
// picture at 16 bits takes 100 * 50 * 3 = 15000 samples, or 30000 bytes.
template <typename P>
IntImage<P> exportPixels(Magick::Image& image, Magick::StorageType storage, unsigned bits)
{
    const GeneralSize<std::size_t> size(image.columns(), image.rows());
    // Every sample is written by the export, so the block is not cleared.
    IntImage<P> pixels(size, 3, bits, false);
    image.write(0, 0, size.width, size.height, "RGB", storage, pixels.data());
    return pixels;
}

}  // namespace

unsigned exportDepth(std::size_t depth)
{
    // Depth 12 gives 16, while 24 gives 0, which unitFromMagickImage turns into an empty unit.
    if (depth >= 1 && depth <= 8) return 8;
    if (depth >= 9 && depth <= 16) return 16;
    if (depth == 32) return 32;
    return 0;
}

ProcessingImage unitFromMagickImage(Magick::Image& image, const MetaInformation& metaData)
{
    // The export scales every sample to the storage's full range, so a
    // 4-bit or 12-bit picture widens to 8 or 16 bits.
    switch (exportDepth(image.depth())) {
    case 8: return ProcessingImage::fromImage8(exportPixels<std::uint8_t>(image, Magick::CharPixel, 8), metaData);
    case 16:
        return ProcessingImage::fromWideImage(exportPixels<std::uint16_t>(image, Magick::ShortPixel, 16), metaData);
    case 32:
        return ProcessingImage::fromWideImage(exportPixels<std::uint32_t>(image, Magick::IntegerPixel, 32), metaData);
    default: return ProcessingImage();
    }
}

Magick::Blob readProfileFile(const QString& path)
{
    QFile file(path);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
    // A file that cannot be opened leaves bytes empty too, so this one test covers both cases.
    if (bytes.isEmpty())
        throw Magick::ErrorFileOpen(std::string("unable to open the colour profile `") + path.toStdString() + "'");
    // The blob makes its own copy, so bytes may go out of scope here.
    return Magick::Blob(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QString sharedProfilePath(const char* fileName)
{
    // No separator is inserted, so sharedFolder() has to end with one.
    return QFile::decodeName(sharedFolder().c_str()) + fileName;
}
