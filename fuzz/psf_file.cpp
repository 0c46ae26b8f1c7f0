// The kernel file layout as the store reads it back after decryption: the
// input is the decrypted file, sealed here with the real key and read by
// hasMatchingFile and readKernels in both correction modes.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "FuzzSupport.h"
#include "backend/PsfFileStore.h"
#include "platform/Sealwright.h"

namespace {

PsfFileStore* store = nullptr;
MetaInformation meta;

void check(bool condition)
{
    if (!condition) std::abort();
}

bool seal(const QString& path, const std::uint8_t* data, std::size_t size)
{
    if (!fuzz::writeFile(path, reinterpret_cast<const char*>(data), size)) return false;
    return Sealwright::encryptFile(QFile::encodeName(path).toStdString()) == Sealwright::Ok;
}

void readBack(const UIParameters& parameters, const std::uint8_t* data, std::size_t size)
{
    const QString path = store->kernelFilePath(meta, parameters, true);
    check(seal(path, data, size));
    store->hasMatchingFile(meta, parameters);
    // Decrypted copies never outlive a read.
    check(fuzz::fileCount(QString::fromStdString(Sealwright::copyFolder())) == 0);

    check(seal(path, data, size));
    const KernelList<float> grids = store->readKernels(meta, parameters);
    check(fuzz::fileCount(QString::fromStdString(Sealwright::copyFolder())) == 0);
    if (grids.empty()) {
        // A refused file is dropped, never left half read.
        check(!QFileInfo::exists(path));
        return;
    }
    check(grids.size() == (parameters.algorithm == MotionCorrection ? 1u : 3u));
    for (const auto& grid : grids) {
        check(grid.kernels.size() == grid.gridSize.area());
        for (const auto& kernel : grid.kernels) {
            check(kernel.elementCount() == kernel.size().area());
            volatile float sum = 0;  // every sample is readable
            for (std::size_t i = 0; i < kernel.elementCount(); ++i) sum = sum + kernel.data()[i];
        }
    }
    QFile::remove(path);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::setUp();
    static PsfFileStore instance;
    store = &instance;
    meta.fileDigest = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    meta.filePath = fuzz::scratch() + "/photo.jpg";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    UIParameters motion;
    motion.algorithm = MotionCorrection;
    motion.psfSize = 3;
    readBack(motion, data, size);
    UIParameters lens;
    lens.algorithm = LensCorrection;
    lens.psfSize = 2;
    readBack(lens, data, size);
    return 0;
}
