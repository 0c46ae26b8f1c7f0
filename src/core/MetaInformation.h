#pragma once
// One image's metadata, as the loader reads it; travels with the image unit
// and in queued signals (registered as "MetaInformation").

#include <QByteArray>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <cstdint>

struct MetaInformation {
    // "ICC" (as embedded), "EXIF", "IPTC", "XMP": only those the file had.
    QMap<QString, QByteArray> profiles;
    // By descriptive name ("Exposure Time", "Aperture", "ISO", ...).
    QMap<QString, QString> tags;
    std::uint64_t redDepth = 0;
    std::uint64_t greenDepth = 0;
    std::uint64_t blueDepth = 0;
    // EXIF orientation; 0 when the file has none.
    std::int32_t orientation = 0;
    // After automatic orientation.
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    // 0 when there is no embedded profile or it is sRGB, else its major version.
    std::int32_t iccVersion = 0;
    QString filePath;
    // MD5 of the file's bytes: the image key of the kernel store.
    QByteArray fileDigest;
};

Q_DECLARE_METATYPE(MetaInformation)
