#pragma once
// The image source of the storage type "Filesystem": decodes an image file
// with the image library into an image unit carrying the file's metadata,
// converted to sRGB when its embedded profile is another one, and makes list
// thumbnails through exiftool and dcraw without decoding the image.
//
// Holds nothing that changes after construction, so any thread may call it;
// the tools block the calling thread (each run at most 30 seconds).

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include "core/MetaInformation.h"
#include "pipeline/IIOLoader.h"
#include "pipeline/SupportedFormats.h"

namespace Magick {
class Image;
}

class IOLoader : public IIOLoader {
public:
    IOLoader();

    // Throws UIStatus for a missing file, an unsupported suffix, a grayscale
    // image or a file the library cannot read.
    ProcessingImage load(const QString& path) override;
    // Null when no thumbnail could be had; never throws for a missing tool or file.
    QImage loadThumbnail(const QString& path, QSize* imageSize, QString* description) override;

    static void checkFileExists(const QString& path);
    void checkFormatSupported(const QString& path) const;
    // For the external editor, which cannot hand a RAW input back to its host.
    void rejectRawInput(const QString& path) const;
    static void storeXmpProfile(const Magick::Image& image, MetaInformation& metaData);

    // The tool's standard output; empty when it cannot start.
    static QByteArray runTool(const QString& program, const QStringList& arguments);
    // Fills tags and orientation for metaData.filePath; width and height must be set.
    static void readMetaInformation(MetaInformation& metaData);
    static void readImageSize(const QString& path, QSize& size, QString& description, int& orientation);
    QImage readRawThumbnail(const QString& path, QSize& size, int orientation) const;
    static QImage readExifThumbnail(const QString& path, QSize& size, int orientation);

private:
    SupportedFormats formats;
    QString sRgbProfilePath;
    QString sRgbV4ProfilePath;
};

// Lines of exiftool's output; the empty piece after the final line break is dropped.
QStringList toolOutputLines(const QByteArray& output);

// The parsing halves of the tool calls above, apart from running the tools.
// The arguments readMetaInformation gives exiftool for path.
QStringList metaInformationArguments(const QString& path);
// Reads exiftool's tab-separated output into metaData as readMetaInformation does.
void applyMetaInformationOutput(const QByteArray& output, MetaInformation& metaData);
// Reads exiftool's output for readImageSize.
void applyImageSizeOutput(const QByteArray& output, QSize& size, QString& description, int& orientation);
// An embedded preview decoded no larger than a thumbnail needs (its shorter
// side 200 when it is longer); null when it is no image, its header gives no
// size, or decoding it would take more than 4 megapixels (a baseline JPEG
// decodes at down to an eighth).
QImage decodePreview(const QByteArray& bytes);
// The preview dcraw wrote, turned by the orientation; null when it is not an image.
QImage decodeRawPreview(const QByteArray& preview, QSize& size, int orientation);
