// The decryption layer's framing: the input is taken as a sealed file as it
// lies on disk, and also sealed and opened again, which must give it back.
#include <QFile>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "FuzzSupport.h"
#include "platform/Sealwright.h"

namespace {

// Writes the input to one scratch path and opens it as a sealed file, then writes it again, seals
// it in place and expects the same bytes back. Both passes share this path, set once at start-up,
// and each must leave the copy folder empty.
QString sealedPath;

void check(bool condition)
{
    if (!condition) std::abort();
}

// An empty result can mean a refusal or an empty file, so callers must look at status.
QByteArray openCopy(int& status)
{
    const std::string copy = Sealwright::decryptFile(QFile::encodeName(sealedPath).toStdString(), status);
    check((status == Sealwright::Ok) == !copy.empty());
    if (copy.empty()) return {};
    QFile file(QString::fromStdString(copy));
    check(file.open(QIODevice::ReadOnly));
    const QByteArray plain = file.readAll();
    file.close();
    // Deletes the decrypted copy, which the folder checks after each call depend on.
    QFile::remove(file.fileName());
    return plain;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::setUp();
    sealedPath = fuzz::scratch() + "/sealed.psf";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    check(fuzz::writeFile(sealedPath, bytes, size));
    int status = -1;
    openCopy(status);
    check(status != Sealwright::Ok || size >= 4 + 24 + 16);
    check(fuzz::fileCount(QString::fromStdString(Sealwright::copyFolder())) == 0);

    check(fuzz::writeFile(sealedPath, bytes, size));
    check(Sealwright::encryptFile(QFile::encodeName(sealedPath).toStdString()) == Sealwright::Ok);
    const QByteArray plain = openCopy(status);
    // A zero size skips memcmp, as data may then be null.
    check(status == Sealwright::Ok && plain.size() == qsizetype(size) &&
          (size == 0 || std::memcmp(plain.constData(), data, size) == 0));
    check(fuzz::fileCount(QString::fromStdString(Sealwright::copyFolder())) == 0);
    QFile::remove(sealedPath);
    return 0;
}
