#include "pipeline/IOSaver.h"

#include <Magick++.h>
#include <stdio.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryFile>
#include <algorithm>

#include "backend/ErrorStatus.h"
#include "core/Paths.h"
#include "core/UILog.h"
#include "pipeline/IccProfile.h"
#include "pipeline/MagickPixels.h"

namespace {

Magick::Blob blobOf(const QByteArray& bytes)
{
    return Magick::Blob(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Each orientation is its own inverse except the two quarter turns.
int inverseOrientation(int orientation)
{
    if (orientation == 0) return 1;
    if (orientation == 6) return 8;
    if (orientation == 8) return 6;
    return orientation;
}

// A new file gets the permissions the user's umask gives; a replaced file keeps its own.
void setFinalPermissions(QFile& file, const QString& target)
{
    if (QFileInfo::exists(target)) {
        file.setPermissions(QFileInfo(target).permissions());
        return;
    }
    const mode_t mask = umask(0);
    umask(mask);
    QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (!(mask & 0040)) permissions |= QFileDevice::ReadGroup;
    if (!(mask & 0020)) permissions |= QFileDevice::WriteGroup;
    if (!(mask & 0004)) permissions |= QFileDevice::ReadOther;
    if (!(mask & 0002)) permissions |= QFileDevice::WriteOther;
    file.setPermissions(permissions);
}

}  // namespace

IOSaver::IOSaver() : sRgbProfilePath(sharedProfilePath("sRGB.icc")), sRgbV4ProfilePath(sharedProfilePath("sRGBv4.icc"))
{
}

std::string IOSaver::magickFormat(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toUpper();
    if (suffix == "JPE" || suffix == "JPEG" || suffix == "JPG") return "JPEG";
    if (suffix == "TIFF" || suffix == "TIF") return "TIFF";
    if (suffix == "BMP") return "BMP3";
    if (suffix == "PNG") return "PNG";
    return suffix.toStdString();
}

bool IOSaver::save(const ProcessingImage& unit, const QString& path)
{
    const MetaInformation metaData = unit.metaInformation();
    Magick::Image image = magickImageFromUnit(unit);
    // A record without depths (a unit not read from a file) keeps the unit's own.
    if (metaData.redDepth) image.channelDepth(Magick::RedChannel, metaData.redDepth);
    if (metaData.greenDepth) image.channelDepth(Magick::GreenChannel, metaData.greenDepth);
    if (metaData.blueDepth) image.channelDepth(Magick::BlueChannel, metaData.blueDepth);
    const std::uint64_t depth = std::max({metaData.redDepth, metaData.greenDepth, metaData.blueDepth});
    if (depth) image.depth(depth);

    image.orientation(static_cast<Magick::OrientationType>(inverseOrientation(metaData.orientation)));
    image.autoOrient();

    const auto icc = metaData.profiles.constFind("ICC");
    if (icc != metaData.profiles.constEnd() && !isSRGBProfile(*icc)) {
        Magick::Blob working;
        if (metaData.iccVersion == 2)
            working = readProfileFile(sRgbProfilePath);
        else if (metaData.iccVersion == 4)
            working = readProfileFile(sRgbV4ProfilePath);
        image.profile("ICC", working);
        image.profile("ICC", blobOf(*icc));
        image.profile("ICC", blobOf(*icc));
    }
    if (metaData.profiles.contains("IPTC")) image.iptcProfile(blobOf(metaData.profiles["IPTC"]));
    if (metaData.profiles.contains("EXIF")) image.exifProfile(blobOf(metaData.profiles["EXIF"]));
    if (metaData.profiles.contains("XMP")) image.profile("XMP", blobOf(metaData.profiles["XMP"]));

    // Written beside the target under the same suffix (the tools pick the
    // format by it), then renamed over the target once complete. The name
    // takes nothing from the user's file name, whose brackets or percent
    // signs the image library would read as frame selections.
    const QFileInfo target(path);
    QTemporaryFile temporary(target.absolutePath() + "/.velk_XXXXXX." + target.suffix());
    if (!temporary.open()) {
        const QString message = QString("Cannot write %1: %2").arg(path, temporary.errorString());
        UILog(UILog::Error) << message;
        throw makeErrorStatus(message);
    }
    temporary.close();
    try {
        const std::string format = magickFormat(path);
        image.magick(format);
        if (format == "JPEG") image.quality(95);
        image.write(format + ":" + temporary.fileName().toStdString());
    } catch (const Magick::Exception& error) {
        UILog(UILog::Error) << error.what();
        throw makeErrorStatus(QString::fromUtf8(error.what()));
    }

    copyMetadata(metaData.filePath, temporary.fileName());
    setFinalPermissions(temporary, path);
    if (::rename(QFile::encodeName(temporary.fileName()).constData(), QFile::encodeName(path).constData()) != 0) {
        const QString message = QString("Cannot replace %1").arg(path);
        UILog(UILog::Error) << message;
        throw makeErrorStatus(message);
    }
    temporary.setAutoRemove(false);
    UILog() << "Image saved: " << path;
    return false;
}

void IOSaver::copyMetadata(const QString& source, const QString& target)
{
    if (!QFileInfo::exists(source)) {
        UILog() << "Original file " << source << " not found, metadata will be not updated!";
        return;
    }
    const QString exiftool = exiftoolPath();
    if (exiftool.isEmpty() || !QFileInfo::exists(exiftool)) {
        UILog() << "ExifTool not installed, metadata will be not updated!";
        return;
    }
    QProcess process;
    process.start(exiftool,
                  {"-tagsFromFile", QFileInfo(source).absoluteFilePath(), "-overwrite_original",
                   QFileInfo(target).absoluteFilePath()},
                  QIODevice::ReadWrite);
    process.waitForFinished(30000);
    process.close();
}
