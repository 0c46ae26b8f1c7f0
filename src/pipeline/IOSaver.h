#pragma once
// The image sink of the storage type "Filesystem": writes an image unit to a
// file with the image library, undoing what IOLoader did on the way in (the
// automatic orientation, the conversion to sRGB), and has exiftool copy every
// tag of the source file into the new file.
//
// An existing file at the target is replaced only by a completely written
// one: the image goes to a temporary file beside the target, which takes the
// tags and is then renamed over it.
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
    // Copies every tag of source into target in place; logs its failures, never throws.
    static void copyMetadata(const QString& source, const QString& target);

private:
    QString sRgbProfilePath;
    QString sRgbV4ProfilePath;
};
