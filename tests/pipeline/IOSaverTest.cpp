#include <Magick++.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

#include "ImageFileFixtures.h"
#include "core/UIStatus.h"
#include "pipeline/IOLoader.h"
#include "pipeline/IOSaver.h"
#include "pipeline/MagickPixels.h"

using namespace imagefiles;

namespace {

class IOSaverTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.path() + "/" + name; }

    QTemporaryDir dir;
    IOLoader loader;
    IOSaver saver;
};

}  // namespace

TEST(IOSaverFormat, BySuffixWithoutRegardToCase)
{
    const std::pair<const char*, const char*> table[] = {{"a.jpe", "JPEG"}, {"a.JPG", "JPEG"},  {"a.Jpeg", "JPEG"},
                                                         {"a.tif", "TIFF"}, {"a.TIFF", "TIFF"}, {"a.BMP", "BMP3"},
                                                         {"a.png", "PNG"},  {"a.xyz", "XYZ"},   {"noSuffix", ""}};
    for (const auto& [file, format] : table) EXPECT_EQ(IOSaver::magickFormat(file), format) << file;
}

TEST_F(IOSaverTest, RoundTripKeepsOrientationProfileAndPixels)
{
    const int width = 40, height = 30;
    const QByteArray adobe = adobeLikeProfile(2.1);
    const QString source = path("source.tif");
    writeImage16(source, width, height, pattern16(width, height), adobe);
    ASSERT_TRUE(exiftool({"-Orientation#=6", "-overwrite_original", source}));

    const ProcessingImage first = loader.load(source);
    const QString target = path("result.tif");
    EXPECT_FALSE(saver.save(first, target));
    EXPECT_TRUE(logText().contains("Image saved: " + target));
    EXPECT_EQ(exiftoolValue(target, "Orientation"), "6");

    const ProcessingImage second = loader.load(target);
    const MetaInformation meta = second.metaInformation();
    EXPECT_EQ(meta.orientation, 6);
    EXPECT_EQ(meta.profiles.value("ICC"), adobe);
    EXPECT_EQ(meta.redDepth, 16u);
    ASSERT_EQ(second.pixelType(), 1);
    ASSERT_EQ(second.size(), QSize(30, 40));
    const std::vector<std::uint16_t> firstPixels(first.data16(), first.data16() + 30 * 40 * 3);
    EXPECT_LE(maxDifference(firstPixels, second.data16(), firstPixels.size()), tolerance16);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Hidden | QDir::Files).filter(".velk_").isEmpty());
}

TEST_F(IOSaverTest, JpegAtQuality95AndBitmapAsVersion3)
{
    writeImage8(path("source.png"), 8, 6, false);
    const ProcessingImage unit = loader.load(path("source.png"));
    saver.save(unit, path("out.JPE"));
    saver.save(unit, path("out.bmp"));
    ensureMagickStarted();
    Magick::Image jpeg(path("out.JPE").toStdString());
    EXPECT_EQ(jpeg.magick(), "JPEG");
    EXPECT_EQ(jpeg.quality(), 95u);
    EXPECT_EQ(jpeg.depth(), 8u);
    Magick::Image bitmap(path("out.bmp").toStdString());
    EXPECT_EQ(bitmap.magick(), "BMP3");
}

TEST_F(IOSaverTest, ReplacesAnOlderResultOnlyWhenTheWriteSucceeds)
{
    writeImage8(path("source.png"), 8, 6, false);
    const ProcessingImage unit = loader.load(path("source.png"));
    QTemporaryDir stubs;
    writeScript(stubs.path(), "exiftool", QString("echo \"$@\" >> '%1/calls'").arg(stubs.path()));

    const QString failing = path("older.XYZ");
    QFile older(failing);
    ASSERT_TRUE(older.open(QIODevice::WriteOnly));
    older.write("older result");
    older.close();
    const int logBefore = logText().size();
    {
        PathGuard guard(stubs.path());
        EXPECT_THROW(saver.save(unit, failing), UIStatus);
    }
    EXPECT_EQ(fileBytes(failing), "older result");
    EXPECT_FALSE(logText().mid(logBefore).contains("Image saved: "));
    EXPECT_FALSE(QFile::exists(stubs.path() + "/calls")) << "exiftool ran after a failed write";
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Hidden | QDir::Files).size(), 2);

    const QString replaced = path("older.png");
    QFile::copy(failing, replaced);
    {
        PathGuard guard(stubs.path());
        EXPECT_FALSE(saver.save(unit, replaced));
    }
    EXPECT_TRUE(fileBytes(replaced).startsWith("\x89PNG"));
    // The tags go into the new file before it takes the target's name.
    const QString calls = QString::fromUtf8(fileBytes(stubs.path() + "/calls"));
    EXPECT_TRUE(calls.startsWith("-tagsFromFile " + path("source.png") + " -overwrite_original " + dir.path() + "/."))
        << calls.toStdString();
}

TEST_F(IOSaverTest, WithoutExiftoolNoTagsAreCopied)
{
    const QString source = path("tagged.jpg");
    writeImage8(source, 8, 6, false);
    ASSERT_TRUE(exiftool({"-Comment=Velk", "-overwrite_original", source}));
    const ProcessingImage unit = loader.load(source);
    const QString target = path("copy[1]%d.png");
    {
        QTemporaryDir empty;
        PathGuard guard(empty.path());
        saver.save(unit, target);
    }
    EXPECT_TRUE(QFile::exists(target));
    EXPECT_EQ(loader.load(target).size(), QSize(8, 6));
    EXPECT_EQ(exiftoolValue(target, "Comment"), "");
    saver.save(unit, path("copy2.png"));
    EXPECT_EQ(exiftoolValue(path("copy2.png"), "Comment"), "Velk");
}

TEST_F(IOSaverTest, ThirtyTwoBitSamplesKeepSixteenBitPrecision)
{
    const int width = 5, height = 3;
    std::vector<std::uint32_t> samples(width * height * 3);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::uint32_t>(i * 0x0ABCDEF1u);
    MetaInformation meta;
    meta.redDepth = meta.greenDepth = meta.blueDepth = 32;
    const IntImage<std::uint32_t> pixels(samples.data(), GeneralSize<std::size_t>(width, height), 3, 32);
    saver.save(ProcessingImage::fromWideImage(pixels, meta), path("wide.tif"));

    const ProcessingImage back = loader.load(path("wide.tif"));
    ASSERT_EQ(back.pixelType(), 2);
    ASSERT_EQ(back.size(), QSize(width, height));
    for (std::size_t i = 0; i < samples.size(); ++i)
        EXPECT_LE(std::llabs(static_cast<long long>(back.data32()[i]) - samples[i]), 65537) << i;
}
