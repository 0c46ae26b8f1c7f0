#pragma once
// Small conversions the views, loaders and savers share. No state; any thread.

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <Qt>
#include <cstdint>

#include "core/MetaInformation.h"

// Bytes of physical memory available now; 0 when the system does not tell.
std::uint64_t availablePhysicalMemory();
bool hasControlModifier(Qt::KeyboardModifiers modifiers);

// Turns an image stored in sensor orientation upright as the EXIF tag says;
// size (the caller's record of the image size) is swapped for 5 to 8 only.
// 0, 1 and values above 8 change nothing.
void applyExifOrientation(QImage& image, QSize& size, int orientation);

// Up to three texts: exposure ("1/250", "2.0"), aperture ("f5.6"), ISO ("ISO 100").
QStringList exifSummaryItems(const MetaInformation& metaData);
// The items joined with "  |  "; empty when none qualifies.
QString metaDataDescription(const MetaInformation& metaData);
// fileName: the file-name part of metaData.filePath, empty when it has no ".".
void metaDataSummary(const MetaInformation& metaData, QString& fileName, QString& summary);

// "31005445".
QString buildVersion();
