// What the loader reads from the outside tools: the input is exiftool's
// standard output for both metadata calls, and dcraw's embedded preview.
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <cstdint>
#include <cstdlib>

#include "FuzzSupport.h"
#include "core/MetaInformation.h"
#include "pipeline/IOLoader.h"

namespace {

void check(bool condition)
{
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > std::size_t(16 << 20)) return 0;
    const QByteArray output(reinterpret_cast<const char*>(data), static_cast<int>(size));

    MetaInformation meta;
    meta.filePath = fuzz::scratch() + "/photo.jpg";
    meta.width = 640;
    meta.height = 480;
    applyMetaInformationOutput(output, meta);
    // The loader's own entries always stand, whatever the tool printed.
    check(meta.tags.value("Actual ImageWidth") == "640");
    check(meta.tags.value("Image Megapixel") == "0.31");
    check(meta.tags.contains("Camera") && meta.tags.contains("Software"));

    QSize reported(-1, -1);
    QString description;
    int orientation = 1;
    applyImageSizeOutput(output, reported, description, orientation);

    QSize previewSize(-1, -1);
    const int turn = size ? int(data[size - 1] % 8) + 1 : 1;
    const QImage preview = decodeRawPreview(output, previewSize, turn);
    if (!preview.isNull()) {
        volatile unsigned sum = 0;  // every line is readable
        for (int y = 0; y < preview.height(); ++y) sum = sum + preview.constScanLine(y)[0];
    }
    return 0;
}
