/*
 * Turns system and image facts into forms that callers can use directly: a byte count, an upright
 * image, short display texts. The text functions build on each other: metaDataSummary calls
 * metaDataDescription, which joins what exifSummaryItems collects. A tag value that does not parse
 * to a number above zero adds no item.
 */
#include "core/SystemUtilities.h"

#include <QFileInfo>
#include <QTransform>

#include "platform/MemoryStatus.h"

std::uint64_t availablePhysicalMemory()
{
    std::uint64_t bytes = 0;
    return memoryStatus().availablePhysicalMemory(&bytes) ? bytes : 0;
}

bool hasControlModifier(Qt::KeyboardModifiers modifiers)
{
    return modifiers.testFlag(Qt::ControlModifier);
}

void applyExifOrientation(QImage& image, QSize& size, int orientation)
{
    auto rotated = [](const QImage& source, qreal degrees) {
        // Clockwise, as y grows downwards.
        return source.transformed(QTransform().rotate(degrees), Qt::FastTransformation);
    };
    switch (orientation) {
    case 2: image = image.mirrored(true, false); break;
    case 3: image = rotated(image, 180); break;
    case 4: image = image.mirrored(false, true); break;
    // Mirroring has to come before the turn: with the two steps exchanged, 5 would give the result
    // of 7 and the reverse.
    case 5: image = rotated(image.mirrored(true, false), -90); break;
    case 6: image = rotated(image, 90); break;
    case 7: image = rotated(image.mirrored(true, false), 90); break;
    case 8: image = rotated(image, -90); break;
    default: return;
    }
    // A quarter turn swaps the sides: 6000 x 4000 with orientation 6 becomes 4000 x 6000. Values
    // above 8 have already returned.
    if (orientation >= 5) size.transpose();
}

QStringList exifSummaryItems(const MetaInformation& metaData)
{
    auto tag = [&](const char* name) { return metaData.tags.value(QString::fromLatin1(name)); };
    QStringList items;

    // Needs a decimal number: a tag reading "1/250" does not parse, gives 0 and is left out.
    float exposure = tag("Exposure Time").toFloat();
    if (exposure > 0) {
        // Below one second the reciprocal is rounded to a whole number, so 0.3 gives "1/3".
        if (exposure >= 1)
            items << QString::number(exposure, 'f', 1);
        else
            items << QString("1/%1").arg(qRound(1.0 / exposure));
    }

    QString aperture = tag("Aperture");
    // Only an empty tag falls through to the next name; "0" ends the search and adds no item.
    if (aperture.isEmpty()) aperture = tag("Aperture Value");
    if (aperture.isEmpty()) aperture = tag("Max Aperture Value");
    if (!aperture.isEmpty() && aperture.toFloat() > 0) items << "f" + QString::number(aperture.toFloat(), 'f', 1);

    QString iso = tag("ISO");
    // "0 100" becomes "100"; a plain "0" has no blank and stays, to be dropped by the test below.
    if (iso.startsWith("0 ")) iso.remove(0, 2);
    if (!iso.isEmpty() && iso.toFloat() > 0) items << "ISO " + iso;
    return items;
}

QString metaDataDescription(const MetaInformation& metaData)
{
    return exifSummaryItems(metaData).join("  |  ");
}

void metaDataSummary(const MetaInformation& metaData, QString& fileName, QString& summary)
{
    fileName = QFileInfo(metaData.filePath).fileName();
    if (!fileName.contains('.')) fileName.clear();
    summary = metaDataDescription(metaData);
}

QString buildVersion()
{
    return QString("3.1.0.05445").remove('.');
}
