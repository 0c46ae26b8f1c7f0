#pragma once
// What the file loader and saver and the ICC handler share on the image
// library's side: its one-time start, the passage of pixels between the image
// unit and a library image, and the working sRGB profiles. Any thread once
// the library is started.

#include <Magick++.h>

#include <QString>

#include "backend/ProcessingImage.h"

// Starts the library once per process; every user calls it first.
void ensureMagickStarted();

// width x height pixels, map "RGB", unsigned 8, 16 or 32-bit samples by the
// unit's pixel type; an empty image for any other type or an empty unit.
Magick::Image magickImageFromUnit(const ProcessingImage& unit);

// The sample size a picture of the library's depth is exported at: 1 to 8
// bits as 8, 9 to 16 as 16, 32 as 32; 0 for any other depth.
unsigned exportDepth(std::size_t depth);

// The pixels exported by exportDepth of the image's depth (8: 8-bit unit; 16
// and 32: wide units) with metaData; an empty unit for any other depth.
ProcessingImage unitFromMagickImage(Magick::Image& image, const MetaInformation& metaData);

// The bytes of a working profile file. Throws Magick::ErrorFileOpen when the
// file is missing or empty, so it fails where the library's read would.
Magick::Blob readProfileFile(const QString& path);

// sharedFolder() followed by the file name.
QString sharedProfilePath(const char* fileName);
