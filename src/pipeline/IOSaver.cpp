#include "pipeline/IOSaver.h"

#include <Magick++.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <cerrno>
#include <cstring>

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

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

[[noreturn]] void fail(const QString& message)
{
    UILog(UILog::Error) << message;
    throw makeErrorStatus(message);
}

// Writes every byte or returns false with errno set.
bool writeAll(int descriptor, const char* data, std::size_t size)
{
    while (size) {
        const ssize_t written = ::write(descriptor, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (written == 0) {
            errno = EIO;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// A 0700 folder of ours inside the target's folder: no one else can put a
// link under the names in it, and a rename out of it stays on the target's
// file system. Goes with whatever is left in it.
class PrivateFolder {
public:
    explicit PrivateFolder(const QByteArray& parent) : path(parent + "/.velk_XXXXXX")
    {
        if (!::mkdtemp(path.data())) {
            error = errno;
            path.clear();
        }
    }
    ~PrivateFolder()
    {
        if (path.isEmpty()) return;
        if (DIR* folder = ::opendir(path.constData())) {
            while (const dirent* entry = ::readdir(folder)) {
                if (std::strcmp(entry->d_name, ".") && std::strcmp(entry->d_name, ".."))
                    ::unlinkat(::dirfd(folder), entry->d_name, 0);
            }
            ::closedir(folder);
        }
        ::rmdir(path.constData());
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    QByteArray path;  // empty when it could not be made
    int error = 0;
};

// The bytes of a new file at path, with the tags of source: written in a
// private folder, flushed, given the target's mode and renamed over the
// target. Throws before the rename on any failure, so the target stays as it was.
void replaceFile(const QString& path, const Magick::Blob& encoded, const QString& source)
{
    const QFileInfo target(path);
    const QByteArray targetName = QFile::encodeName(target.absoluteFilePath());
    PrivateFolder folder(QFile::encodeName(target.absolutePath()));
    if (folder.path.isEmpty()) fail(QString("Cannot write %1: %2").arg(path, systemError(folder.error)));
    // exiftool tells the file type by the suffix.
    const QByteArray temporary =
        folder.path + "/image" + (target.suffix().isEmpty() ? QByteArray() : "." + QFile::encodeName(target.suffix()));

    int descriptor = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor < 0) fail(QString("Cannot write %1: %2").arg(path, systemError(errno)));
    // Created with 0666, so the kernel applied the umask (and any default ACL):
    // the mode a new file at the target gets, read without touching the umask.
    struct stat status {};
    bool written = ::fstat(descriptor, &status) == 0;
    mode_t mode = status.st_mode & 0777;
    written = written && writeAll(descriptor, static_cast<const char*>(encoded.data()), encoded.length()) &&
              ::fsync(descriptor) == 0;
    int error = errno;
    if (::close(descriptor) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) fail(QString("Cannot write %1: %2").arg(path, systemError(error)));

    // exiftool puts its own complete copy under the name, or leaves ours.
    IOSaver::copyMetadata(source, QFile::decodeName(temporary));

    struct stat existing {};
    if (::stat(targetName.constData(), &existing) == 0) mode = existing.st_mode & 0777;
    descriptor = ::open(temporary.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) fail(QString("Cannot write %1: %2").arg(path, systemError(errno)));
    const bool finished = ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
                          ::fchmod(descriptor, mode) == 0 && ::fsync(descriptor) == 0;
    error = errno;
    ::close(descriptor);
    if (!finished) fail(QString("Cannot write %1: %2").arg(path, systemError(error)));
    if (::rename(temporary.constData(), targetName.constData()) != 0)
        fail(QString("Cannot replace %1: %2").arg(path, systemError(errno)));
    // The new name survives a crash once its folder is flushed.
    const int parent = ::open(QFile::encodeName(target.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent >= 0) {
        ::fsync(parent);
        ::close(parent);
    }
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

    // Encoded in memory: the library never opens a file by a name, whose
    // percent signs or brackets it would read as frame selections, and a full
    // disk shows as a failed write of ours.
    Magick::Blob encoded;
    try {
        const std::string format = magickFormat(path);
        image.magick(format);
        if (format == "JPEG") image.quality(95);
        image.write(&encoded);
    } catch (const Magick::Exception& error) {
        UILog(UILog::Error) << error.what();
        throw makeErrorStatus(QString::fromUtf8(error.what()));
    }
    if (encoded.length() == 0) fail(QString("Cannot write %1: the image library encoded nothing").arg(path));

    replaceFile(path, encoded, metaData.filePath);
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
    // exiftool reads %d, %f, %e and the like in a source name as parts of the
    // target's name, with no escape: such a source is handed over as a plainly
    // named link beside the target (in the saver's private folder), by a name
    // relative to that folder.
    QString sourceName = QFileInfo(source).absoluteFilePath();
    QString workingFolder;
    QString link;
    if (sourceName.contains('%')) {
        workingFolder = QFileInfo(target).absolutePath();
        const QString suffix = QFileInfo(source).suffix();
        link = suffix.isEmpty() || suffix.contains('%') ? QString("velk-source") : "velk-source." + suffix;
        if (!QFile::link(sourceName, workingFolder + "/" + link)) {
            UILog() << "Cannot link " << source << " for exiftool, metadata will be not updated!";
            return;
        }
        sourceName = link;
    }
    QProcess process;
    if (!workingFolder.isEmpty()) process.setWorkingDirectory(workingFolder);
    process.start(exiftool, {"-tagsFromFile", sourceName, "-overwrite_original", QFileInfo(target).absoluteFilePath()},
                  QIODevice::ReadWrite);
    process.waitForFinished(30000);
    process.close();
    if (!link.isEmpty()) QFile::remove(workingFolder + "/" + link);
}
