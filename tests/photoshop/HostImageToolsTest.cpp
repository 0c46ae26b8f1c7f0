// The host image tools over the test host: conversions per depth, planes per
// mode, the image key, the profile, and the refusals.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "core/Paths.h"
#include "core/SharedConstants.h"
#include "photoshop/HostIOLoader.h"
#include "photoshop/HostIOSaver.h"
#include "photoshop/HostSuites.h"
#include "photoshop/host/TestHost.h"
#include "support/StatusMatchers.h"

using namespace filterplugin;
using namespace testhost;

namespace {

// Expected word for word: the first three as the message of an "Error" status, the last as a line
// in the log.
const char* const notSupported = "This image mode is not supported.";
const char* const cannotRead = "Can't read image data from Photoshop.";
const char* const cannotWrite = "Can't write image to Photoshop data.";
const char* const profileMismatch =
    "ICC profile: Photoshop provided size and resulting size mismatch. ICC Profile skipped";

// A host whose procedures the plug-in reaches, as the entry would set it up.
std::unique_ptr<TestHost> makeHost(const ImageShape& shape)
{
    auto host = std::make_unique<TestHost>(shape);
    host->fillPattern();
    // The suite pointer is remembered outside the host object, so each new host must register its
    // own. The loader acquires the handle suite through it when the record carries a profile.
    rememberBasicSuite(host->record().sSPBasic);
    return host;
}

// Sample (row, column, channel) of the unit's picture at its depth.
double programSample(const ProcessingImage& image, int row, int column, int channel)
{
    // The stride is 3 for gray hosts too, because the loader delivers three interleaved channels
    // for them as well. With width 5, row 1, column 2, channel 1 gives (1 * 5 + 2) * 3 + 1 = 22.
    const std::size_t k = (static_cast<std::size_t>(row) * image.width() + static_cast<std::size_t>(column)) * 3 +
                          static_cast<std::size_t>(channel);
    // Type 0 holds 8-bit samples, 1 holds 16-bit and the rest 32-bit. A double represents each of
    // these integers exactly, so callers can compare with plain equality.
    switch (image.pixelType()) {
    case 0: return image.data8()[k];
    case 1: return image.data16()[k];
    default: return image.data32()[k];
    }
}

// The host's sample as the tools read it, written out per depth.
double expectedRead(int depth, double v)
{
    if (depth == 8) return v;
    // Doubling with a ceiling: 1 gives 2, 32767 gives 65534, and 40000 also gives 65534.
    if (depth == 16) return v > 32767 ? 65534 : v * 2;
    // NaN has to be tested first: both comparisons are false for it, so it would otherwise pass
    // through unchanged.
    const double clamped = std::isnan(v) ? 0 : v < 0 ? 0 : v > 1 ? 1 : v;
    // The product is formed in float and then truncated, so that it rounds as float arithmetic
    // does. The factor is 16711679 * 256, which a float holds exactly; 0.5 gives 2139094912.
    return std::trunc(static_cast<double>(4278189824.0f * static_cast<float>(clamped)));
}

// The value the read would have stored back into the host's buffer.
std::vector<std::uint8_t> convertedInPlace(const TestHost& host, int plane)
{
    // Works on a copy of the plane, so row padding and 8-bit samples keep the host's bytes.
    std::vector<std::uint8_t> bytes = host.inputPlane(plane);
    const ImageShape& shape = host.shape();
    for (int r = 0; r < shape.height; ++r)
        for (int c = 0; c < shape.width; ++c) {
            // Rows are found through rowBytes, since padding makes a row longer than width times
            // sample size.
            std::uint8_t* p = bytes.data() + r * host.rowBytes() + c * host.sampleSize();
            const double v = host.sample(plane, r, c);
            if (shape.depth == 16) {
                // Only the ceiling is applied here, not the doubling that programSample sees:
                // 40000 is stored as 32767.
                const auto stored = static_cast<std::uint16_t>(std::min(v, 32767.0));
                std::memcpy(p, &stored, 2);
            } else if (shape.depth == 32) {
                // Stored as the scaled float itself, not as the truncated integer the picture
                // receives.
                const float stored = 4278189824.0f * static_cast<float>(std::clamp(v, 0.0, 1.0));
                std::memcpy(p, &stored, 4);
            }
        }
    return bytes;
}

// A unit of the host's size and depth whose samples differ from any read.
ProcessingImage patternImage(const TestHost& host)
{
    const ImageShape& shape = host.shape();
    const GeneralSize<std::size_t> size(shape.width, shape.height);
    // Values run from 3 to 202, which fits 8 bits. Scaled up they still fit: 202 * 300 = 60600 for
    // 16 bits and 202 * 20000000 = 4040000000 for 32 bits, so no case wraps.
    auto value = [](std::size_t k) { return static_cast<std::uint32_t>((k * 37 + 11) % 200 + 3); };
    MetaInformation meta;
    if (shape.depth == 8) {
        IntImage<std::uint8_t> image(size, 3, 8, false);
        for (std::size_t k = 0; k < image.elementCount; ++k) image.data()[k] = static_cast<std::uint8_t>(value(k));
        return ProcessingImage::fromImage8(image, meta);
    }
    if (shape.depth == 16) {
        IntImage<std::uint16_t> image(size, 3, 16, false);
        for (std::size_t k = 0; k < image.elementCount; ++k)
            image.data()[k] = static_cast<std::uint16_t>(value(k) * 300);
        return ProcessingImage::fromWideImage(image, meta);
    }
    IntImage<std::uint32_t> image(size, 3, 32, false);
    for (std::size_t k = 0; k < image.elementCount; ++k) image.data()[k] = value(k) * 20000000u;
    return ProcessingImage::fromWideImage(image, meta);
}

double expectedWritten(int depth, double programValue)
{
    if (depth == 8) return programValue;
    // Halving undoes the doubling done on reading: 65534 is written as 32767.
    if (depth == 16) return std::floor(programValue / 2);
    // Divides in float, because the host's 32-bit samples are floats and the comparison is exact.
    return static_cast<float>(programValue) / 4278189824.0f;
}

int countOf(const QString& text, const QString& line)
{
    return text.count(line);
}

QString logText()
{
    QFile file(logsFolder() + "/Log.txt");
    // A log that cannot be opened, for instance because nothing has been written yet, counts as
    // empty text, so countOf gives 0 for it.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

}  // namespace

TEST(HostImageTools, ConvertEdgeSamplesToTheProgramsRangeAndBack)
{
    // Columns: depth, host sample, value after loading, value after saving back. Samples out of
    // range do not survive the round trip: a 16-bit 65535 loads as 65534 and is written as 65534 /
    // 2 = 32767, and a 32-bit 1.5 comes back as 1.0.
    struct Case {
        int depth;
        double host;
        double program;
        double writtenBack;
    } cases[] = {
        {8, 255, 255, 255},
        {8, 0, 0, 0},
        {16, 32768, 65534, 32767},
        {16, 32767, 65534, 32767},
        {16, 65535, 65534, 32767},
        {16, 1, 2, 1},
        {32, 1.0, 4278189824.0, 1.0},
        {32, 1.5, 4278189824.0, 1.0},
        {32, -0.5, 0, 0},
        {32, 0.5, 2139094912.0, 0.5},
        {32, std::numeric_limits<double>::quiet_NaN(), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.depth << " bits, host " << c.host);
        auto host = makeHost({c.depth, ImageKind::Rgb, 2, 2, 2});
        // setSample and outputSample take the plane first, programSample takes the channel last.
        // With all three indices at 1 the order makes no difference here, but it does in the tests
        // below.
        host->setSample(1, 1, 1, c.host);
        ProcessingImage image = HostIOLoader(&host->record()).load(storageTypePhotoshop);
        EXPECT_EQ(programSample(image, 1, 1, 1), c.program);
        HostIOSaver(&host->record()).save(image, storageTagPhotoshopSave);
        EXPECT_EQ(host->outputSample(1, 1, 1), c.writtenBack);
    }
}

TEST(HostImageTools, ReadEveryPlaneAndWriteAtMostTheImagesChannels)
{
    // planesRead counts every plane the host has, including alpha and extra ones, at one request
    // each. planesWritten stops at the picture's three channels, or at the single plane of a gray
    // host.
    struct Case {
        int depth;
        ImageKind kind;
        int planesRead;
        int planesWritten;
        bool gray;
    } cases[] = {
        {8, ImageKind::Rgb, 3, 3, false},           {32, ImageKind::Rgb, 3, 3, false},
        {16, ImageKind::RgbAlpha, 4, 3, false},     {8, ImageKind::RgbAlpha, 4, 3, false},
        {8, ImageKind::Gray, 1, 1, true},           {16, ImageKind::Gray, 1, 1, true},
        {32, ImageKind::Gray, 1, 1, true},          {16, ImageKind::Cmyk, 4, 3, false},
        {8, ImageKind::Multichannel5, 5, 3, false}, {32, ImageKind::Multichannel5, 5, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.depth << " bits, kind " << static_cast<int>(c.kind));
        // Odd padding: rows do not start where width x sample size says.
        auto host = makeHost({c.depth, c.kind, 5, 3, 3});
        // Above the range: the key must see it clamped.
        host->setSample(host->planes() - 1, 0, 1, c.depth == 8 ? 255 : c.depth == 16 ? 40000 : 1.5);
        // Taken after the out-of-range sample is set and before loading, so the comparison below
        // proves that the loader leaves the host's input buffers unconverted.
        std::vector<std::vector<std::uint8_t>> before;
        for (int p = 0; p < host->planes(); ++p) before.push_back(host->inputPlane(p));

        ProcessingImage image = HostIOLoader(&host->record()).load(storageTypePhotoshop);
        EXPECT_EQ(host->calls("advanceState"), c.planesRead);
        ASSERT_EQ(image.width(), 5u);
        ASSERT_EQ(image.height(), 3u);
        ASSERT_EQ(image.channels(), 3u);
        for (int p = 0; p < host->planes(); ++p) EXPECT_EQ(host->inputPlane(p), before[p]) << "plane " << p;
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 5; ++col)
                for (int ch = 0; ch < 3; ++ch) {
                    // The gray test must come first: it keeps sample() from being asked for planes
                    // 1 and 2, which a one-plane host does not have. Those channels are expected
                    // to be 0.
                    const double expected = c.gray && ch > 0 ? 0 : expectedRead(c.depth, host->sample(ch, r, col));
                    ASSERT_EQ(programSample(image, r, col, ch), expected) << r << "," << col << "," << ch;
                }

        // The key: width x height bytes of the last plane as the host would
        // hold them had the read stored its converted samples there.
        const std::vector<std::uint8_t> keyPlane = convertedInPlace(*host, host->planes() - 1);
        // Hashes 5 * 3 = 15 bytes whatever the depth, so deeper images are covered only in part.
        // The out-of-range sample at row 0, column 1 is still inside: it occupies byte 1 at 8
        // bits, bytes 2 and 3 at 16, and bytes 4 to 7 at 32.
        const QByteArray digest = QCryptographicHash::hash(
            QByteArray(reinterpret_cast<const char*>(keyPlane.data()), 5 * 3), QCryptographicHash::Md5);
        EXPECT_EQ(image.metaInformation().fileDigest, digest);
        // filePath carries the same digest as 32 hex digits, so the image is identified by its
        // content rather than by a location on disk.
        EXPECT_EQ(image.metaInformation().filePath, QString::fromLatin1(digest.toHex()));
        EXPECT_TRUE(image.metaInformation().profiles.isEmpty());

        // Drops the loader's requests, so that the size checked after saving counts the saver's
        // alone.
        host->requests.clear();
        const ProcessingImage result = patternImage(*host);
        // The result is false even though planes are written; the evidence of writing is in the
        // requests and the output samples.
        EXPECT_FALSE(HostIOSaver(&host->record()).save(result, storageTagPhotoshopSave));
        ASSERT_EQ(static_cast<int>(host->requests.size()), c.planesWritten);
        for (int p = 0; p < host->planes(); ++p)
            for (int r = 0; r < 3; ++r)
                for (int col = 0; col < 5; ++col) {
                    // Planes past the written ones must still show the host's own sample. For
                    // 16-bit RgbAlpha, plane 3 keeps its 40000 at row 0, column 1, neither clamped
                    // nor replaced.
                    const double expected = p < c.planesWritten
                                                ? expectedWritten(c.depth, programSample(result, r, col, p))
                                                : host->sample(p, r, col);
                    ASSERT_EQ(host->outputSample(p, r, col), expected) << "plane " << p << " " << r << "," << col;
                }
    }
}

TEST(HostImageTools, RefuseColourImagesOfFewerThanThreePlanes)
{
    for (int depth : {8, 16, 32}) {
        auto host = makeHost({depth, ImageKind::Duotone, 4, 2});
        HostIOLoader loader(&host->record());
        EXPECT_STATUS(loader.load(storageTypePhotoshop), "Error", notSupported, 0);
        auto tool = PhotoshopImageToolBase::create(&host->record());
        // The picture itself has three channels, so the refusal must come from the host's mode. It
        // comes before any plane is requested, as the count of 0 below shows.
        EXPECT_STATUS(tool->writeImage(patternImage(*host)), "Error", notSupported, 0);
        EXPECT_EQ(host->calls("advanceState"), 0);
    }
}

TEST(HostImageTools, WithoutBigDocumentBlockReadingFailsWithItsMessage)
{
    ImageShape shape;
    shape.bigDocument = false;
    auto host = makeHost(shape);
    // Construction succeeds without the block; the error appears only when load() or save() is
    // called, and each reports its own message.
    HostIOLoader loader(&host->record());
    EXPECT_STATUS(loader.load(storageTypePhotoshop), "Error", cannotRead, 0);
    HostIOSaver saver(&host->record());
    EXPECT_STATUS(saver.save(patternImage(*host), storageTagPhotoshopSave), "Error", cannotWrite, 0);
    EXPECT_EQ(host->calls("advanceState"), 0);
}

TEST(HostImageTools, AFailingPlaneRequestGivesTheReadOrWriteMessage)
{
    auto host = makeHost({16, ImageKind::RgbAlpha, 3, 2});
    // RgbAlpha has four planes. The third request fails, and the count of 3 below shows that the
    // fourth is not attempted. The host's -108 is not passed on: the status carries code 0.
    host->failAdvanceStateAt(3, -108);
    EXPECT_STATUS(HostIOLoader(&host->record()).load(storageTypePhotoshop), "Error", cannotRead, 0);
    EXPECT_EQ(host->calls("advanceState"), 3);
    host->failAdvanceStateAt(2, -108);
    EXPECT_STATUS(HostIOSaver(&host->record()).save(patternImage(*host), storageTagPhotoshopSave), "Error", cannotWrite,
                  0);
}

TEST(HostImageTools, TheCoordinateFlagStaysWhileAnyToolLives)
{
    // Wider than 16-bit coordinates: only the 32-bit rectangles reach it.
    auto host = makeHost({8, ImageKind::Gray, 40000, 2});
    BigDocumentData& block = *host->record().bigDocumentData;
    auto loader = std::make_unique<HostIOLoader>(&host->record());
    auto saver = std::make_unique<HostIOSaver>(&host->record());
    // Destroying one tool must not clear the flag under the other, which still has to load with
    // 32-bit rectangles. Only when the loader goes too does the flag return to 0.
    saver.reset();
    EXPECT_EQ(block.PluginUsing32BitCoordinates, 1);
    const ProcessingImage image = loader->load(storageTypePhotoshop);
    EXPECT_EQ(image.width(), 40000u);
    loader.reset();
    EXPECT_EQ(block.PluginUsing32BitCoordinates, 0);
}

TEST(HostImageTools, TheHostsProfileComesWithTheImageOnlyWhenItsSizeAgrees)
{
    const std::vector<char> profile = {'p', 'r', 'o', 'f', 'i', 'l', 'e'};
    {
        auto host = makeHost({});
        // The second argument is the size the host states for the profile. It equals the seven
        // bytes in the handle here; the next block states 8 and so provokes the mismatch.
        host->setIccProfile(profile, 7);
        const MetaInformation meta = HostIOLoader(&host->record()).load(storageTypePhotoshop).metaInformation();
        EXPECT_EQ(meta.profiles.value("ICC"), QByteArray("profile"));
        // The loader has to balance its lock, leaving the handle unlocked once the profile is
        // copied.
        EXPECT_EQ(host->handles().lockCount(host->record().iCCprofileData), 0);
    }
    // The log may already hold this line from earlier loads, so the checks compare against a
    // starting count instead of expecting exactly one.
    const int before = countOf(logText(), profileMismatch);
    {
        auto host = makeHost({});
        host->setIccProfile(profile, 8);
        const MetaInformation meta = HostIOLoader(&host->record()).load(storageTypePhotoshop).metaInformation();
        // A mismatch costs only the profile: load() still returns an image and raises no error.
        EXPECT_FALSE(meta.profiles.contains("ICC"));
    }
    EXPECT_EQ(countOf(logText(), profileMismatch), before + 1);
    for (bool empty : {false, true}) {
        // A handle the host cannot lock, or an empty one: no profile, no line.
        auto host = makeHost({});
        host->setIccProfile(profile, 7);
        host->handles().failLock = !empty;
        if (empty) host->handles().reportedSize = 0;
        EXPECT_TRUE(HostIOLoader(&host->record()).load(storageTypePhotoshop).metaInformation().profiles.isEmpty());
        // An empty handle is given up before any lock is tried, while the failing lock is tried
        // once. The size is therefore looked at before locking.
        EXPECT_EQ(host->calls("SetLock"), empty ? 0 : 1);
    }
    EXPECT_EQ(countOf(logText(), profileMismatch), before + 1);
}

TEST(HostImageTools, TheHandleSuiteIsAcquiredThroughTheRememberedBasicSuite)
{
    const std::vector<char> profile = {'a', 'b'};
    {
        auto host = makeHost({});
        host->setIccProfile(profile, 2);
        // Undoes the registration makeHost has just made, so the loader finds no basic suite when
        // it needs the handle suite for the profile.
        rememberBasicSuite(nullptr);
        HostIOLoader loader(&host->record());
        // The inner handler checks the value of the code and then rethrows it, because
        // EXPECT_THROW can check only the type. The code is thrown as a bare integer, not as a
        // status.
        EXPECT_THROW(
            try { loader.load(storageTypePhotoshop); } catch (std::uint32_t code) {
                EXPECT_EQ(code, fourCharCode("Parm"));
                throw;
            },
            std::uint32_t);
    }
    {
        auto host = makeHost({});
        host->setIccProfile(profile, 2);
        host->acquireSuiteError = -9;
        HostIOLoader loader(&host->record());
        EXPECT_THROW(
            try { loader.load(storageTypePhotoshop); } catch (std::uint32_t code) {
                // The suite's error is passed on with its bits unchanged, so -9 arrives as
                // 4294967287.
                EXPECT_EQ(code, static_cast<std::uint32_t>(-9));
                throw;
            },
            std::uint32_t);
    }
    {
        auto host = makeHost({});
        host->setIccProfile(profile, 2);
        HostIOLoader loader(&host->record());
        loader.load(storageTypePhotoshop);
        loader.load(storageTypePhotoshop);
        // One loader keeps the suite it acquired: two loads give one acquisition, yet the
        // profile's size is asked for each time.
        EXPECT_EQ(host->calls("AcquireSuite"), 1);
        EXPECT_EQ(host->calls("GetSize"), 2);
    }
}
