/*
 * Converts the held picture between its embedded ICC profile and sRGB. Both slots fetch the
 * picture with its version number, build a Magick image from it, assign profiles in the order of
 * the wanted direction and hand the result back under that version number. applyICCProfile()
 * records the profile version in the metadata, and unApplyICCProfile() reads it to choose the same
 * sRGB file for the way back.
 */
#include "pipeline/ICCHandler.h"

#include <Magick++.h>

#include "core/UILog.h"
#include "pipeline/IccProfile.h"
#include "pipeline/MagickPixels.h"

namespace {

Magick::Blob blobOf(const QByteArray& bytes)
{
    return Magick::Blob(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// A unit the library cannot take (unknown pixel type, no pixels) is left as it is.
bool convertible(const ProcessingImage& unit)
{
    // The accepted pixel types 0, 1 and 2 are the ones the slots map to depths of 8, 16 and 32
    // bits, so a new type needs a change in both places.
    return unit.width() && unit.height() && unit.pixelType() >= 0 && unit.pixelType() <= 2;
}

}  // namespace

ICCHandler::ICCHandler(QObject* parent)
    : QObject(parent),
      sRgbProfilePath(sharedProfilePath("sRGB.icc")),
      sRgbV4ProfilePath(sharedProfilePath("sRGBv4.icc"))
{
}

void ICCHandler::setImage(std::shared_ptr<ThreadSafeImage> image)
{
    imageHolder = std::move(image);
}

// A picture set while the conversion ran is newer than its result: the
// result is dropped rather than written over it.
void ICCHandler::storeUnlessReplaced(const ProcessingImage& converted, quint64 version)
{
    if (!imageHolder->setImageIfUnchanged(converted, version))
        UILog() << "ICCHandler: the picture changed during the conversion, its result is dropped";
}

void ICCHandler::applyICCProfile()
{
    if (!imageHolder) {
        UILog(UILog::Error) << "ICCHandler: Image is NULL, skipping profile applying";
        emit finished();
        return;
    }
    try {
        quint64 version = 0;
        // Picture and version come from one call, so the version belongs to exactly these pixels
        // when the result is stored.
        const ProcessingImage unit = imageHolder->image(&version);
        MetaInformation metaData = unit.metaInformation();
        const QByteArray embedded = metaData.profiles.value("ICC");
        const int profileVersion = iccProfileVersion(embedded);
        Magick::Blob working;
        if (profileVersion == 2)
            working = readProfileFile(sRgbProfilePath);
        else if (profileVersion == 4)
            working = readProfileFile(sRgbV4ProfilePath);
        else
            throw Magick::ErrorCorruptImage("Unknown ICC Profile version");
        if (convertible(unit)) {
            // Kept with the converted picture, because unApplyICCProfile() has nothing else to
            // tell it which sRGB file was used.
            metaData.iccVersion = profileVersion;
            Magick::Image image = magickImageFromUnit(unit);
            image.depth(unit.pixelType() == 0 ? 8 : unit.pixelType() == 1 ? 16 : 32);
            metaData.redDepth = image.channelDepth(Magick::RedChannel);
            metaData.greenDepth = image.channelDepth(Magick::GreenChannel);
            metaData.blueDepth = image.channelDepth(Magick::BlueChannel);
            metaData.width = image.columns();
            metaData.height = image.rows();
            // The order sets the direction: the embedded profile says what the pixel values mean,
            // and assigning a second profile makes the library convert from the first to the
            // second.
            image.profile("ICC", blobOf(embedded));
            image.profile("ICC", working);
            ProcessingImage converted = unitFromMagickImage(image, metaData);
            // A result without width is not stored, so the holder keeps the picture it had.
            if (converted.width()) storeUnlessReplaced(converted, version);
        }
    } catch (const Magick::Exception& error) {
        // Library errors stop here, including the unknown version thrown above, so control still
        // reaches the signal below.
        UILog(UILog::Error) << error.what();
    }
    emit finished();
}

void ICCHandler::unApplyICCProfile()
{
    if (!imageHolder) {
        UILog(UILog::Error) << "ICCHandler: Image is NULL, skipping profile unapplying";
        emit finished();
        return;
    }
    try {
        quint64 version = 0;
        const ProcessingImage unit = imageHolder->image(&version);
        const MetaInformation metaData = unit.metaInformation();
        if (convertible(unit)) {
            Magick::Image image = magickImageFromUnit(unit);
            image.depth(unit.pixelType() == 0 ? 8 : unit.pixelType() == 1 ? 16 : 32);
            Magick::Blob working;
            if (metaData.iccVersion == 2)
                working = readProfileFile(sRgbProfilePath);
            else if (metaData.iccVersion == 4)
                working = readProfileFile(sRgbV4ProfilePath);
            const Magick::Blob embedded = blobOf(metaData.profiles.value("ICC"));
            // The reverse of applyICCProfile(): the sRGB profile describes the pixels first, then
            // the embedded one is the target.
            image.profile("ICC", working);
            image.profile("ICC", embedded);
            image.profile("ICC", embedded);
            ProcessingImage converted = unitFromMagickImage(image, metaData);
            if (converted.width()) storeUnlessReplaced(converted, version);
        }
    } catch (const Magick::Exception& error) {
        UILog(UILog::Error) << error.what();
    }
    emit finished();
}
