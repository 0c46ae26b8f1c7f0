/*
 * Saves kernel grids to encrypted files named after the picture's digest and the correction
 * settings, and reads them back. Reading decrypts to a separate copy, checks the header fields
 * before sizing anything by them, and removes the copy afterwards. Writing lays out a temporary
 * file, encrypts it and renames it onto the target, then adds a text file of tags and may upload
 * both. Reader and writer must agree on byte order, field order and channel count. A project name
 * unfit as a folder name sets the refused flag, which turns loading and storing into no-ops.
 */
#include "backend/PsfFileStore.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QTextStream>
#include <bit>
#include <cstdio>
#include <vector>

#include "backend/CloudUploader.h"
#include "core/Paths.h"
#include "core/SettingsStore.h"
#include "core/UILog.h"
#include "core/UIParameters.h"
#include "platform/Sealwright.h"

// The samples are copied to and from the file as raw memory; the byte order set on the data
// streams covers only the integers of the header.
static_assert(std::endian::native == std::endian::little, "kernel files hold little-endian floats");

namespace {

// Settings store key of the per-user file encryption key's location.
constexpr const char* kKeyFileSetting = "Sealwright/keyFile";

void logCryptoStatus(int status)
{
    if (status != 0) UILog(1, 1) << "Crypto exception: " << std::to_string(status);
}

// The file does not record this count. Reader and writer both take it from the parameters, so it
// must give the same answer on both sides.
int channelCount(const UIParameters& parameters)
{
    return parameters.algorithm == 1 ? 1 : 3;
}

QString modeText(const UIParameters& parameters)
{
    return parameters.algorithm == 1 ? QStringLiteral("Motion") : QStringLiteral("Lens");
}

// Lens "50mm" with Lens ID "7" gives "50mm_7"; a missing tag leaves its side of the underscore
// empty.
QString uploadDirectory(const MetaInformation& meta)
{
    return meta.tags.value(QStringLiteral("Lens")) + QLatin1Char('_') + meta.tags.value(QStringLiteral("Lens ID"));
}

// Deletes the decrypted copy and the stored file of a corrupt kernel file.
void dropCorrupt(const char* text, const QString& path, const QString& copy)
{
    UILog(1, 1) << text << path;
    QFile::remove(copy);
    QFile::remove(path);
}

// Kernels the writer can lay out: `channels` grids of one size, every kernel
// one float sample per pixel of the first kernel's size.
bool isWritable(const KernelList<float>& kernels, int channels)
{
    // With at least one channel asked for, this also makes the front() calls below valid. One
    // kernel size and one grid size are stored for the whole file, so a kernel that differs would
    // shift all samples after it.
    if (kernels.size() < static_cast<std::size_t>(channels)) return false;
    const auto gridSize = kernels.front().gridSize;
    const auto& first = kernels.front().kernels;
    const auto side = first.empty() ? GeneralSize<std::size_t>() : first.front().size();
    for (int g = 0; g < channels; ++g) {
        const auto& grid = kernels[g];
        if (grid.gridSize != gridSize || grid.kernels.size() != gridSize.area()) return false;
        for (const auto& kernel : grid.kernels)
            if (kernel.size() != side || kernel.elementCount() != side.area()) return false;
    }
    return true;
}

// One folder below Profiles: no separator, no "." or "..", no control
// character.
bool isProjectFolderName(const QString& name)
{
    // An empty name passes: it means the profiles folder itself, as kernelFilePath treats it. The
    // names refused here could lead out of that folder.
    if (name == QLatin1String(".") || name == QLatin1String("..")) return false;
    for (const QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control) return false;
    return true;
}

// The name as a log line can hold it.
QString printable(const QString& text)
{
    // A line break in the name would otherwise split the log entry in two.
    QString out = text;
    for (QChar& c : out)
        if (c.category() == QChar::Other_Control) c = QLatin1Char('?');
    return out;
}

}  // namespace

PsfFileStore::PsfFileStore(const QString& projectName)
    : profilesPath(profilesFolder()),
      projectName(projectName),
      uploader(std::make_shared<CloudUploader>(3))
{
    // The constructor does not throw for a bad name. The store stays usable as an object, but its
    // lookups find nothing and its writes return at once.
    if (!isProjectFolderName(projectName)) {
        UILog(1, 1) << "Project name is not a folder name, PSF kernels are not stored:" << printable(projectName);
        refused = true;
    }
    // A relative setting would follow the current folder: it is taken from
    // the user data folder.
    QString keyFile = openSettingsStore()->value(kKeyFileSetting).toString();
    // An empty setting is passed on as it is. The path has to be set before this store encrypts or
    // decrypts anything.
    if (!keyFile.isEmpty() && QDir::isRelativePath(keyFile)) keyFile = QDir(userDataFolder()).filePath(keyFile);
    Sealwright::setKeyFilePath(QFile::encodeName(keyFile).toStdString());
}

PsfFileStore::~PsfFileStore() = default;

// Two naming schemes are known, "A" and "0"; another value gives an empty name. The key is the
// digest in hex and the suffix is what follows the last dot of the picture's file name. For digest
// ab12, a .jpg picture, Lens and psfSize 3, scheme "A" gives ab12.jpg.Lens.3.A.psf.
QString PsfFileStore::kernelFileName(const MetaInformation& meta, const UIParameters& parameters, const QString& naming)
{
    const QString key = QString::fromLatin1(meta.fileDigest.toHex());
    const QString suffix = QFileInfo(meta.filePath).suffix();
    const bool motion = parameters.algorithm == 1;
    if (naming == QLatin1String("A")) {
        // Size 4 without aberrations gets level 5, so its kernels do not share a file with those
        // made at size 4 with aberrations.
        const int level = parameters.isLensSize4WithoutAberrations() ? parameters.psfSize + 1 : parameters.psfSize;
        return QStringLiteral("%1.%2.%3.%4.%5.psf")
            .arg(key, suffix, modeText(parameters), QString::number(level), QStringLiteral("A"));
    }
    if (naming == QLatin1String("0")) {
        QString level = QString::number(parameters.psfSize);
        if (!motion) {
            // Scheme "0" numbers the Lens levels differently: size 2 becomes 0, size 4 becomes 1
            // with chromatic aberrations and 2 without. Motion keeps its size as the level.
            if (parameters.psfSize == 2) {
                level = QStringLiteral("0");
            } else if (parameters.psfSize == 4) {
                level = parameters.chromaticAberrations ? QStringLiteral("1") : QStringLiteral("2");
            } else {
                level = QStringLiteral("unsupported");
            }
        }
        return QStringLiteral("%1.%2.%3.%4.psf").arg(key, suffix, modeText(parameters), level);
    }
    return {};
}

// With search set, an existing file of scheme "0" is preferred over the "A" name; the returned
// file need not exist. Writers pass false and so get the "A" name. The folder is created even for
// a lookup.
QString PsfFileStore::kernelFilePath(const MetaInformation& meta, const UIParameters& parameters, bool search) const
{
    if (refused) return {};
    QString folder = profilesPath;
    if (!projectName.isEmpty()) folder += QDir::separator() + projectName;
    if (!QFileInfo(folder).isDir()) createFolder(folder);
    const QString current = folder + QDir::separator() + kernelFileName(meta, parameters, QStringLiteral("A"));
    if (!search) return current;
    const QString older = folder + QDir::separator() + kernelFileName(meta, parameters, QStringLiteral("0"));
    if (QFileInfo::exists(older)) return older;
    return current;
}

// The caller owns the returned copy and has to delete it on every way out, since it holds the
// kernels unencrypted.
QString PsfFileStore::decryptedCopy(const QString& path)
{
    int status = 0;
    const std::string copy = Sealwright::decryptFile(QFile::encodeName(path).toStdString(), status);
    // A missing file is no crypto fault: it just means there is nothing stored.
    if (status != 0 && QFileInfo::exists(path)) logCryptoStatus(status);
    return QFile::decodeName(QByteArray::fromStdString(copy));
}

QByteArray PsfFileStore::readStoredKey(const QString& copyPath, bool* isCorrupt)
{
    if (isCorrupt) *isCorrupt = false;
    QFile file(copyPath);
    if (!file.open(QIODevice::ReadOnly)) {
        UILog(1, 1) << "Unable to open file: " << copyPath;
        return {};
    }
    QDataStream in(&file);
    in.setByteOrder(QDataStream::LittleEndian);
    qint32 length = 0;
    in >> length;
    // The length comes from the file, so it is bounded before it sizes the buffer below.
    if (in.status() != QDataStream::Ok || length < 0 || length > kMaxKeyLength) {
        if (isCorrupt) *isCorrupt = true;
        return {};
    }
    QByteArray key(length, Qt::Uninitialized);
    // A key cut short gives an empty result without raising the corrupt flag, so the stored file
    // is not deleted for it.
    if (in.readRawData(key.data(), length) != length) return {};
    return key;
}

bool PsfFileStore::hasMatchingFile(const MetaInformation& meta, const UIParameters& parameters)
{
    if (refused) return false;
    const QString path = kernelFilePath(meta, parameters, true);
    const QString copy = decryptedCopy(path);
    if (copy.isEmpty() || !QFileInfo::exists(copy)) return false;
    bool corrupt = false;
    const QByteArray key = readStoredKey(copy, &corrupt);
    if (corrupt) {
        dropCorrupt("Corrupted PSF file, incorrect key length in: ", path, copy);
        return false;
    }
    // The digest inside the file is compared as well, not just the one in its name. readStoredKey
    // has closed the copy by now, so it can be removed.
    const bool match = key == meta.fileDigest;
    QFile::remove(copy);
    return match;
}

// Returns one grid per channel, or an empty list on failure. The stored key is skipped, not
// compared; hasMatchingFile does that.
KernelList<float> PsfFileStore::readKernels(const MetaInformation& meta, const UIParameters& parameters)
{
    if (refused) return {};
    const QString path = kernelFilePath(meta, parameters, true);
    const QString copy = decryptedCopy(path);
    const int channels = channelCount(parameters);

    QFile file(copy);
    if (copy.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        UILog(1, 1) << "Unable to open file: " << copy;
        if (!copy.isEmpty()) QFile::remove(copy);
        return {};
    }
    QDataStream in(&file);
    in.setByteOrder(QDataStream::LittleEndian);
    // Closes the copy before deleting it and returns an empty list, so that each failed check can
    // leave in one statement.
    const auto corrupt = [&](const char* text) {
        file.close();
        dropCorrupt(text, path, copy);
        return KernelList<float>();
    };

    qint32 keyLength = 0;
    in >> keyLength;
    if (in.status() == QDataStream::Ok && (keyLength < 0 || keyLength > kMaxKeyLength))
        return corrupt("Corrupted PSF file, incorrect key length in: ");
    // A short skip is recorded as a stream error. The stream keeps its first error, so this one,
    // like a failed read of the length, is caught by the size check below.
    if (in.status() == QDataStream::Ok && in.skipRawData(keyLength) != keyLength)
        in.setStatus(QDataStream::ReadPastEnd);
    qint64 w = 0, h = 0;
    in >> w >> h;
    if (in.status() != QDataStream::Ok || w < minKernelSide || w > maxKernelSide || h < minKernelSide ||
        h > maxKernelSide)
        return corrupt("Corrupted PSF file, incorrect PSF size in: ");
    qint64 c = 0, r = 0;
    in >> c >> r;
    if (in.status() != QDataStream::Ok || c < minGridCount || c > maxGridCount || r < minGridCount || r > maxGridCount)
        return corrupt("Corrupted PSF file, incorrect PSF count in: ");

    // All bounded above, so the product cannot overflow; a file too short for
    // it is refused before anything is allocated.
    const qint64 kernelBytes = w * h * qint64(sizeof(float));
    // Three channels of a 4 x 3 grid of 32 x 32 kernels need 3 * 12 * 4096 = 147456 bytes. Only a
    // shortfall is refused; extra bytes at the end are ignored.
    const qint64 needed = qint64(channels) * c * r * kernelBytes;
    if (file.size() - file.pos() < needed) return corrupt("Corrupted PSF file: ");

    KernelList<float> grids;
    const GeneralSize<std::size_t> gridSize(static_cast<std::size_t>(c), static_cast<std::size_t>(r));
    const GeneralSize<std::size_t> side(static_cast<std::size_t>(w), static_cast<std::size_t>(h));
    // One buffer is refilled for every cell, which relies on each RawImage taking its own copy of
    // the samples.
    std::vector<float> samples(static_cast<std::size_t>(w * h));
    // Channel by channel, and cell by cell within a channel, the order in which writeKernels lays
    // them out.
    for (int g = 0; g < channels; ++g) {
        std::vector<RawImage<float>> kernels;
        kernels.reserve(gridSize.area());
        for (std::size_t cell = 0; cell < gridSize.area(); ++cell) {
            if (in.readRawData(reinterpret_cast<char*>(samples.data()), static_cast<int>(kernelBytes)) != kernelBytes)
                return corrupt("Corrupted PSF file: ");
            kernels.emplace_back(samples.data(), side);
        }
        grids.emplace_back(kernels, gridSize);
    }
    file.close();
    QFile::remove(copy);
    return grids;
}

void PsfFileStore::writeKernels(const KernelList<float>& kernels, const MetaInformation& meta,
                                const UIParameters& parameters)
{
    if (refused) return;
    const QString path = kernelFilePath(meta, parameters, false);
    const int channels = channelCount(parameters);
    if (!isWritable(kernels, channels)) {
        UILog(1, 1) << "PSF kernels do not fit the correction mode, not written: " << path;
        return;
    }

    // Laid out and sealed beside the target, then moved over it: the stored
    // file is only ever replaced by a complete sealed one.
    QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
    // Unless the rename below succeeds, the temporary file is deleted when it goes out of scope.
    file.setAutoRemove(true);
    if (!file.open()) {
        UILog(1, 1) << "Unable to open file: " << path;
    } else {
        QDataStream out(&file);
        out.setByteOrder(QDataStream::LittleEndian);
        const ImageGrid<float>& first = kernels.front();
        const auto side = first.kernels.empty() ? GeneralSize<std::size_t>() : first.kernels.front().size();
        // The header is a 32-bit key length, the key, then kernel width, kernel height, grid
        // columns and grid rows at 64 bits each. With a 20-byte digest the samples start at byte 4
        // + 20 + 32 = 56.
        out << qint32(meta.fileDigest.size());
        out.writeRawData(meta.fileDigest.constData(), meta.fileDigest.size());
        out << qint64(side.width) << qint64(side.height) << qint64(first.gridSize.width)
            << qint64(first.gridSize.height);
        for (int g = 0; g < channels; ++g)
            for (const RawImage<float>& kernel : kernels[g].kernels)
                out.writeRawData(reinterpret_cast<const char*>(kernel.data()), int(kernel.byteSize()));
        // Flushing here brings out write errors, such as a full disk, while they can still stop
        // the rename. The file is then closed because the encryption works on it by name.
        const bool written = out.status() == QDataStream::Ok && file.flush();
        file.close();
        const int status = Sealwright::encryptFile(QFile::encodeName(file.fileName()).toStdString());
        logCryptoStatus(status);
        if (!written) {
            UILog(1, 1) << "Unable to write file: " << path;
        } else if (status == 0 && std::rename(QFile::encodeName(file.fileName()).constData(),
                                              QFile::encodeName(path).constData()) == 0) {
            // After the rename nothing is left under the temporary name to delete.
            file.setAutoRemove(false);
        }
    }

    // Without tags there is neither a text file to write nor a lens to name the upload folder
    // after.
    if (meta.tags.isEmpty()) return;
    writeMetadataText(meta, parameters);
    if (isPsfSharingEnabled() && uploader->isReady()) {
        uploader->upload(path, uploadDirectory(meta));
        uploader->upload(path + QStringLiteral(".txt"), uploadDirectory(meta));
    }
}

// The text goes beside the "A" kernel file, under the same name with .txt added. QSaveFile puts it
// in place only on commit, so an earlier text survives a failed write.
void PsfFileStore::writeMetadataText(const MetaInformation& meta, const UIParameters& parameters)
{
    if (refused) return;
    QSaveFile file(kernelFilePath(meta, parameters, false) + QStringLiteral(".txt"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) return;
    QTextStream out(&file);
    out.setCodec("UTF-8");
    for (auto it = meta.tags.constBegin(); it != meta.tags.constEnd(); ++it)
        out << it.key() << ": " << it.value() << '\n';
    // The stream has its own buffer; text still in it at the commit would be missing from the
    // file.
    out.flush();
    file.commit();
}
