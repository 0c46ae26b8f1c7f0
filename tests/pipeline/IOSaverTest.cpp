/*
 * Saves pictures through IOSaver into temporary folders, then reads them back through IOLoader,
 * Magick++, exiftool or as raw bytes to compare pixels, tags, format and leftover files. One
 * fixture gives a test its own folder, loader and saver; another mounts a tiny tmpfs to make the
 * disk run full. Several tests narrow PATH so that the saver finds a stub exiftool or none, while
 * the helpers call exiftool by its absolute path and are not affected. A umask defined here counts
 * calls program-wide, so the test that uses the counter must reset it just before its saves.
 */
#include <Magick++.h>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

#include "ImageFileFixtures.h"
#include "core/UIStatus.h"
#include "pipeline/IOLoader.h"
#include "pipeline/IOSaver.h"
#include "pipeline/MagickPixels.h"

using namespace imagefiles;

// Counts the program's umask calls: a save must never set the umask, which
// every thread's new files share.
namespace {
// Atomic because umask may be called from several threads at once.
std::atomic<int> umaskCalls{0};
}  // namespace

// With C linkage and the library's signature, this definition in the program is found before the C
// library's. It must pass the call on, or the mask of the process would not change.
extern "C" mode_t umask(mode_t mask) noexcept
{
    ++umaskCalls;
    // RTLD_NEXT finds the next umask in search order, the C library's; a plain call would land
    // here again without end. The static keeps the lookup to one.
    static const auto real = reinterpret_cast<mode_t (*)(mode_t)>(dlsym(RTLD_NEXT, "umask"));
    return real(mask);
}

namespace {

// w x h RGB 8-bit samples of noise, which no encoder shrinks much.
ProcessingImage noiseUnit(int width, int height)
{
    // The fixed seed gives the same noise in each run, so the encoded sizes do not vary between
    // runs.
    std::mt19937 random(7);
    IntImage<std::uint8_t> pixels(GeneralSize<std::size_t>(width, height), 3, 8, false);
    for (std::uint64_t i = 0; i < pixels.elementCount; ++i) pixels.data()[i] = static_cast<std::uint8_t>(random());
    MetaInformation meta;
    meta.redDepth = meta.greenDepth = meta.blueDepth = 8;
    return ProcessingImage::fromImage8(pixels, meta);
}

// Members are destroyed in reverse order, so the saver and loader go before the folder is deleted
// from disk.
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
    // An unlisted suffix is expected back in upper case (xyz gives XYZ), and a name without a
    // suffix gives an empty format.
    const std::pair<const char*, const char*> table[] = {{"a.jpe", "JPEG"}, {"a.JPG", "JPEG"},  {"a.Jpeg", "JPEG"},
                                                         {"a.tif", "TIFF"}, {"a.TIFF", "TIFF"}, {"a.BMP", "BMP3"},
                                                         {"a.png", "PNG"},  {"a.xyz", "XYZ"},   {"noSuffix", ""}};
    for (const auto& [file, format] : table) EXPECT_EQ(IOSaver::magickFormat(file), format) << file;
}

// The stored 40 x 30 picture has orientation 6 and loads upright as 30 x 40. The result carries
// tag 6 again and must also load as 30 x 40: upright pixels saved with that tag would be turned a
// second time.
TEST_F(IOSaverTest, RoundTripKeepsOrientationProfileAndPixels)
{
    const int width = 40, height = 30;
    const QByteArray adobe = adobeLikeProfile(2.1);
    const QString source = path("source.tif");
    writeImage16(source, width, height, pattern16(width, height), adobe);
    // The # makes exiftool take 6 as the raw tag value instead of a description to look up.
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
    // Asserted, not just expected, because the 16-bit samples are read through a bare pointer
    // below.
    ASSERT_EQ(second.pixelType(), 1);
    ASSERT_EQ(second.size(), QSize(30, 40));
    const std::vector<std::uint16_t> firstPixels(first.data16(), first.data16() + 30 * 40 * 3);
    EXPECT_LE(maxDifference(firstPixels, second.data16(), firstPixels.size()), tolerance16);
    // Names with a leading dot are listed only with QDir::Hidden; without it a leftover temporary
    // file would go unnoticed.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Hidden | QDir::Files).filter(".velk_").isEmpty());
}

TEST_F(IOSaverTest, JpegAtQuality95AndBitmapAsVersion3)
{
    writeImage8(path("source.png"), 8, 6, false);
    const ProcessingImage unit = loader.load(path("source.png"));
    saver.save(unit, path("out.JPE"));
    saver.save(unit, path("out.bmp"));
    // Magick++ is used directly from here on, so it has to be initialised in the test itself.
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
    // The stub appends its arguments to a file, so the absence of that file shows that exiftool
    // was not run.
    writeScript(stubs.path(), "exiftool", QString("echo \"$@\" >> '%1/calls'").arg(stubs.path()));

    // This suffix leads to the format name XYZ, for which the write is expected to throw.
    const QString failing = path("older.XYZ");
    QFile older(failing);
    ASSERT_TRUE(older.open(QIODevice::WriteOnly));
    older.write("older result");
    older.close();
    // The log may already hold lines of earlier saves; only the text past this position belongs to
    // the failing one.
    const int logBefore = logText().size();
    {
        // PATH now holds the stub alone. That is enough for it, as echo is built into the shell
        // and /bin/sh is named in full.
        PathGuard guard(stubs.path());
        EXPECT_THROW(saver.save(unit, failing), UIStatus);
    }
    EXPECT_EQ(fileBytes(failing), "older result");
    EXPECT_FALSE(logText().mid(logBefore).contains("Image saved: "));
    EXPECT_FALSE(QFile::exists(stubs.path() + "/calls")) << "exiftool ran after a failed write";
    // The two files are source.png and older.XYZ; a temporary file left by the failed write would
    // be a third.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Hidden | QDir::Files).size(), 2);

    const QString replaced = path("older.png");
    // The old text gets a .png name, so finding the PNG signature there later can only mean that
    // the file was replaced.
    QFile::copy(failing, replaced);
    {
        PathGuard guard(stubs.path());
        EXPECT_FALSE(saver.save(unit, replaced));
    }
    EXPECT_TRUE(fileBytes(replaced).startsWith("\x89PNG"));
    // The tags go into the new file before it takes the target's name.
    const QString calls = QString::fromUtf8(fileBytes(stubs.path() + "/calls"));
    // The expected text ends in "/.", so the path given to exiftool must go on with a dot name
    // inside the target's folder and cannot be the target.
    EXPECT_TRUE(calls.startsWith("-tagsFromFile " + path("source.png") + " -overwrite_original " + dir.path() + "/."))
        << calls.toStdString();
}

TEST_F(IOSaverTest, WithoutExiftoolNoTagsAreCopied)
{
    const QString source = path("tagged.jpg");
    writeImage8(source, 8, 6, false);
    ASSERT_TRUE(exiftool({"-Comment=Velk", "-overwrite_original", source}));
    const ProcessingImage unit = loader.load(source);
    // Magick reads [1] as a frame selection and %d as a frame number; the file must still appear
    // under this literal name.
    const QString target = path("copy[1]%d.png");
    {
        QTemporaryDir empty;
        PathGuard guard(empty.path());
        saver.save(unit, target);
    }
    EXPECT_TRUE(QFile::exists(target));
    EXPECT_EQ(loader.load(target).size(), QSize(8, 6));
    EXPECT_EQ(exiftoolValue(target, "Comment"), "");
    // The same picture saved with the normal PATH gets the comment, so its absence above comes
    // from the missing tool and not from the source.
    saver.save(unit, path("copy2.png"));
    EXPECT_EQ(exiftoolValue(path("copy2.png"), "Comment"), "Velk");
}

TEST_F(IOSaverTest, ThirtyTwoBitSamplesKeepSixteenBitPrecision)
{
    const int width = 5, height = 3;
    std::vector<std::uint32_t> samples(width * height * 3);
    // The product is cut to its low 32 bits, which spreads the samples over the whole range: i =
    // 23 gives 4143450023, while i = 24 wraps round to 28632728.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::uint32_t>(i * 0x0ABCDEF1u);
    MetaInformation meta;
    meta.redDepth = meta.greenDepth = meta.blueDepth = 32;
    const IntImage<std::uint32_t> pixels(samples.data(), GeneralSize<std::size_t>(width, height), 3, 32);
    saver.save(ProcessingImage::fromWideImage(pixels, meta), path("wide.tif"));

    const ProcessingImage back = loader.load(path("wide.tif"));
    ASSERT_EQ(back.pixelType(), 2);
    ASSERT_EQ(back.size(), QSize(width, height));
    // One 16-bit step is 4294967295 / 65535 = 65537 in 32 bits, so the error may be one step at
    // most. The subtraction is done in long long because an unsigned one would wrap below zero.
    for (std::size_t i = 0; i < samples.size(); ++i)
        EXPECT_LE(std::llabs(static_cast<long long>(back.data32()[i]) - samples[i]), 65537) << i;
}

namespace {

// A file system of 300 KiB that the test mounts (it needs the right to mount)
// and unmounts.
class FullDiskTest : public ::testing::Test {
protected:
    // Mounting needs privileges, so a refusal skips the test instead of failing it.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        if (::mount("tmpfs", QFile::encodeName(dir.path()).constData(), "tmpfs", 0, "size=300k") != 0)
            GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno) << "); run as root";
        // TearDown also runs after a skip, and this flag keeps it from unmounting what was not
        // mounted.
        mounted = true;
    }
    void TearDown() override
    {
        // This must come before the QTemporaryDir is destroyed, since a mount point cannot be
        // removed. MNT_DETACH lets the unmount succeed even if a file there is still open.
        if (mounted) ::umount2(QFile::encodeName(dir.path()).constData(), MNT_DETACH);
    }

    QTemporaryDir dir;
    bool mounted = false;
    IOLoader loader;
    IOSaver saver;
};

}  // namespace

// The raw noise is 400 * 400 * 3 = 480000 bytes against 307200 bytes of space, while the 40 x 30
// original fits easily.
TEST_F(FullDiskTest, ASaveThatRunsOutOfSpaceKeepsTheOriginal)
{
    // Each encoding of 400 x 400 noise is larger than the whole file system.
    const ProcessingImage unit = noiseUnit(400, 400);
    for (const char* name : {"photo.png", "photo.tif", "photo.jpg"}) {
        const QString target = dir.path() + "/" + name;
        writeImage8(target, 40, 30, false);
        const QByteArray original = fileBytes(target);
        ASSERT_FALSE(original.isEmpty());
        EXPECT_THROW(saver.save(unit, target), UIStatus) << name;
        EXPECT_EQ(fileBytes(target), original) << name;
        // The listing covers folders and hidden entries too, so neither a partial file nor a
        // temporary folder may remain.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList({name}))
            << name;
        // Frees the space, so each format starts with an empty file system.
        QFile::remove(target);
    }
    EXPECT_TRUE(logText().contains("No space left on device"));
}

TEST_F(IOSaverTest, PercentSignsInTheFolderNameAreNoPattern)
{
    // "%o" would be the frame number in octal: the sibling "500ff".
    ASSERT_TRUE(QDir(dir.path()).mkpath("50%off"));
    // The sibling has to exist, or a file written under the expanded name could not land there and
    // be noticed.
    ASSERT_TRUE(QDir(dir.path()).mkpath("500ff"));
    const QString target = path("50%off/photo.png");
    writeImage8(path("source.png"), 8, 6, false);
    QFile older(target);
    ASSERT_TRUE(older.open(QIODevice::WriteOnly));
    older.write("older result");
    older.close();
    saver.save(loader.load(path("source.png")), target);
    EXPECT_EQ(loader.load(target).size(), QSize(8, 6));
    EXPECT_TRUE(QDir(path("500ff")).isEmpty());
    EXPECT_EQ(QDir(path("50%off")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"photo.png"}));
}

TEST_F(IOSaverTest, TagsAreCopiedInAPrivateFolderThatGoesAfterwards)
{
    writeImage8(path("source.png"), 8, 6, false);
    const ProcessingImage unit = loader.load(path("source.png"));
    // The stub takes its fourth argument as the file, after -tagsFromFile, the source and
    // -overwrite_original.
    QTemporaryDir stubs;
    // The file exiftool rewrites: its folder, that folder's mode and owner.
    writeScript(stubs.path(), "exiftool",
                QString("f=\"$4\"; d=$(dirname \"$f\"); echo \"$d\" >> '%1/calls'; "
                        "stat -c '%a %u' \"$d\" >> '%1/calls'; [ -L \"$f\" ] && echo link >> '%1/calls'; true")
                    .arg(stubs.path()));
    {
        // The stub needs dirname and stat from the system folders; its own folder comes first so
        // that it wins over an installed exiftool.
        PathGuard guard(stubs.path() + ":/usr/bin:/bin");
        saver.save(unit, path("out.png"));
    }
    const QStringList calls = QString::fromUtf8(fileBytes(stubs.path() + "/calls")).split('\n', Qt::SkipEmptyParts);
    // One line for the folder and one for mode and owner; a third would be "link", meaning that
    // exiftool was handed a symbolic link.
    ASSERT_EQ(calls.size(), 2) << calls.join(" | ").toStdString();
    const QString folder = calls[0];
    EXPECT_EQ(QFileInfo(folder).path(), dir.path());
    EXPECT_NE(folder, dir.path());
    EXPECT_EQ(calls[1], QString("700 %1").arg(::getuid()));
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"out.png", "source.png"}));
}

TEST_F(IOSaverTest, PercentSignsInTheSourceNameStillGiveTheTags)
{
    // exiftool reads %f, %e and %D in a source name as the target's parts.
    for (const char* name : {"50%fast.jpg", "x%e%D.jpg"}) {
        const QString source = path(name);
        writeImage8(source, 8, 6, false);
        ASSERT_TRUE(exiftool({"-Comment=Velk", "-overwrite_original", source}));
        // Only the source keeps its percent signs: 50%fast.jpg is saved as 50pfast.jpg.png.
        const QString target = path(QString(name).replace('%', 'p') + ".png");
        saver.save(loader.load(source), target);
        EXPECT_EQ(exiftoolValue(target, "Comment"), "Velk") << name;
    }
}

TEST_F(IOSaverTest, TheFinalModeIsSetWithoutTheUmask)
{
    writeImage8(path("source.png"), 8, 6, false);
    const ProcessingImage unit = loader.load(path("source.png"));
    const QString existing = path("existing.png");
    writeImage8(existing, 3, 2, false);
    // Mode 0604 cannot result from the mask below, which turns 0666 into 0640, so finding it
    // afterwards shows that the old file's mode was carried over.
    ASSERT_EQ(::chmod(QFile::encodeName(existing).constData(), 0604), 0);
    const mode_t saved = ::umask(027);
    // The test's own umask call above was counted too, hence the reset after it.
    umaskCalls = 0;
    saver.save(unit, path("new.png"));
    saver.save(unit, existing);
    // Read before the mask is restored, because that call raises the counter again.
    const int calls = umaskCalls;
    ::umask(saved);
    EXPECT_EQ(calls, 0);
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(path("new.png")).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);
    ASSERT_EQ(::stat(QFile::encodeName(existing).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0604u);
    EXPECT_EQ(loader.load(existing).size(), QSize(8, 6));
}
