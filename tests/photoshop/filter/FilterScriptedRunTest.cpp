// The scripted run over FakeWorkflowWrapper: the descriptor's settings with
// the block's others, the write-back, failures that write nothing, and the
// one mapping between blur levels and the block in both directions.

#include <gtest/gtest.h>

#include <algorithm>

#include "FilterSupport.h"

namespace {

using namespace filtertest;
using testhost::DescriptorItem;
using testhost::TestHost;

// The fake's state is one object for the whole test program, so its switches are cleared on both
// sides of a test, even when an ASSERT ends the test early. resetFake leaves the operation
// counters alone, which is why the tests compare against counts taken beforehand instead of
// against absolute numbers.
class ScriptedRun : public ::testing::Test {
protected:
    void SetUp() override { resetFake(); }
    void TearDown() override { resetFake(); }
};

// The enumerated psfS value a finish wrote, or 0.
std::uint32_t writtenPsfSize(TestHost& host)
{
    // Reads the descriptor the record holds now, so call it after the finish selector. The 0 for a
    // missing key matches no level, and levelOf turns it into -1.
    for (const DescriptorItem& item : host.descriptorItems(host.record().descriptorParameters->descriptor))
        if (item.key == code("psfS")) return item.enumValue;
    return 0;
}

TEST_F(ScriptedRun, DescriptorKeysWithTheBlocksOtherValuesWriteBackWithoutAWindow)
{
    // A size of its own: no kernel file of another test may match.
    TestHost host(rgb16(27, 19));
    fillSmooth(host);
    ASSERT_EQ(call(hostSelectorPrepare, host), 0);
    Block block = readBlock(host);
    // These three differ from what prepare puts in a fresh block (sharpness -0.95, intensity 25),
    // so finding them again after the run proves they came from the block and not from defaults.
    block.sharpness = -2.0;
    block.denoise = 1;
    block.denoiseIntensity = 40;
    writeBlock(host, block);
    // The descriptor names only size and algorithm. Level 4 also differs from the fresh block's 2,
    // so a run that ignored the descriptor would show.
    prepareReplay(host, {psfSizeItem(4), algorithmItem(1)});
    const int motionBefore = fake().motionEstimation.count;
    const int deconvolutionsBefore = fake().deconvolution.count + fake().deblur.count;
    testhost::installDriver({});

    EXPECT_EQ(call(hostSelectorStart, host), 0);
    EXPECT_EQ(fake().motionEstimation.count, motionBefore + 1);
    // Both counters are summed so that the check holds whichever of the two operations the run
    // uses.
    EXPECT_EQ(fake().deconvolution.count + fake().deblur.count, deconvolutionsBefore + 1);
    EXPECT_TRUE(outputAll(host, markIn16BitHost()));
    EXPECT_EQ(testhost::driverLog().mainWindows, 0);
    for (const std::string& window : testhost::driverLog().windows)
        EXPECT_EQ(window, "ClosingDialog") << "only the closing box may show";
    EXPECT_TRUE(testhost::driverLog().messages.empty());

    // The block after the run is the merge: size and algorithm from the descriptor, the other
    // three as written above.
    const Block after = readBlock(host);
    EXPECT_EQ(after.psfSizeIndex, 4);
    EXPECT_EQ(after.algorithm, 1);
    EXPECT_EQ(after.sharpness, -2.0);
    EXPECT_EQ(after.denoise, 1);
    EXPECT_EQ(after.denoiseIntensity, 40);
    EXPECT_EQ(host.windowCalls, (std::vector<std::string>{"disable", "enable", "foreground"}));
}

// The first pass makes the estimation fail, the second cancels it. Both must end in -1 with the
// output untouched, but a message is demanded only for the failure.
TEST_F(ScriptedRun, FailedOrCancelledRunWritesNothingBackAndFails)
{
    for (bool cancel : {false, true}) {
        SCOPED_TRACE(cancel);
        TestHost host(rgb16());
        fillSmooth(host);
        ASSERT_EQ(call(hostSelectorPrepare, host), 0);
        prepareReplay(host, {psfSizeItem(1)});
        // The estimation is the run's first operation.
        (cancel ? fake().cancelAtCall : fake().failAtCall) = fake().operationCalls + 1;
        testhost::installDriver({});
        EXPECT_EQ(call(hostSelectorStart, host), -1);
        EXPECT_TRUE(outputUnchanged(host));
        EXPECT_EQ(testhost::driverLog().mainWindows, 0);
        if (!cancel) EXPECT_FALSE(testhost::driverLog().messages.empty());
        // The fake outlives this pass's host, so without the reset the failure switch of the first
        // pass would still be set during the second.
        resetFake();
    }
}

// Ten runs, five levels in each of two modes. Level 3, for example, goes in as psfB, must stand as
// 3 in the block after start, and must come out of finish as a value that levelOf maps back to 3.
TEST_F(ScriptedRun, BlurLevelsRoundTripInBothModes)
{
    for (int mode : {0, 1})
        for (int level = 0; level < 5; ++level) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " level " << level);
            TestHost host(rgb16(12, 8));
            fillSmooth(host);
            ASSERT_EQ(call(hostSelectorPrepare, host), 0);
            prepareReplay(host, {psfSizeItem(level), algorithmItem(mode)});
            testhost::installDriver({});
            ASSERT_EQ(call(hostSelectorStart, host), 0);
            EXPECT_EQ(readBlock(host).psfSizeIndex, level);
            ASSERT_EQ(call(hostSelectorFinish, host), 0);
            EXPECT_EQ(levelOf(writtenPsfSize(host)), level);
        }
}

TEST_F(ScriptedRun, ReplayedLensLevelFourRunsLevelFourWithTheStoredKernels)
{
    // Taken before the first run; the count must rise by one there and then stay, which shows that
    // the second run estimated nothing.
    const int estimations = fake().lensEstimation.count;
    std::uint32_t recorded = 0;
    std::uint64_t side = 0;
    {
        // The picture size matters: a kernel file already present for the same picture would be
        // reused, and the estimation expected below would not happen.
        TestHost host(rgb16(20, 14));
        fillSmooth(host);
        ASSERT_EQ(call(hostSelectorPrepare, host), 0);
        prepareReplay(host, {psfSizeItem(4), algorithmItem(0)});
        testhost::installDriver({});
        ASSERT_EQ(call(hostSelectorStart, host), 0);
        ASSERT_EQ(fake().lensEstimation.count, estimations + 1);
        // Kept from the first run, to be compared with the side of the kernels that the second
        // run's deconvolution receives.
        side = fake().lensEstimation.psfSide;
        ASSERT_EQ(call(hostSelectorFinish, host), 0);
        recorded = writtenPsfSize(host);
        EXPECT_EQ(levelOf(recorded), 4);
    }

    // The same picture replayed from the recorded action in a new host.
    TestHost replay(rgb16(20, 14));
    fillSmooth(replay);
    ASSERT_EQ(call(hostSelectorPrepare, replay), 0);
    // Uses the value finish really wrote instead of psfSizeItem(4), so the test covers the whole
    // way from a recorded action to its replay.
    prepareReplay(replay, {DescriptorItem::ofEnum(code("psfS"), code("psFt"), recorded), algorithmItem(0)});
    const int deconvolutions = fake().deconvolution.count + fake().deblur.count;
    ASSERT_EQ(call(hostSelectorStart, replay), 0);
    EXPECT_EQ(fake().lensEstimation.count, estimations + 1) << "the kernel file of the first run is reused";
    EXPECT_EQ(fake().deconvolution.count + fake().deblur.count, deconvolutions + 1);
    EXPECT_EQ(readBlock(replay).psfSizeIndex, 4);
    EXPECT_EQ(fake().deconvolution.psfSide, side) << "the kernels of level 4";
}

TEST_F(ScriptedRun, FiftySelectorSequencesLeaveNoThreadBehind)
{
    int afterFirst = 0;
    for (int i = 0; i < 50; ++i) {
        TestHost host(rgb16(8, 6));
        fillSmooth(host);
        testhost::installDriver({});
        ASSERT_EQ(call(hostSelectorParameters, host), 0);
        ASSERT_EQ(call(hostSelectorPrepare, host), 0);
        // The two remainders together go through all ten pairs of level and mode every ten rounds,
        // so each pair runs five times in the fifty.
        prepareReplay(host, {psfSizeItem(i % 5), algorithmItem(i % 2)});
        ASSERT_EQ(call(hostSelectorStart, host), 0);
        ASSERT_EQ(call(hostSelectorContinue, host), 0);
        ASSERT_EQ(call(hostSelectorFinish, host), 0);
        // The baseline is taken after one full sequence, because threads that start once and stay
        // are no leak. From then on a single extra thread fails the test.
        if (i == 0) afterFirst = threadCount();
        ASSERT_LE(threadCount(), afterFirst) << "sequence " << i;
    }
}

}  // namespace
