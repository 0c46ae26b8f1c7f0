/*
 * Reads image files into a ProcessingImage with metadata, and fetches small previews for the batch
 * view. load() checks the file, decodes it with Magick++, turns it upright, collects camera data
 * through exiftool and converts a picture with another embedded profile to sRGB. loadThumbnail()
 * first asks exiftool for size and orientation, then tries the preview dcraw extracts from RAW
 * files, then the EXIF thumbnail. runTool() runs the external programs, and free functions parse
 * or decode the bytes it returns. A picture that cannot be read is reported by load() as a thrown
 * UIStatus, while a missing preview is just a null image.
 */
#include "pipeline/IOLoader.h"

#include <Magick++.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <algorithm>
#include <string_view>

#include "core/Paths.h"
#include "core/SystemUtilities.h"
#include "core/UILog.h"
#include "core/UIStatus.h"
#include "pipeline/IccProfile.h"
#include "pipeline/MagickPixels.h"

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("IOLoader", text);
}

// Tools get absolute paths, so a file whose name begins with "-" is never
// taken for an option.
QString toolPath(const QString& path)
{
    return QFileInfo(path).absoluteFilePath();
}

QString md5Hex(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

// The batch view's thumbnail side (ImageLoader's thumbnailSide; keep in step):
// a larger preview is decoded with its shorter side at this.
constexpr int previewSide = 200;
// The most pixels a preview may take while it decodes (a JPEG preview of up
// to 256 megapixels decodes within it at an eighth).
constexpr qint64 previewPixelBudget = 4000000;

// Whether a JPEG's first frame header is progressive (SOF2, 6, 10 or 14).
// Markers are read as libjpeg reads them: bytes before a 0xFF are skipped.
bool isProgressiveJpeg(const QByteArray& bytes)
{
    // Unsigned bytes are needed here: with a signed char the comparisons with 0xFF would never
    // match and the length below could come out negative.
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const int size = bytes.size();
    if (size < 2 || data[0] != 0xFF || data[1] != 0xD8) return false;
    int at = 2;
    while (at + 1 < size) {
        if (data[at] != 0xFF) {
            ++at;
            continue;
        }
        const unsigned char marker = data[at + 1];
        // A marker may be preceded by several 0xFF fill bytes. Moving on by one lets the last of
        // them introduce the marker code.
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        at += 2;
        if (marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
        if (marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE) return true;
        // Any other frame header, or the scan before one, settles it.
        if ((marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) ||
            marker == 0xDA || marker == 0xD9)
            return false;
        // The file ends before the two length bytes, so no frame header can follow.
        if (at + 1 >= size) return false;
        // The length is big-endian and counts its own two bytes but not the marker, so adding it
        // lands on the next marker: bytes 00 10 give 16, which skips the length field and 14 bytes
        // of content. A length past the end simply ends the loop.
        at += (data[at] << 8) | data[at + 1];
    }
    return false;
}

// Text that is not a whole decimal number gives 0, so "6000" becomes 6000 and "1.5" becomes 0.
// Callers cannot tell a failed conversion from a real 0.
int decimal(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

// Whether the file's header gives a size beyond the image library's limits;
// false when the header cannot be read.
bool exceedsReadLimits(const QString& path)
{
    // size() takes the size from the header without decoding the pixels, so asking is cheap even
    // for a huge image.
    const QSize size = QImageReader(path).size();
    if (size.isEmpty()) return false;
    // The product below needs the wide type: 50000 x 50000 is 2,500,000,000, more than a 32-bit
    // int holds.
    const auto width = static_cast<Magick::MagickSizeType>(size.width());
    const auto height = static_cast<Magick::MagickSizeType>(size.height());
    return width > Magick::ResourceLimits::width() || height > Magick::ResourceLimits::height() ||
           width * height > Magick::ResourceLimits::area();
}

}  // namespace

QStringList toolOutputLines(const QByteArray& output)
{
    // Line breaks "\r\n", "\n" and "\r" alike; plain replacements, since a
    // regular expression would be compiled anew for every tool run.
    QString text = QString::fromUtf8(output);
    // The pair "\r\n" has to go first. Replacing '\r' on its own before that would turn each pair
    // into two breaks and add empty lines.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace('\r', '\n');
    QStringList lines = text.split('\n');
    // Output that ends with a line break leaves an empty string after the last split: "a\nb\n"
    // gives "a", "b" and "", and the last one goes. Empty output splits into one empty string, so
    // the result is an empty list.
    lines.removeLast();
    return lines;
}

IOLoader::IOLoader()
    : sRgbProfilePath(sharedProfilePath("sRGB.icc")),
      sRgbV4ProfilePath(sharedProfilePath("sRGBv4.icc"))
{
}

void IOLoader::checkFileExists(const QString& path)
{
    if (!QFileInfo::exists(path)) throw UIStatus(tr("Error"), tr("Image file %1 doesn't exist.").arg(path), 0);
}

void IOLoader::checkFormatSupported(const QString& path) const
{
    // suffix() is the part after the last dot, so "photo.v2.TIF" is judged by "TIF". The contents
    // of the file are not looked at here.
    const QString suffix = QFileInfo(path).suffix();
    if (!formats.isSupported(suffix))
        throw UIStatus(tr("Error"), tr("%1 image format is not supported.").arg(suffix), 0);
}

// load() does not call this. A caller that must refuse RAW files has to call it itself.
void IOLoader::rejectRawInput(const QString& path) const
{
    if (formats.isRaw(QFileInfo(path).suffix()))
        throw UIStatus(tr("Error"),
                       tr("RAW files cannot be exported directly from external applications to velkaro+. To edit RAW "
                          "files with velkaro+, please use the Standalone version. To export from an external "
                          "software, convert the file to TIF, PNG or JPG (ideal: 16-bit TIF)."),
                       0);
}

void IOLoader::storeXmpProfile(const Magick::Image& image, MetaInformation& metaData)
{
    const Magick::Blob xmp = image.profile("XMP");
    // No entry is made for an empty blob, so a stored "XMP" key means there is data. The bytes are
    // copied, as the blob ends with this function.
    if (xmp.length())
        metaData.profiles["XMP"] = QByteArray(static_cast<const char*>(xmp.data()), static_cast<int>(xmp.length()));
}

ProcessingImage IOLoader::load(const QString& path)
{
    checkFileExists(path);
    checkFormatSupported(path);
    ensureMagickStarted();

    Magick::Image image;
    // The handlers go from the narrowest class to the widest, since corrupt-image warnings are
    // also warnings and warnings are also exceptions; in another order the wider handler would
    // take them first. A logged warning lets loading go on with whatever was decoded, while a real
    // error ends it.
    try {
        image.read(path.toStdString());
    } catch (const Magick::WarningCorruptImage& warning) {
        // A cut file is read with grey for what is missing and only a warning:
        // that is not the photograph. Other damage the decoder reports this way
        // (stray bytes between markers) still decodes whole, so it is kept.
        if (std::string_view(warning.what()).find("Premature end") == std::string_view::npos) {
            UILog() << warning.what();
        } else {
            UILog(UILog::Error) << warning.what();
            throw UIStatus(tr("Error"), tr("Image file %1 is incomplete or damaged.").arg(path), 0);
        }
    } catch (const Magick::Warning& warning) {
        UILog() << warning.what();
    } catch (const Magick::Exception& error) {
        UILog(UILog::Error) << error.what();
        throw UIStatus(tr("Error"), QString::fromUtf8(error.what()), 0);
    }
    // A read that ends with only a warning may have no picture at all (a
    // header beyond the library's limits is one): that is no image to return.
    if (image.columns() == 0 || image.rows() == 0) {
        // The warning itself is in the log already; the message names the file.
        const QString message =
            exceedsReadLimits(path) ? tr("Image is too large") : tr("No image was loaded from %1").arg(path);
        UILog(UILog::Error) << message;
        throw UIStatus(tr("Error"), message, 0);
    }
    // Checked before the orientation, metadata and profile work, so a picture whose depth cannot
    // be exported fails without starting exiftool. The depth itself goes only to the log.
    if (exportDepth(image.depth()) == 0) {
        const QString message = tr("Unsupported image depth");
        UILog(UILog::Error) << message << QString::number(image.depth());
        throw UIStatus(tr("Error"), message, 0);
    }

    const Magick::ImageType type = image.type();
    if (type == Magick::GrayscaleType || type == Magick::GrayscaleMatteType) {
        const QString message = tr("Only 3-channel images are supported. Please set color mode to "
                                   "sRGB/ProPhotoRGB/AdobeRGB instead of grayscale. '%1' will be skipped.")
                                    .arg(path);
        UILog(UILog::Error) << message;
        throw UIStatus(tr("Error"), message, 0);
    }

    // Has to come before the width and height are read, because a quarter turn swaps them: a 6000
    // x 4000 picture with orientation 6 becomes 4000 x 6000.
    image.autoOrient();

    MetaInformation metaData;
    // Path, width and height must be set before readMetaInformation(), which hands the path to
    // exiftool and computes the size tags from the other two.
    metaData.filePath = path;
    metaData.width = image.columns();
    metaData.height = image.rows();
    readMetaInformation(metaData);

    // Fetched before the conversion, which replaces the profile in the image. The original bytes
    // are what the metadata keeps.
    const Magick::Blob embedded = image.iccColorProfile();
    const QByteArray embeddedBytes(static_cast<const char*>(embedded.data()), static_cast<int>(embedded.length()));
    // Stays 0 when there is no embedded profile or it is sRGB already, that is, when no conversion
    // is attempted.
    int version = 0;
    // A failed conversion does not fail the load: the error is logged and the picture goes on
    // without it.
    try {
        if (!embeddedBytes.isEmpty() && !isSRGBProfile(embeddedBytes)) {
            version = iccProfileVersion(embeddedBytes);
            Magick::Blob working;
            if (version == 2)
                working = readProfileFile(sRgbProfilePath);
            else if (version == 4)
                working = readProfileFile(sRgbV4ProfilePath);
            else
                throw Magick::ErrorCorruptImage("Unknown ICC Profile version");
            image.profile("ICC", embedded);
            // This second assignment is the one that changes pixels, from the embedded profile to
            // sRGB.
            image.profile("ICC", working);
        }
    } catch (const Magick::Exception& error) {
        UILog(UILog::Error) << error.what();
    }
    // Ink values exported as "RGB" would be read as colours: a separation
    // that no profile converted is brought to sRGB by the library's formula.
    if (image.colorSpace() == Magick::CMYKColorspace) image.colorSpace(Magick::sRGBColorspace);
    // Outside the try block, so the original profile is kept also when it is sRGB or when its
    // conversion failed.
    if (!embeddedBytes.isEmpty()) metaData.profiles["ICC"] = embeddedBytes;

    // Read after the colour conversions, so the depths describe the pixels that are returned.
    metaData.redDepth = image.channelDepth(Magick::RedChannel);
    metaData.greenDepth = image.channelDepth(Magick::GreenChannel);
    metaData.blueDepth = image.channelDepth(Magick::BlueChannel);
    metaData.iccVersion = version;

    QFile file(path);
    QByteArray content;
    if (file.open(QIODevice::ReadOnly)) content = file.readAll();
    // The digest covers the bytes of the file, not the decoded pixels, so a change to the metadata
    // alone changes it too. A file that cannot be opened gets the digest of empty content.
    metaData.fileDigest = QCryptographicHash::hash(content, QCryptographicHash::Md5);

    const Magick::Blob exif = image.exifProfile();
    if (exif.length())
        metaData.profiles["EXIF"] = QByteArray(static_cast<const char*>(exif.data()), static_cast<int>(exif.length()));
    const Magick::Blob iptc = image.iptcProfile();
    if (iptc.length())
        metaData.profiles["IPTC"] = QByteArray(static_cast<const char*>(iptc.data()), static_cast<int>(iptc.length()));
    storeXmpProfile(image, metaData);

    return unitFromMagickImage(image, metaData);
}

QImage IOLoader::loadThumbnail(const QString& path, QSize* imageSize, QString* description)
{
    QSize localSize;
    QString localDescription;
    // Both output pointers may be null; a local variable then takes the value, and the rest of the
    // function works with references.
    QSize& size = imageSize ? *imageSize : localSize;
    // 1 is the EXIF value for an upright picture and stays in force when exiftool is absent or
    // reports no orientation.
    int orientation = 1;
    readImageSize(path, size, description ? *description : localDescription, orientation);
    // These four EXIF orientations are mirrored; for them no preview is returned. Size and
    // description have been filled in by then, so the caller still gets those.
    if (orientation == 2 || orientation == 4 || orientation == 5 || orientation == 7) return QImage();
    if (!QFileInfo::exists(path)) {
        UILog() << "Original file " << path << " not found, cannot read thumbnail!";
        return QImage();
    }
    // For files that are not RAW this returns a null image without running dcraw, and the EXIF
    // thumbnail is tried next. A RAW file whose preview is missing or cannot be decoded takes the
    // same second path.
    QImage thumbnail = readRawThumbnail(path, size, orientation);
    if (thumbnail.isNull()) thumbnail = readExifThumbnail(path, size, orientation);
    return thumbnail;
}

// Blocks the calling thread until the program ends, for at most 30 seconds. Neither the exit code
// nor the error output is passed on: a program that fails to start gives empty output, and one
// that runs too long gives what it had written so far.
QByteArray IOLoader::runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments, QIODevice::ReadWrite);
    process.waitForFinished(30000);
    const QByteArray output = process.readAllStandardOutput();
    // close() also kills a program that is still running after the wait.
    process.close();
    return output;
}

// Without the file or exiftool the metadata stays as it was, so the computed tags such as "Image
// Megapixel" are absent too. load() carries on in that case.
void IOLoader::readMetaInformation(MetaInformation& metaData)
{
    if (!QFileInfo::exists(metaData.filePath)) {
        UILog() << "Original file " << metaData.filePath << " not found, metadata will be not updated!";
        return;
    }
    const QString exiftool = exiftoolPath();
    if (exiftool.isEmpty() || !QFileInfo::exists(exiftool)) {
        UILog() << "ExifTool not installed, metadata will be not updated!";
        return;
    }
    applyMetaInformationOutput(runTool(exiftool, metaInformationArguments(metaData.filePath)), metaData);
}

QStringList metaInformationArguments(const QString& path)
{
    // "-t" prints one name and value per line with a tab between them, which is what the parser
    // splits on. "-n" keeps values numeric: an orientation arrives as 6 and not as "Rotate 90 CW",
    // which decimal() would turn into 0.
    return {"-t",
            "-Make",
            "-Model",
            "-imageWidth",
            "-imageHeight",
            "-ExposureCompensation",
            "-FocalLength",
            "-Aperture",
            "-ApertureValue",
            "-MaxApertureValue",
            "-ExposureTime",
            "-FocusDistance",
            "-FocusMode",
            "-FocusPosition",
            "-ExposureProgram",
            "-ISO",
            "-FNumber",
            "-Lens",
            "-LensID",
            "-SerialNumber",
            "-Orientation",
            "-n",
            toolPath(path)};
}

void applyMetaInformationOutput(const QByteArray& output, MetaInformation& metaData)
{
    const QStringList lines = toolOutputLines(output);

    // Held apart from the tags: the number itself is not stored in them, only a hash derived from
    // it under "Camera".
    QString serialNumber;
    QStringList remaining;
    for (const QString& line : lines) {
        const QStringList parts = line.split('\t');
        // A line without a tab has no value to read.
        if (parts.size() < 2) continue;
        if (parts.contains("Serial Number")) {
            serialNumber = parts[1];
        } else if (parts.contains("Orientation")) {
            metaData.orientation = decimal(parts[1]);
        } else {
            remaining << line;
        }
    }
    // When a name occurs twice, the later line replaces the earlier one.
    for (const QString& line : remaining) {
        const QStringList parts = line.split('\t');
        metaData.tags[parts[0]] = parts[1];
    }

    // Set after the reported tags, so these values win over a tag of the same name. They give the
    // size of the decoded, upright picture, which can differ from the size exiftool reports.
    metaData.tags["Actual ImageWidth"] = QString::number(metaData.width);
    metaData.tags["Actual ImageHeight"] = QString::number(metaData.height);
    // A 6000 x 4000 picture gives 24,000,000 / 1,000,000, stored as "24.00".
    const float megapixels = static_cast<float>(metaData.width * metaData.height) / 1000000.0f;
    metaData.tags["Image Megapixel"] = QString::number(megapixels, 'f', 2);
    metaData.tags["Camera"] = md5Hex(serialNumber.left(serialNumber.size() - 1));
    metaData.tags["Software"] = md5Hex(buildVersion().remove('.'));
}

// When the file or exiftool is missing, the three outputs keep the values the caller gave them.
void IOLoader::readImageSize(const QString& path, QSize& size, QString& description, int& orientation)
{
    if (!QFileInfo::exists(path)) {
        UILog() << "Original file " << path << " not found, image size will be not updated!";
        return;
    }
    const QString exiftool = exiftoolPath();
    if (exiftool.isEmpty() || !QFileInfo::exists(exiftool)) {
        UILog() << "ExifTool not installed, image size will be not updated!";
        return;
    }
    const QStringList arguments{"-t",
                                "-imageWidth",
                                "-imageHeight",
                                "-Orientation",
                                "-Aperture",
                                "-ApertureValue",
                                "-MaxApertureValue",
                                "-ExposureTime",
                                "-ISO",
                                "-n",
                                toolPath(path)};
    applyImageSizeOutput(runTool(exiftool, arguments), size, description, orientation);
}

void applyImageSizeOutput(const QByteArray& output, QSize& size, QString& description, int& orientation)
{
    // Lives only for this call, to collect the tags from which the description is built.
    MetaInformation reported;
    for (const QString& line : toolOutputLines(output)) {
        const QStringList parts = line.split('\t');
        if (parts.size() < 2) continue;
        reported.tags[parts[0]] = parts[1];
        const QString name = parts[0].toLower();
        // Matched on part of the lower-cased name, so "Image Width" is found whatever its case. If
        // several lines match, the last one counts, and a size that is not reported keeps its
        // former value.
        if (name.contains("image width"))
            size.setWidth(decimal(parts[1]));
        else if (name.contains("image height"))
            size.setHeight(decimal(parts[1]));
        else if (name.contains("orientation"))
            orientation = decimal(parts[1]);
    }
    // Replaced even when the output was empty, unlike size and orientation.
    description = metaDataDescription(reported);
}

QImage IOLoader::readRawThumbnail(const QString& path, QSize& size, int orientation) const
{
    const QString dcraw = dcrawPath();
    if (dcraw.isEmpty() || !QFileInfo::exists(dcraw)) {
        UILog() << "DCRAW not installed, cannot read thumbnail!";
        return QImage();
    }
    if (!formats.isRaw(QFileInfo(path).suffix())) return QImage();
    // "-c" puts the embedded preview on standard output; nothing there means
    // the file has none.
    return decodeRawPreview(runTool(dcraw, {"-e", "-c", toolPath(path)}), size, orientation);
}

QImage decodePreview(const QByteArray& bytes)
{
    // Declared before the reader, which reads from it until the end of the function and so must be
    // destroyed first.
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return QImage();
    QImageReader reader(&buffer);
    const QSize full = reader.size();
    // Without a size from the header nothing bounds what the decode takes.
    if (!full.isValid()) return QImage();
    QSize decoded = full;
    // Previews that are small already keep their size and are not enlarged. A 6000 x 4000 one is
    // scaled to 300 x 200: the shorter side becomes 200 and the longer one follows the aspect
    // ratio.
    if (std::min(full.width(), full.height()) > previewSide) {
        decoded = full.scaled(previewSide, previewSide, Qt::KeepAspectRatioByExpanding);
        reader.setScaledSize(decoded);
    }
    // A baseline JPEG shrinks by up to 8 while it decodes; a progressive one
    // keeps the whole image's coefficients, other formats decode whole first.
    const bool scales = reader.supportsOption(QImageIOHandler::ScaledSize) && !isProgressiveJpeg(bytes);
    // Estimates the largest picture the decoder holds. For a baseline JPEG of 6000 x 4000 the
    // eighth is 750 x 500, larger than the wanted 300 x 200, so 375,000 pixels are counted and it
    // passes. The same picture as a progressive JPEG counts in full with 24,000,000 pixels and is
    // refused. Adding 7 rounds the division up.
    const QSize work = scales ? decoded.expandedTo(QSize((full.width() + 7) / 8, (full.height() + 7) / 8)) : full;
    // Widened before multiplying, since the sizes come from the header and their product can
    // exceed an int.
    if (qint64(work.width()) * work.height() > previewPixelBudget) {
        UILog() << "Preview of " << QString::number(full.width()) << " x " << QString::number(full.height())
                << " pixels is too large, no thumbnail";
        return QImage();
    }
    // Gives a null image when decoding fails, which the callers check before they apply the
    // orientation.
    return reader.read();
}

QImage decodeRawPreview(const QByteArray& preview, QSize& size, int orientation)
{
    if (preview.isEmpty()) return QImage();
    QImage image = decodePreview(preview);
    if (!image.isNull()) applyExifOrientation(image, size, orientation);
    return image;
}

QImage IOLoader::readExifThumbnail(const QString& path, QSize& size, int orientation)
{
    const QString exiftool = exiftoolPath();
    if (exiftool.isEmpty() || !QFileInfo::exists(exiftool)) {
        UILog() << "ExifTool not installed, cannot read thumbnail!";
        return QImage();
    }
    // "-b" writes the thumbnail's own bytes to the output instead of a line of text about it.
    // There is no check of the suffix here, so this serves RAW files as well as the others.
    const QByteArray bytes = runTool(exiftool, {"-b", "-ThumbnailImage", toolPath(path)});
    if (bytes.isEmpty()) return QImage();
    QImage image = decodePreview(bytes);
    if (!image.isNull()) applyExifOrientation(image, size, orientation);
    return image;
}
