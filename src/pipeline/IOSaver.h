#pragma once
// The image sink of the storage type "Filesystem": writes an image unit to a
// file with the image library, undoing what IOLoader did on the way in (the
// automatic orientation, the conversion to sRGB), and has exiftool copy every
// tag of the source file into the new file.
//
// An existing file at the target is replaced only by a completely written
// one: the image is encoded in memory, written and flushed to a file in a
// private folder beside the target, takes the tags there, gets its final mode
// and is then renamed over the target. Any failure before the rename throws
// and leaves the target as it was.
//
// Holds nothing that changes after construction; any thread.

#include <QString>
#include <string>

#include "pipeline/IIOSaver.h"

class IOSaver : public IIOSaver {
public:
    IOSaver();

    // Writes the file or throws UIStatus; always returns false so the output
    // proxy hands the image to its further savers.
    bool save(const ProcessingImage& image, const QString& path) override;

    // The library's format name for the target's suffix.
    static std::string magickFormat(const QString& path);
    // Copies every tag of source into target in place; logs its failures, never
    // throws. A source name with "%" is linked beside target for exiftool, so
    // target's folder must be one only we write to.
    static void copyMetadata(const QString& source, const QString& target);

private:
    QString sRgbProfilePath;
    QString sRgbV4ProfilePath;
};
