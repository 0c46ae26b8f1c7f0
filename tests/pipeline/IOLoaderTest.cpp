/*
 * Tests that write small picture files, alter or tag them, pass them to the loader and compare the
 * resulting samples, sizes, metadata, refusal messages and log text with known values. The fixture
 * gives each of its tests a fresh temporary directory and loader; the thumbnail fixture builds on
 * it and adds JPEGs tagged through exiftool. Some tests replace the search path for external tools
 * with a directory of stubs, or an empty one. Such a replacement has to come after the test's own
 * exiftool calls, because those need the real tool. The last two tests need no fixture and call
 * the preview decoder and the line splitter directly.
 */
#include <Magick++.h>
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include "ImageFileFixtures.h"
#include "core/UIStatus.h"
#include "pipeline/IOLoader.h"
#include "pipeline/MagickPixels.h"

using namespace imagefiles;

namespace {

class IOLoaderTest : public ::testing::Test {
protected:
    // Joins by hand, so a name starting with "-" or lacking a suffix stays exactly as the test
    // spells it.
    QString path(const QString& name) const { return dir.path() + "/" + name; }

    // The message of the UIStatus that load throws, or "no throw".
    std::string refusal(const QString& file)
    {
        // Status is the one type caught here: an exception of another type goes on to the test
        // framework and fails the test, so a refusal has to arrive as a Status.
        try {
            loader.load(file);
        } catch (const Status& status) {
            return status.message;
        }
        return "no throw";
    }

    // Declared before the loader, so it is destroyed after it; the directory and its files are
    // removed at that point.
    QTemporaryDir dir;
    IOLoader loader;
};

// Noise barely compresses, so half the file is well past the header.
void writeNoise(const QString& file, int width, int height)
{
    ensureMagickStarted();
    // The cast comes first so that the whole product is computed in size_t, not in int. A 160 x
    // 120 picture takes 57600 samples.
    std::vector<std::uint8_t> samples(static_cast<std::size_t>(width) * height * 3);
    std::uint32_t state = 12345;
    for (auto& sample : samples) {
        // Unsigned arithmetic wraps at 2^32, which is defined behaviour, and the fixed start value
        // makes each run write the same noise.
        state = state * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods and would compress well.
        sample = static_cast<std::uint8_t>(state >> 24);
    }
    Magick::Image image(width, height, "RGB", Magick::CharPixel, samples.data());
    image.depth(8);
    image.write(file.toStdString());
}

}  // namespace

TEST_F(IOLoaderTest, TurnsConvertsAndKeepsTheProfileOfA16BitTiff)
{
    const int width = 40, height = 30;
    const auto samples = pattern16(width, height);
    // The major number alone names the file and is expected back: 2.1 gives adobe2.tif and version
    // 2, 4.3 gives adobe4.tif and version 4.
    for (double version : {2.1, 4.3}) {
        const QByteArray adobe = adobeLikeProfile(version);
        const QString file = path(QString("adobe%1.tif").arg(int(version)));
        writeImage16(file, width, height, samples, adobe);
        // The "#" makes exiftool take 6 as the raw tag value, not as a description. Orientation 6
        // is shown by a quarter turn clockwise, so the stored 40 x 30 must come out as 30 x 40.
        ASSERT_TRUE(exiftool({"-Orientation#=6", "-overwrite_original", file}));

        const ProcessingImage unit = loader.load(file);
        const MetaInformation meta = unit.metaInformation();
        // An assertion that ends the test, since the comparison below reads the samples as 16-bit.
        ASSERT_EQ(unit.pixelType(), 1);
        EXPECT_EQ(unit.width(), 30u);
        EXPECT_EQ(unit.height(), 40u);
        EXPECT_EQ(meta.width, 30u);
        EXPECT_EQ(meta.height, 40u);
        EXPECT_EQ(meta.orientation, 6);
        EXPECT_EQ(meta.iccVersion, int(version));
        EXPECT_EQ(meta.redDepth, 16u);
        EXPECT_EQ(meta.profiles.value("ICC"), adobe) << "the embedded profile, byte for byte";
        EXPECT_EQ(meta.filePath, file);
        EXPECT_EQ(meta.fileDigest.size(), 16);

        const char* working = version < 3 ? "sRGB.icc" : "sRGBv4.icc";
        // The expected samples take the same two steps independently: conversion from the embedded
        // profile to the working one, then the turn. The width and height passed are those before
        // the turn, 40 and 30.
        const auto expected =
            turnedForOrientation6(convert16(samples, adobe, fileBytes(sharedProfilePath(working))), width, height);
        EXPECT_LE(maxDifference(expected, unit.data16(), expected.size()), tolerance16) << version;
    }
}

TEST_F(IOLoaderTest, LeavesAnSrgbFileUnconverted)
{
    const auto samples = pattern16(6, 4);
    const QByteArray srgb = fileBytes(sharedProfilePath("sRGB.icc"));
    writeImage16(path("srgb.tif"), 6, 4, samples, srgb);
    const ProcessingImage unit = loader.load(path("srgb.tif"));
    // A file already in sRGB reports version 0 although its profile is kept. With no conversion
    // there is no rounding, so the samples must match exactly, without the tolerance of the
    // converted case.
    EXPECT_EQ(unit.metaInformation().iccVersion, 0);
    EXPECT_EQ(unit.metaInformation().profiles.value("ICC"), srgb);
    EXPECT_EQ(maxDifference(samples, unit.data16(), samples.size()), 0);
}

TEST_F(IOLoaderTest, KeepsAnUnknownVersionUnconverted)
{
    const auto samples = pattern16(6, 4);
    QByteArray version3 = adobeLikeProfile(2.1);
    // Byte 8 of an ICC header holds the major version. Setting it to 3 leaves a profile that fits
    // neither the version 2 nor the version 4 case.
    version3[8] = 0x03;
    writeImage16(path("v3.tif"), 6, 4, samples, version3);
    const ProcessingImage unit = loader.load(path("v3.tif"));
    EXPECT_EQ(unit.metaInformation().iccVersion, 3);
    EXPECT_EQ(maxDifference(samples, unit.data16(), samples.size()), 0);
    // The unknown version is logged as an error, yet the load succeeds with the samples untouched.
    EXPECT_TRUE(logText().contains("ERROR: Unknown ICC Profile version"));
}

TEST_F(IOLoaderTest, RefusesWhatItCannotLoad)
{
    writeImage8(path("gray.jpg"), 8, 6, true);
    EXPECT_EQ(refusal(path("gray.jpg")),
              "Only 3-channel images are supported. Please set color mode to sRGB/ProPhotoRGB/AdobeRGB instead of "
              "grayscale. '" +
                  path("gray.jpg").toStdString() + "' will be skipped.");
    writeImage8(path("nosuffix"), 4, 4, false);
    // This file exists, so the refusal concerns its format; the next one was not written, so its
    // absence is what gets reported.
    EXPECT_EQ(refusal(path("nosuffix")), " image format is not supported.");
    EXPECT_EQ(refusal(path("missing.png")), "Image file " + path("missing.png").toStdString() + " doesn't exist.");
    QFile broken(path("broken.png"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    // The wording is left open here: it is enough that content which is no picture ends in a
    // Status.
    EXPECT_NE(refusal(path("broken.png")), "no throw");
}

TEST_F(IOLoaderTest, AFileCutInHalfIsRefusedByNameAndLeftAsItIs)
{
    // The library reads such files with only a warning and grey rows for
    // what is missing: that must not pass for the photograph.
    const struct {
        // The marker is where picture data begins: the start-of-scan marker in a JPEG, the first
        // data chunk in a PNG. Finding it in the shortened bytes proves that the cut fell after
        // the header, so the header alone cannot be the reason for the refusal.
        const char* name;
        const char* dataMarker;
    } cases[] = {{"cut.jpg", "\xFF\xDA"}, {"cut.png", "IDAT"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(c.name);
        writeNoise(file, 160, 120);
        QByteArray bytes = fileBytes(file);
        bytes.truncate(bytes.size() / 2);
        ASSERT_TRUE(bytes.contains(c.dataMarker)) << "cut inside the header";
        QFile cut(file);
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly | QIODevice::Truncate));
        cut.write(bytes);
        cut.close();

        const std::string message = refusal(file);
        // The message must name the file, since a user loading many files has to know which one is
        // damaged; the rest of the text is free.
        EXPECT_NE(message.find(file.toStdString()), std::string::npos) << message;
        EXPECT_EQ(fileBytes(file), bytes);
    }
}

TEST_F(IOLoaderTest, StrayBytesBetweenMarkersStillLoadTheWholePicture)
{
    // The decoder warns of such damage as it does of a cut file, but the
    // picture is all there: it is loaded, not refused.
    const QString file = path("stray.jpg");
    writeNoise(file, 160, 120);
    QByteArray bytes = fileBytes(file);
    const qsizetype scanStart = bytes.indexOf("\xFF\xDA");
    ASSERT_GT(scanStart, 0);
    // The length is given explicitly because a plain C string would end at the first zero byte and
    // insert nothing. Inserting at the scan marker puts the two bytes between segments, so no
    // picture data is lost.
    bytes.insert(scanStart, QByteArray("\x00\x00", 2));
    QFile stray(file);
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly | QIODevice::Truncate));
    stray.write(bytes);
    stray.close();

    const ProcessingImage unit = loader.load(file);
    EXPECT_EQ(unit.width(), 160u);
    EXPECT_EQ(unit.height(), 120u);
}

TEST_F(IOLoaderTest, TagsHideTheSerialNumberAndOrientation)
{
    // A leading "-" must reach exiftool as a file, not an option.
    const QString file = path("-serial.jpg");
    writeImage8(file, 8, 6, false);
    ASSERT_TRUE(exiftool({"-SerialNumber=12345678", "-Orientation#=3", "-Make=Velk", "-overwrite_original",
                          QDir(dir.path()).absoluteFilePath("-serial.jpg")}));
    const ProcessingImage unit = loader.load(file);
    const MetaInformation meta = unit.metaInformation();
    EXPECT_EQ(meta.tags.value("Camera"), "fcea920f7412b5da7be0cf42b8c93759");
    EXPECT_EQ(meta.tags.value("Software"), "164e61b9487ac66a5bcecd52964835d8");
    EXPECT_EQ(meta.tags.value("Make"), "Velk");
    EXPECT_EQ(meta.tags.value("Actual ImageWidth"), "8");
    // 8 x 6 is 48 pixels, or 0.000048 megapixels, which two decimals show as 0.00.
    EXPECT_EQ(meta.tags.value("Image Megapixel"), "0.00");
    EXPECT_FALSE(meta.tags.contains("Serial Number"));
    EXPECT_FALSE(meta.tags.contains("Orientation"));
    // The orientation is hidden from the displayed tags but still reaches its own field, where the
    // code that turns the picture can use it.
    EXPECT_EQ(meta.orientation, 3);
    EXPECT_EQ(meta.profiles.contains("EXIF"), true);
}

TEST_F(IOLoaderTest, SkipsToolLinesWithoutATab)
{
    // The doubled backslashes leave \n and \t for the shell's printf to expand. The stub prints
    // one line without a tab, one ordinary tag and one serial number, so skipping, keeping and
    // hiding are all covered by one output.
    writeScript(dir.path(), "exiftool", "printf 'no tab here\\nMake\\tStub\\nSerial Number\\t12345678\\n'");
    writeImage8(path("a.png"), 4, 4, false);
    PathGuard guard(dir.path());
    MetaInformation meta;
    meta.filePath = path("a.png");
    // The sizes are set before the call because the megapixels come from this record, not from the
    // file: 6000 x 4000 gives 24.00 although the picture is 4 x 4.
    meta.width = 6000;
    meta.height = 4000;
    IOLoader::readMetaInformation(meta);
    EXPECT_EQ(meta.tags.value("Make"), "Stub");
    EXPECT_FALSE(meta.tags.contains("no tab here"));
    EXPECT_EQ(meta.tags.value("Camera"), "fcea920f7412b5da7be0cf42b8c93759");
    EXPECT_EQ(meta.tags.value("Image Megapixel"), "24.00");
}

TEST_F(IOLoaderTest, LoadsWithoutExiftool)
{
    writeImage8(path("plain.png"), 5, 3, false);
    QTemporaryDir empty;
    // With an empty directory as the search path exiftool cannot be found. The load must still
    // give the picture, with no tags, orientation 0 and a log line.
    PathGuard guard(empty.path());
    const ProcessingImage unit = loader.load(path("plain.png"));
    EXPECT_EQ(unit.width(), 5u);
    EXPECT_TRUE(unit.metaInformation().tags.isEmpty());
    EXPECT_EQ(unit.metaInformation().orientation, 0);
    EXPECT_TRUE(logText().contains("ExifTool not installed, metadata will be not updated!"));
}

namespace {

// A 4 x 4 picture of one colour, written by the image library at the depth
// and in the colour space given.
void writeFlat(const QString& file, int depth, Magick::ColorspaceType space = Magick::sRGBColorspace,
               const QByteArray& profile = QByteArray())
{
    ensureMagickStarted();
    // The colour takes components from 0 to 1, hence the division; the tests expect 200, 60 and 40
    // back on the 8-bit scale.
    Magick::Image image(Magick::Geometry(4, 4), Magick::ColorRGB(200 / 255.0, 60 / 255.0, 40 / 255.0));
    image.depth(depth);
    if (space != Magick::sRGBColorspace) image.colorSpace(space);
    // Attached to the converted inks as they are.
    if (!profile.isEmpty()) image.profile("ICC", Magick::Blob(profile.constData(), profile.size()));
    image.write(file.toStdString());
}

// The PNG's header rewritten to claim width x height (CRC of IHDR mended).
QByteArray pngClaiming(const QByteArray& png, quint32 width, quint32 height)
{
    QByteArray bytes = png;
    auto put = [&](int offset, quint32 value) {
        // PNG numbers are big-endian, so the highest byte goes first: 100000 is 0x000186A0 and is
        // written as 00 01 86 A0.
        for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>(value >> (24 - 8 * i));
    };
    // After the 8-byte signature come a 4-byte length and the 4-byte chunk type at 12, so the
    // width lies at 16 and the height at 20. Both must be in place before the checksum is
    // computed.
    put(16, width);
    put(20, height);
    quint32 crc = 0xFFFFFFFFu;
    // The checksum covers the chunk type and its 13 data bytes, that is bytes 12 to 28, and is
    // stored right after them at 29. Without a matching one a reader could reject the header as
    // corrupt before looking at the size.
    for (int i = 12; i < 29; ++i) {
        // The cast to an unsigned byte keeps values from 0x80 up from being sign-extended into the
        // upper bits.
        crc ^= static_cast<quint8>(bytes[i]);
        // The subtraction gives a mask of all ones when the low bit is set and zero otherwise, so
        // the polynomial is applied without a branch.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    put(29, ~crc);
    return bytes;
}

}  // namespace

TEST_F(IOLoaderTest, ACmykJpegLoadsInSrgb)
{
    writeFlat(path("cmyk.jpg"), 8, Magick::CMYKColorspace);
    const ProcessingImage unit = loader.load(path("cmyk.jpg"));
    ASSERT_EQ(unit.pixelType(), 0);
    // Type and size are asserted before the raw pointer is read, so a wrong result ends the test
    // instead of reading past the samples.
    ASSERT_EQ(unit.size(), QSize(4, 4));
    const std::uint8_t* rgb = unit.data8();
    EXPECT_NEAR(rgb[0], 200, 3);
    EXPECT_NEAR(rgb[1], 60, 3);
    EXPECT_NEAR(rgb[2], 40, 3);

    // With a profile the inks are read through it: 255 (x / 255)^0.8 of the colour.
    const QByteArray profile = cmykProfile();
    ASSERT_FALSE(profile.isEmpty());
    writeFlat(path("profiled.jpg"), 8, Magick::CMYKColorspace, profile);
    const ProcessingImage profiled = loader.load(path("profiled.jpg"));
    ASSERT_EQ(profiled.pixelType(), 0);
    EXPECT_EQ(profiled.metaInformation().profiles.value("ICC"), profile);
    // Red, for example, is 200 / 255 = 0.784, to the power 0.8 about 0.823, times 255 about 209.9.
    // Each value lies well over the margin of 4 from 200, 60 and 40, so a load that ignored the
    // profile would fail.
    const double expected[3] = {209.9, 80.1, 57.9};
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(profiled.data8()[c], expected[c], 4) << c;
}

TEST_F(IOLoaderTest, OddDepthsWidenToTheNextSampleSize)
{
    // depth, pixel type, the red sample's full scale and the depth's step on it
    const struct {
        // The step is the full scale divided by the highest value of the depth: 255 / 15 = 17 at 4
        // bits, 65535 / 4095 or about 16 at 12 bits. At 4 bits, 200 becomes level 12 of 15 and
        // widens to 204, within one step. A 1-bit sample can only be 0 or full scale, so its step
        // is the whole range.
        int depth, pixelType;
        double fullScale, step;
    } table[] = {{1, 0, 255, 255}, {4, 0, 255, 17}, {12, 1, 65535, 16}};
    for (const auto& row : table) {
        const QString file = path(QString("depth%1.tif").arg(row.depth));
        writeFlat(file, row.depth);
        const ProcessingImage unit = loader.load(file);
        ASSERT_EQ(unit.size(), QSize(4, 4)) << row.depth;
        ASSERT_EQ(unit.pixelType(), row.pixelType) << row.depth;
        // The buffer follows the pixel type asserted just above: type 0 is read as 8-bit samples,
        // type 1 as 16-bit.
        const double red = row.pixelType == 0 ? unit.data8()[0] : unit.data16()[0];
        EXPECT_NEAR(red, 200 / 255.0 * row.fullScale, row.step) << row.depth;
    }
}

TEST_F(IOLoaderTest, ALoadWithoutAPictureIsAnError)
{
    writeFlat(path("depth24.tif"), 24);
    EXPECT_EQ(refusal(path("depth24.tif")), "Unsupported image depth");

    // The library only warns about a header beyond its limits, and reads nothing.
    writeImage8(path("small.png"), 4, 4, false);
    QFile huge(path("huge.png"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // The data behind the header is still that of a 4 x 4 picture, so the refusal rests on the
    // claimed size.
    huge.write(pngClaiming(fileBytes(path("small.png")), 100000, 100000));
    huge.close();
    EXPECT_EQ(refusal(path("huge.png")), "Image is too large");
}

TEST_F(IOLoaderTest, RawInputIsRefusedWithoutTouchingAnyFile)
{
    const std::string rawText =
        "RAW files cannot be exported directly from external applications to velkaro+. To edit RAW files with "
        "velkaro+, please use the Standalone version. To export from an external software, convert the file to TIF, "
        "PNG or JPG (ideal: 16-bit TIF).";
    // Whatever the letter case, on the loader's RAW list only; a missing or
    // unsupported file is the other checks' business.
    const struct {
        // The last suffix decides: nef.tif and j.nef.tif pass although "nef" occurs in them, and a
        // name without a suffix passes too. The missing file passes because existence is not
        // judged here.
        const char* name;
        bool refused;
    } cases[] = {{"a.NEF", true},    {"b.nef", true},      {"c.Cr2", true},       {"d.dng", true},  {"e.tif", false},
                 {"f.JPG", false},   {"g.png", false},     {"h.bmp", false},      {"i.xyz", false}, {"noext", false},
                 {"nef.tif", false}, {"j.nef.tif", false}, {"missing.png", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(c.name);
        const bool exists = !QString(c.name).startsWith("missing");
        // Only the name is judged: the content is a marker.
        const QByteArray before = QByteArray("content of ") + c.name;
        if (exists) {
            // The file object closes at the end of this block, so the content is on disk before
            // the loader is called and the bytes are compared.
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(before);
        }
        std::string message = "no throw";
        std::string title;
        try {
            loader.rejectRawInput(file);
        } catch (const Status& status) {
            message = status.message;
            title = status.title;
        }
        EXPECT_EQ(message, c.refused ? rawText : "no throw");
        EXPECT_EQ(title, c.refused ? "Error" : "");
        EXPECT_EQ(QFileInfo::exists(file), exists);
        // For the missing file both sides are empty; together with the check above this shows that
        // the call neither changes nor creates a file.
        EXPECT_EQ(exists ? fileBytes(file) : QByteArray(), exists ? before : QByteArray());
    }
}

namespace {

class ThumbnailTest : public IOLoaderTest {
protected:
    // A 40 x 30 JPEG with a 16 x 12 EXIF thumbnail and the orientation tag.
    QString taggedJpeg(const QString& name, int orientation)
    {
        // exiftool writes by the suffix, so a RAW-named JPEG is tagged first.
        const QString file = path(name + ".jpg");
        // The picture and its thumbnail differ in size, so a returned size tells which of the two
        // it came from.
        writeImage8(file, 40, 30, false);
        QImage(16, 12, QImage::Format_RGB888).save(path("thumb.jpg"));
        // The "<=" makes exiftool read the tag's value from the named file. EXPECT is used because
        // ASSERT returns without a value and so cannot stand in a function that returns a string.
        EXPECT_TRUE(exiftool({"-ThumbnailImage<=" + path("thumb.jpg"), QString("-Orientation#=%1").arg(orientation),
                              "-overwrite_original", file}));
        // The rename does not overwrite an existing file, so each call within a test needs a new
        // name.
        EXPECT_TRUE(QFile::rename(file, path(name)));
        return path(name);
    }
};

}  // namespace

TEST_F(ThumbnailTest, MirroredOrientationsGiveNothing)
{
    for (int orientation : {2, 4, 5, 7}) {
        const QString file = taggedJpeg(QString("m%1.jpg").arg(orientation), orientation);
        QSize size;
        QString description;
        EXPECT_TRUE(loader.loadThumbnail(file, &size, &description).isNull()) << orientation;
    }
    QSize size;
    // The unturned file is the control: it shows that files made this way do yield a thumbnail.
    // The image has the thumbnail's size, while the size argument receives that of the full
    // picture. A null description is accepted.
    QImage upright = loader.loadThumbnail(taggedJpeg("u.jpg", 1), &size, nullptr);
    EXPECT_EQ(upright.size(), QSize(16, 12));
    EXPECT_EQ(size, QSize(40, 30));
}

TEST_F(ThumbnailTest, QuarterTurnSwapsTheSize)
{
    QSize size;
    QImage turned = loader.loadThumbnail(taggedJpeg("t.jpg", 6), &size, nullptr);
    // Both results must be turned together: the 16 x 12 thumbnail becomes 12 x 16 and the reported
    // 40 x 30 becomes 30 x 40.
    EXPECT_EQ(turned.size(), QSize(12, 16));
    EXPECT_EQ(size, QSize(30, 40));
}

TEST_F(ThumbnailTest, DescriptionSummarisesTheShootingData)
{
    const QString file = taggedJpeg("d.jpg", 1);
    ASSERT_TRUE(exiftool({"-ExposureTime=0.004", "-FNumber=5.6", "-ISO=100", "-overwrite_original", file}));
    QSize size;
    QString description;
    loader.loadThumbnail(file, &size, &description);
    // The exposure is shown as a fraction: 0.004 s is 1/250.
    EXPECT_EQ(description, "1/250  |  f5.6  |  ISO 100");
}

TEST_F(ThumbnailTest, RawPreviewsComeFromDcraw)
{
    const QString raw = taggedJpeg("x.NEF", 1);
    QSize size;
    // Real dcraw finds no preview in a JPEG: the EXIF thumbnail stands in.
    EXPECT_EQ(loader.loadThumbnail(raw, &size, nullptr).size(), QSize(16, 12));

    QTemporaryDir stubs;
    // Each preview has a size of its own, different from the 16 x 12 EXIF thumbnail, so the result
    // shows which source was used.
    QImage(24, 20, QImage::Format_RGB888).save(stubs.path() + "/preview.jpg");
    QImage(22, 18, QImage::Format_RGB888).save(stubs.path() + "/preview.ppm");
    for (const char* preview : {"preview.jpg", "preview.ppm"}) {
        // The stub answers only when its first two arguments are "-e -c"; otherwise it prints
        // nothing and fails. The system directory stays on the search path because the script
        // needs cat.
        writeScript(stubs.path(), "dcraw",
                    QString("[ \"$1 $2\" = \"-e -c\" ] && exec cat '%1/%2'").arg(stubs.path(), preview));
        PathGuard guard(stubs.path() + ":/usr/bin");
        const QImage image = loader.loadThumbnail(raw, &size, nullptr);
        EXPECT_EQ(image.size(), QString(preview).endsWith("jpg") ? QSize(24, 20) : QSize(22, 18)) << preview;
    }
}

TEST_F(ThumbnailTest, WithoutDcrawTheExifThumbnailIsUsed)
{
    const QString file = taggedJpeg("j.jpg", 1);
    QTemporaryDir tools;
    // A directory holding just a link to exiftool makes that tool available while dcraw stays out
    // of reach.
    ASSERT_TRUE(QFile::link("/usr/bin/exiftool", tools.path() + "/exiftool"));
    PathGuard guard(tools.path());
    QSize size;
    EXPECT_EQ(loader.loadThumbnail(file, &size, nullptr).size(), QSize(16, 12));
    EXPECT_TRUE(logText().contains("DCRAW not installed, cannot read thumbnail!"));
}

TEST_F(ThumbnailTest, MissingFileOrToolsGiveANullThumbnail)
{
    // A size no picture can have, so the check below shows that a missing file leaves the caller's
    // value untouched.
    QSize size(-1, -1);
    EXPECT_TRUE(loader.loadThumbnail(path("gone.jpg"), &size, nullptr).isNull());
    EXPECT_EQ(size, QSize(-1, -1));
    const QString file = taggedJpeg("k.jpg", 1);
    QTemporaryDir empty;
    PathGuard guard(empty.path());
    EXPECT_TRUE(loader.loadThumbnail(file, &size, nullptr).isNull());
    EXPECT_TRUE(logText().contains("ExifTool not installed, cannot read thumbnail!"));
}

TEST_F(ThumbnailTest, ALargePreviewIsDecodedAtThumbnailSize)
{
    QTemporaryDir stubs;
    QImage(3000, 2000, QImage::Format_RGB888).save(stubs.path() + "/preview.jpg");
    // The picture is far larger than a thumbnail: 3000 x 2000 with the shorter side brought to 200
    // is a reduction by 10, giving 300 x 200. With orientation 6 the same preview comes out as 200
    // x 300.
    writeScript(stubs.path(), "dcraw", QString("exec cat '%1/preview.jpg'").arg(stubs.path()));
    const QString raw = taggedJpeg("big.NEF", 1);
    PathGuard guard(stubs.path() + ":/usr/bin");
    QSize size;
    // The shorter side at the batch view's 200, the shape kept.
    EXPECT_EQ(loader.loadThumbnail(raw, &size, nullptr).size(), QSize(300, 200));
    QSize turned;
    QByteArray bytes = fileBytes(stubs.path() + "/preview.jpg");
    EXPECT_EQ(decodeRawPreview(bytes, turned, 6).size(), QSize(200, 300));
}

TEST(DecodePreview, ProgressiveOrUnsizedPreviewsStayWithinTheBudget)
{
    // A 16 x 16 progressive JPEG decodes; its header claiming 9000 x 9000
    // would make the decoder hold every coefficient of that size.
    ensureMagickStarted();
    Magick::Image image(Magick::Geometry(16, 16), Magick::ColorRGB(0.5, 0.2, 0.1));
    // The format must be set by name, since writing to memory offers no file suffix to choose it
    // from.
    image.magick("JPEG");
    image.interlaceType(Magick::PlaneInterlace);
    Magick::Blob blob;
    image.write(&blob);
    QByteArray progressive(static_cast<const char*>(blob.data()), static_cast<int>(blob.length()));
    QSize size;
    EXPECT_EQ(decodeRawPreview(progressive, size, 1).size(), QSize(16, 16));
    // FF C2 is the frame header marker of a progressive JPEG. Finding it also proves that the
    // interlace setting above took effect.
    const int frame = progressive.indexOf("\xFF\xC2");
    ASSERT_GT(frame, 0);
    // After the marker come two length bytes and one precision byte, so the height starts at 5 and
    // the width at 7, each with its high byte first. 9000 is 0x2328 and is written as 23 28.
    for (int at : {frame + 5, frame + 7}) {
        progressive[at] = static_cast<char>(9000 >> 8);
        progressive[at + 1] = static_cast<char>(9000 & 0xFF);
    }
    // The log may already hold text from earlier calls, so only what is added after this point is
    // searched.
    const int logged = logText().size();
    EXPECT_TRUE(decodeRawPreview(progressive, size, 1).isNull());
    EXPECT_TRUE(logText().mid(logged).contains("Preview of 9000 x 9000 pixels is too large, no thumbnail"));

    // Bytes whose size no reader can tell are no preview.
    EXPECT_TRUE(decodeRawPreview("not a picture", size, 1).isNull());
}

TEST(ToolOutputLines, BreakAtEachKindOfLineEnd)
{
    // A pair \r\n counts as one break, while \r or \n alone is a break of its own: "a\r\r\nb\r"
    // splits after the first \r and after the pair, which leaves an empty line between. Text after
    // the last break is not yet a line, so "a\n\nb" drops the b, and empty output gives no lines
    // at all.
    const std::pair<const char*, QStringList> table[] = {
        {"a\nb\n", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\n\r\nb\n", {"a", "", "b"}},
        {"a\r\r\nb\r", {"a", "", "b"}},
        {"a\n\nb", {"a", ""}},
        {"", {}},
        {"\r\n", {""}},
    };
    for (const auto& [output, lines] : table) EXPECT_EQ(toolOutputLines(output), lines) << output;
}
