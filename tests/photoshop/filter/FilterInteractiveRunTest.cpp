// The interactive run over FakeWorkflowWrapper, clicked by the host driver:
// saving after PROCESS or a preview, closing with and without saving,
// closing during a run, a failing full run for saving, the chosen settings
// in the block, and the colour round trip of a profiled picture.

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "FilterSupport.h"
#include "support/Locations.h"

namespace {

using namespace filtertest;
using testhost::TestHost;

class InteractiveRun : public ::testing::Test {
protected:
    void SetUp() override { resetFake(); }
    void TearDown() override { resetFake(); }

    // Prepare, then start with the clicks; the start's result.
    std::int16_t start(TestHost& host, testhost::DriverScript script)
    {
        fillSmooth(host);
        if (call(hostSelectorPrepare, host) != 0) return 1;
        testhost::installDriver(script);
        return call(hostSelectorStart, host);
    }

    static int deconvolutions() { return fake().deconvolution.count + fake().deblur.count; }
    static int writeRequests(TestHost& host)
    {
        int writes = 0;
        for (const std::string& request : host.requests)
            if (request.find("out -1") == std::string::npos) ++writes;
        return writes;
    }
};

testhost::DriverScript clicks(std::vector<std::string> steps, bool answerYes = false)
{
    testhost::DriverScript script;
    script.clicks = std::move(steps);
    script.answerYes = answerYes;
    return script;
}

TEST_F(InteractiveRun, ProcessThenSaveWritesTheResultAndKeepsTheChosenSettings)
{
    struct Case {
        int mode;
        int level;
    };
    for (const Case& c : {Case{0, 0}, Case{0, 4}, Case{1, 0}, Case{1, 4}}) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " level " << c.level);
        TestHost host(rgb16());
        const int before = deconvolutions();
        const std::int16_t result =
            start(host, clicks({"SET:algorithmBox=" + std::to_string(c.mode),
                                "SET:blurSlider=" + std::to_string(c.level), "PROCESS", "SAVE"}));
        EXPECT_EQ(result, 0);
        EXPECT_FALSE(testhost::driverLog().stalled);
        EXPECT_EQ(deconvolutions(), before + 1);
        EXPECT_TRUE(outputAll(host, markIn16BitHost()));
        const Block block = readBlock(host);
        EXPECT_EQ(block.algorithm, c.mode);
        EXPECT_EQ(block.psfSizeIndex, c.level);
        EXPECT_EQ(host.windowCalls, (std::vector<std::string>{"disable", "enable", "foreground"}));
        ASSERT_EQ(call(hostSelectorFinish, host), 0);
    }
}

TEST_F(InteractiveRun, SaveAfterAPreviewRunsTheWholeImageOnceAndWritesOnce)
{
    int writesAfterProcess = 0;
    {
        TestHost host(rgb16());
        ASSERT_EQ(start(host, clicks({"PROCESS", "SAVE"})), 0);
        writesAfterProcess = writeRequests(host);
        ASSERT_GT(writesAfterProcess, 0);
    }
    TestHost host(rgb16());
    const int before = deconvolutions();
    EXPECT_EQ(start(host, clicks({"PREVIEW", "SAVE"})), 0);
    EXPECT_FALSE(testhost::driverLog().stalled);
    EXPECT_EQ(deconvolutions(), before + 2) << "the preview and one full run";
    EXPECT_EQ(fake().deconvolution.correctionWidth + fake().deblur.correctionWidth >= 0, true);
    EXPECT_EQ(writeRequests(host), writesAfterProcess) << "one write-back";
    EXPECT_TRUE(outputAll(host, markIn16BitHost()));
}

TEST_F(InteractiveRun, ClosingAfterProcessAsksAndWritesOnlyOnYes)
{
    for (bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        TestHost host(rgb16());
        const std::int16_t result = start(host, clicks({"PROCESS", "CLOSE"}, yes));
        EXPECT_EQ(testhost::driverLog().questions, 1);
        EXPECT_FALSE(testhost::driverLog().stalled);
        EXPECT_EQ(result, yes ? 0 : -1);
        EXPECT_EQ(yes ? outputAll(host, markIn16BitHost()) : outputUnchanged(host), true);
    }
}

TEST_F(InteractiveRun, ClosingDuringAHeldRunCancelsIt)
{
    fake().estimationWaitsForCancel = true;
    TestHost host(rgb16());
    EXPECT_EQ(start(host, clicks({"PROCESS", "QUIT"})), -1);
    EXPECT_FALSE(testhost::driverLog().stalled);
    EXPECT_TRUE(outputUnchanged(host));
    EXPECT_EQ(host.windowCalls, (std::vector<std::string>{"disable", "enable", "foreground"}));
}

TEST_F(InteractiveRun, FailingFullRunForSavingClosesTheWaitBoxAndFails)
{
    TestHost host(rgb16());
    std::vector<std::string> openAtHook;
    testhost::DriverScript script = clicks({"PREVIEW", "HOOK", "SAVE", "HOOK", "CLOSE"});
    int hooks = 0;
    script.hook = [&] {
        // The first makes the full run fail (its estimation is cached from the
        // preview, so the deconvolution is its first operation); the second
        // looks at the boxes once that run has ended.
        if (hooks++ == 0)
            fake().failAtCall = fake().operationCalls + 1;
        else
            openAtHook = testhost::visibleDialogs();
    };
    EXPECT_EQ(start(host, script), -1);
    EXPECT_EQ(hooks, 2);
    EXPECT_FALSE(testhost::driverLog().stalled);
    for (const std::string& name : openAtHook) EXPECT_NE(name, "ICCApplyingDialog");
    EXPECT_FALSE(testhost::driverLog().messages.empty());
    EXPECT_TRUE(outputUnchanged(host));
}

// The profile written to bytes; the profile is closed.
std::vector<char> closedProfileBytes(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<char> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

// A profile that is RGB and not sRGB: lcms2's built-in Adobe-like wide
// gamut, from primaries, written to bytes.
std::vector<char> wideGamutProfile()
{
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsMLU* description = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(description, "en", "US", "Wide test RGB");
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
    cmsMLUfree(description);
    cmsSetProfileVersion(profile, 2.1);
    std::vector<char> bytes = closedProfileBytes(profile);
    cmsFreeToneCurve(gamma);
    return bytes;
}

// A gray profile: over three channels it must be left alone.
std::vector<char> grayProfile()
{
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), gamma);
    std::vector<char> bytes = closedProfileBytes(profile);
    cmsFreeToneCurve(gamma);
    return bytes;
}

// The largest difference between output and input, in the host's units.
double worstRoundTrip(TestHost& host)
{
    double worst = 0;
    for (int p = 0; p < 3; ++p)
        for (int r = 0; r < host.shape().height; ++r)
            for (int c = 0; c < host.shape().width; ++c)
                worst = std::max(worst, std::abs(host.outputSample(p, r, c) - host.sample(p, r, c)));
    return worst;
}

// Near-neutral mid tones: inside both gamuts.
void fillNeutral(TestHost& host)
{
    for (int p = 0; p < 3; ++p)
        for (int r = 0; r < host.shape().height; ++r)
            for (int c = 0; c < host.shape().width; ++c) host.setSample(p, r, c, 9000 + p * 700 + r * 400 + c * 300);
}

// Both runs convert another RGB profile to sRGB on load and back on save;
// a gray profile over the three channels is left alone.
TEST_F(InteractiveRun, ProfiledPicturesRoundTripInBothRuns)
{
    fake().deconvolutionReturnsInput = true;
    for (bool scripted : {false, true})
        for (bool rgb : {true, false}) {
            SCOPED_TRACE(testing::Message() << (scripted ? "scripted" : "interactive") << (rgb ? " rgb" : " gray"));
            TestHost host(rgb16(16, 12));
            const std::vector<char> profile = rgb ? wideGamutProfile() : grayProfile();
            host.setIccProfile(profile, static_cast<std::int32_t>(profile.size()));
            fillNeutral(host);
            ASSERT_EQ(call(hostSelectorPrepare, host), 0);
            if (scripted) prepareReplay(host, {});
            testhost::installDriver(clicks({"PROCESS", "SAVE"}));
            EXPECT_EQ(call(hostSelectorStart, host), 0);
            EXPECT_FALSE(testhost::driverLog().stalled);
            // Converted one way only, the picture moves by several percent;
            // both ways it comes back within half a percent, and not
            // bit-exactly, which only no conversion at all would give.
            if (rgb) {
                EXPECT_LE(worstRoundTrip(host), 0.005 * 32768);
                EXPECT_GT(worstRoundTrip(host), 0);
            } else {
                EXPECT_EQ(worstRoundTrip(host), 0);
            }
        }
}

}  // namespace
