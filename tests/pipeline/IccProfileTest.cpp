/*
 * Checks how sRGB profiles are recognised, how a profile's version is read, and how ICCHandler
 * converts a picture to a working profile and back. Profiles come from the fixtures and are
 * spoiled in one property at a time. For the handler, a picture goes into a shared
 * ThreadSafeImage; the handler works on that holder, and the tests read the outcome from it once
 * finished has been counted. The signal is counted straight after each call, without an event
 * loop, so the tests rely on the handler being done when the call returns.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <streambuf>
#include <string>

#include "ImageFileFixtures.h"
#include "PipelineEnvironment.h"
#include "backend/ThreadSafeImage.h"
#include "pipeline/ICCHandler.h"
#include "pipeline/IccProfile.h"
#include "pipeline/MagickPixels.h"

using namespace imagefiles;

namespace {

// A heap copy of exactly the given bytes, so ASan sees any read past them.
std::unique_ptr<char[]> exactCopy(const QByteArray& bytes)
{
    auto copy = std::make_unique<char[]>(bytes.size());
    std::memcpy(copy.get(), bytes.constData(), bytes.size());
    return copy;
}

bool srgb(const QByteArray& bytes)
{
    auto copy = exactCopy(bytes);
    return isSRGBProfile(copy.get(), bytes.size());
}

// Takes the array by value, so the caller's profile stays intact and can serve as the base for
// further variants.
QByteArray withByte(QByteArray bytes, int index, char value)
{
    bytes[index] = value;
    return bytes;
}

}  // namespace

// Version 2 stores its description as a plain text type, version 4 as a list of texts by language;
// both have to be understood. Intent 1 is accepted here as well as intent 0.
TEST(IsSRGBProfile, TakesTheWorkingProfilesAndBothDescriptionKinds)
{
    EXPECT_TRUE(srgb(fileBytes(sharedProfilePath("sRGB.icc"))));
    EXPECT_TRUE(srgb(fileBytes(sharedProfilePath("sRGBv4.icc"))));
    EXPECT_TRUE(srgb(srgbProfile(2.1, 1, "sRGB IEC61966-2.1")));
    EXPECT_TRUE(srgb(srgbWithTwoLanguages())) << "the sRGB text is in the second language";
}

TEST(IsSRGBProfile, RefusesWhatIsNotSrgbOrNotAProfile)
{
    // Each variant of this profile breaks one thing, so a refusal can be put down to that
    // property.
    const QByteArray good = srgbProfile(4.3, 0, "sRGB IEC61966-2.1");
    // The offsets follow the ICC header. Byte 16 starts the colour space "RGB ", byte 36 the
    // signature 'acsp', and byte 70 lies in the X value of the illuminant. Byte 131 is the low
    // byte of the tag count: 0x7F claims 127 entries of 12 bytes, a table that ends at 132 + 1524
    // = 1656. The four added zeros leave the size field four bytes short of the real length.
    struct Case {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"saturation intent", srgbProfile(4.3, 2, "sRGB IEC61966-2.1")},
        {"absolute colorimetric intent", srgbProfile(2.1, 3, "sRGB IEC61966-2.1")},
        {"lower-case description", srgbProfile(4.3, 0, "srgb iec61966-2.1")},
        {"other description", adobeLikeProfile(2.1)},
        {"nine bytes", good.left(9)},
        {"header only", good.left(128)},
        {"size field not the byte count", good + QByteArray(4, '\0')},
        {"no 'acsp'", withByte(good, 36, 'x')},
        {"tag table past the end", withByte(good, 131, char(0x7F))},
        {"not RGB", withByte(good, 16, 'G')},
        {"illuminant not D50", withByte(good, 70, char(0xF7))},
    };
    for (const Case& c : cases) EXPECT_FALSE(srgb(c.bytes)) << c.what;
    // A null pointer with length zero must be refused without being read.
    EXPECT_FALSE(isSRGBProfile(nullptr, 0));
}

TEST(IccProfileVersion, ReadsByte8AsTwoDecimalDigits)
{
    const QByteArray profile = adobeLikeProfile(2.1);
    EXPECT_EQ(iccProfileVersion(profile), 2);
    EXPECT_EQ(iccProfileVersion(withByte(profile, 8, 0x04)), 4);
    // The two hex digits count as decimal ones: 0x21 gives 2 * 10 + 1 = 21, not 33.
    EXPECT_EQ(iccProfileVersion(withByte(profile, 8, 0x21)), 21);
    EXPECT_TRUE(logText().contains("ICC Profile embedded, version: 2 . 1 . 0 \n"));
}

TEST(IccProfileVersion, ShortProfileGivesZero)
{
    // Nine bytes still include byte 8, so the zero is due to the short header and not to a missing
    // version byte.
    const QByteArray nine = adobeLikeProfile(4.3).left(9);
    EXPECT_EQ(iccProfileVersion(nine), 0);
    EXPECT_EQ(iccProfileVersion(QByteArray()), 0);
}

namespace {

class ICCHandlerTest : public ::testing::Test {
protected:
    static constexpr int width = 7, height = 5;

    // Builds a new holder with the sample picture and the given profile, so changes made by one
    // handler run do not reach the next.
    std::shared_ptr<ThreadSafeImage> holderWith(const QByteArray& profile)
    {
        MetaInformation meta;
        meta.profiles["ICC"] = profile;
        IntImage<std::uint16_t> pixels(samples.data(), GeneralSize<std::size_t>(width, height), 3, 16);
        auto holder = std::make_shared<ThreadSafeImage>();
        holder->setImage(ProcessingImage::fromWideImage(pixels, meta));
        return holder;
    }

    // Stays constant as the reference for both the converted and the restored pixels.
    const std::vector<std::uint16_t> samples = pattern16(width, height);
};

}  // namespace

TEST_F(ICCHandlerTest, ApplyThenUnapplyGivesTheOriginalPixelsBack)
{
    // Each major version has its own working profile: 2.1 is converted to sRGB.icc and 4.3 to
    // sRGBv4.icc.
    for (double version : {2.1, 4.3}) {
        const QByteArray adobe = adobeLikeProfile(version);
        auto holder = holderWith(adobe);
        ICCHandler handler;
        handler.setImage(holder);
        QSignalSpy finished(&handler, &ICCHandler::finished);

        handler.applyICCProfile();
        ASSERT_EQ(finished.count(), 1);
        ProcessingImage applied = holder->image();
        const char* working = version < 3 ? "sRGB.icc" : "sRGBv4.icc";
        // The expected pixels come from a separate Little CMS conversion, not from the handler.
        const auto expected = convert16(samples, adobe, fileBytes(sharedProfilePath(working)));
        EXPECT_LE(maxDifference(expected, applied.data16(), samples.size()), tolerance16) << version;
        // The lower bound matters: a handler that did nothing would pass the round trip below
        // without it.
        EXPECT_GT(maxDifference(samples, applied.data16(), samples.size()), 5 * tolerance16) << "not converted";
        EXPECT_EQ(applied.metaInformation().iccVersion, int(version));
        EXPECT_EQ(applied.metaInformation().redDepth, 16u);

        handler.unApplyICCProfile();
        ASSERT_EQ(finished.count(), 2);
        ProcessingImage back = holder->image();
        EXPECT_LE(maxDifference(samples, back.data16(), samples.size()), tolerance16) << version;
        // The embedded profile must still be the original one, as it describes the restored
        // pixels.
        EXPECT_EQ(back.metaInformation().profiles.value("ICC"), adobe);
    }
}

TEST_F(ICCHandlerTest, EmitsFinishedWhenItCannotConvert)
{
    // Even without a picture each call must emit finished, or a caller waiting for the signal
    // would wait for good.
    ICCHandler unset;
    QSignalSpy unsetFinished(&unset, &ICCHandler::finished);
    unset.applyICCProfile();
    unset.unApplyICCProfile();
    EXPECT_EQ(unsetFinished.count(), 2);
    EXPECT_TRUE(logText().contains("ERROR: ICCHandler: Image is NULL, skipping profile applying"));
    EXPECT_TRUE(logText().contains("ERROR: ICCHandler: Image is NULL, skipping profile unapplying"));

    QByteArray version3 = adobeLikeProfile(2.1);
    // Byte 8 is the major version; 3 has no working profile, so the pixels must stay exactly
    // equal, with no tolerance.
    version3[8] = 0x03;
    auto holder = holderWith(version3);
    ICCHandler handler;
    handler.setImage(holder);
    QSignalSpy finished(&handler, &ICCHandler::finished);
    handler.applyICCProfile();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_TRUE(logText().contains("ERROR: Unknown ICC Profile version"));
    EXPECT_EQ(maxDifference(samples, holder->image().data16(), samples.size()), 0);
}

// The nine-byte profile of the fuzz corpus: no version, so nothing is
// converted either way; the error is logged and pixels and profile stay.
TEST_F(ICCHandlerTest, TheCorpusNineByteProfileLeavesTheImageAsItWas)
{
    QFile file(QStringLiteral(VELK_FUZZ_CORPUS "/icc_profile/short-9"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray nine = file.readAll();
    // Guards the premise: with another length the log line expected below would not match.
    ASSERT_EQ(nine.size(), 9);
    auto holder = holderWith(nine);
    ICCHandler handler;
    handler.setImage(holder);
    QSignalSpy finished(&handler, &ICCHandler::finished);
    handler.applyICCProfile();
    handler.unApplyICCProfile();
    EXPECT_EQ(finished.count(), 2);
    EXPECT_TRUE(logText().contains("ERROR: ICC Profile too short for its header: 9 bytes"));
    EXPECT_TRUE(logText().contains("ERROR: Unknown ICC Profile version"));
    const ProcessingImage after = holder->image();
    EXPECT_EQ(maxDifference(samples, after.data16(), samples.size()), 0);
    EXPECT_EQ(after.metaInformation().profiles.value("ICC"), nine);
    EXPECT_EQ(after.metaInformation().iccVersion, 0);
}

namespace {

// Runs an action once, on the thread that writes it, when a text reaches
// standard output (where the user-interface log echoes its lines); the output
// still goes through.
class OutputTrigger : public std::streambuf {
public:
    // Installs itself as the buffer of std::cout and keeps the former one, to which the output is
    // passed on.
    OutputTrigger(std::string text, std::function<void()> action)
        : text(std::move(text)),
          action(std::move(action)),
          previous(std::cout.rdbuf(this))
    {
    }
    // Must run before the object is gone, or std::cout would write through a dangling pointer.
    ~OutputTrigger() override { std::cout.rdbuf(previous); }

    bool fired = false;

protected:
    // No put area is set up, so single characters arrive here one by one. End-of-file is no
    // character and is answered with a success value.
    int overflow(int c) override
    {
        if (c == traits_type::eof()) return traits_type::not_eof(c);
        const char character = static_cast<char>(c);
        seen(&character, 1);
        return previous->sputc(character);
    }
    // Takes whole blocks. The action runs before the block is passed on, thus while the writing
    // thread is still inside its output call.
    std::streamsize xsputn(const char* data, std::streamsize count) override
    {
        seen(data, count);
        return previous->sputn(data, count);
    }
    int sync() override { return previous->pubsync(); }

private:
    // Collects all output, so a text split over several writes is still found: "ICC Pro" followed
    // by "file" matches at the second write.
    void seen(const char* data, std::streamsize count)
    {
        written.append(data, static_cast<std::size_t>(count));
        if (!fired && written.find(text) != std::string::npos) {
            // Set before the action runs, because output written by the action comes back here and
            // would start it again.
            fired = true;
            action();
        }
    }

    const std::string text;
    const std::function<void()> action;
    std::streambuf* const previous;
    std::string written;
};

}  // namespace

// The picture is replaced after the handler took its copy (when it logs the
// profile's version) and before it stores the conversion.
TEST_F(ICCHandlerTest, APictureSetDuringTheConversionIsKept)
{
    auto holder = holderWith(adobeLikeProfile(2.1));
    // The size differs from the 7 x 5 sample picture, so the size alone tells which picture the
    // holder ends up with.
    const ProcessingImage newer = pipelinetest::unit(10, 10);
    ICCHandler handler;
    handler.setImage(holder);
    QSignalSpy finished(&handler, &ICCHandler::finished);
    {
        // The action runs inside applyICCProfile, which makes the change fall in the middle of the
        // conversion without a second thread or any timing. The block ends the redirection before
        // the checks.
        OutputTrigger trigger("ICC Profile embedded, version", [&] { holder->setImage(newer); });
        handler.applyICCProfile();
        ASSERT_TRUE(trigger.fired) << "the version line never reached standard output";
    }
    EXPECT_EQ(finished.count(), 1);
    const ProcessingImage held = holder->image();
    EXPECT_EQ(held.size(), QSize(10, 10));
    EXPECT_EQ(held.pixelType(), 0);
    EXPECT_TRUE(logText().contains("ICCHandler: the picture changed during the conversion, its result is dropped"));

    // Without a change meanwhile the result is stored.
    auto quiet = holderWith(adobeLikeProfile(2.1));
    // The same handler gets a new holder, which also shows that a dropped result does not hinder
    // later conversions.
    handler.setImage(quiet);
    handler.applyICCProfile();
    EXPECT_GT(maxDifference(samples, quiet->image().data16(), samples.size()), 5 * tolerance16);
}
