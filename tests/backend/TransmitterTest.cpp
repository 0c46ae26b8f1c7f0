/*
 * Checks how step and iteration reports turn into progress values between 5 and 100, and how the
 * cancel flag and GPU warnings are passed on. The fixture's callbacks append to vectors that the
 * tests compare. The transmitter remembers the value it has reached, so each result depends on the
 * calls before it.
 */
#include "backend/Transmitter.h"

#include <gtest/gtest.h>

#include <QString>
#include <algorithm>
#include <vector>

namespace {

class TransmitterTest : public ::testing::Test {
protected:
    std::vector<int> values;
    std::vector<QString> texts;
    std::vector<int> warnings;
    // The callbacks write to the vectors through this, so the vectors are declared first and
    // outlive the transmitter.
    Transmitter transmitter{[this](int value, const QString& text) {
                                values.push_back(value);
                                texts.push_back(text);
                            },
                            [this](int code) { warnings.push_back(code); }};

    // Brings the bar to value through a phase of 100 one-point steps.
    void reach(int value)
    {
        // Step 0 opens a phase from the current value. The bar must stand at 0, as when new or
        // reset: from 20, step 50 of 100 would give 60, not 50. Values below 5 can't be reached,
        // because reports are raised to 5.
        transmitter.progress(0, 100, nullptr);
        transmitter.progress(value, 100, nullptr);
        ASSERT_EQ(values.back(), value);
        values.clear();
    }
};

TEST_F(TransmitterTest, StepPhaseSharesOutWhatIsLeft)
{
    reach(20);
    // From 20 there are 80 points left, so each of the 4 steps adds 20.
    for (int step = 0; step <= 4; ++step) transmitter.progress(step, 4, nullptr);
    EXPECT_EQ(values, (std::vector<int>{20, 40, 60, 80, 100}));
    EXPECT_EQ(texts.back(), "Camera shake reduction in progress...");
}

TEST_F(TransmitterTest, NeverBelowFive)
{
    transmitter.progress(0, 10, nullptr);
    transmitter.progress(1, 10, nullptr);
    // A negative step works out below 5 and is reported as 5.
    transmitter.progress(-3, 10, nullptr);
    EXPECT_EQ(values, (std::vector<int>{5, 10, 5}));
}

TEST_F(TransmitterTest, NeverAboveHundred)
{
    transmitter.progress(0, 4, nullptr);
    // At 25 points a step, step 7 would give 175, which is cut to 100.
    transmitter.progress(7, 4, nullptr);
    EXPECT_EQ(values.back(), 100);

    // An iteration phase from 90 spans -4 to 15 points.
    for (int round = 0; round < 40; ++round) {
        // The span differs from round to round, hence the repeats. The reset puts the bar back to
        // 0, which reach() needs.
        transmitter.resetProgressValue();
        reach(90);
        for (int i = 1; i <= 6; ++i) transmitter.iterationProgress(i, 1, 6, 1, nullptr);
        for (int value : values) EXPECT_LE(value, 100);
    }
}

TEST_F(TransmitterTest, IterationPhaseSpreadsItsSpanEvenly)
{
    for (int round = 0; round < 20; ++round) {
        transmitter.resetProgressValue();
        values.clear();
        for (int scale = 1; scale <= 3; ++scale)
            for (int iteration = 1; iteration <= 10; ++iteration)
                transmitter.iterationProgress(iteration, scale, 10, 3, nullptr);
        ASSERT_EQ(values.size(), 30u);
        // The span is 50 to 69 points; single-precision steps may lose the last one.
        EXPECT_GE(values.back(), 49);
        EXPECT_LE(values.back(), 69);
        // The last report stands for the whole span. If it is 60, each report is worth 2 points:
        // the first is expected at 5 because of the lower limit, and the tenth at 20. The
        // tolerance of 2 absorbs rounding.
        const double perReport = values.back() / 30.0;
        for (std::size_t i = 0; i < values.size(); ++i) {
            EXPECT_NEAR(values[i], std::max(5.0, (i + 1) * perReport), 2.0) << "report " << i;
            if (i > 0) {
                EXPECT_GE(values[i], values[i - 1]);
            }
        }
    }
}

TEST_F(TransmitterTest, NewPyramidRunStartsFromTheValueReached)
{
    reach(50);
    transmitter.iterationProgress(1, 1, 2, 1, nullptr);
    transmitter.iterationProgress(2, 1, 2, 1, nullptr);
    const int reached = values.back();
    // From 50 the span is 20 to 39 points.
    EXPECT_GE(reached, 69);
    // The two reports use up the whole span: 50 + 20 less one lost point is 69, and 50 + 39 is 89.
    EXPECT_LE(reached, 89);
    values.clear();
    // One of 100 iterations moves the bar by less than a point, so the report stays next to the
    // value reached. A run that started again from 50 would land far below it.
    transmitter.iterationProgress(1, 1, 100, 1, nullptr);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_GE(values[0], reached - 1);
    EXPECT_LE(values[0], reached + 1);
}

// Counts of 0 (a phase with nothing to share out, the plug-in's cancel poll)
// and below send nothing, but every call answers the cancel flag.
TEST_F(TransmitterTest, CallsWithoutCountsOnlyAnswerCancel)
{
    reach(20);
    struct Case {
        int step, count;
        int iterations, scales;
    };
    const Case cases[] = {{0, 0, 0, 0}, {1, 0, 0, 3}, {0, -2, 10, 0}, {2, -1, -1, 3}, {0, 0, 5, -2}};
    for (bool cancelFlag : {false, true}) {
        if (cancelFlag) transmitter.cancel();
        for (const Case& c : cases) {
            // Starts as the opposite of the expected answer, so a call that never writes the flag
            // fails.
            bool cancelled = !cancelFlag;
            transmitter.progress(c.step, c.count, &cancelled);
            EXPECT_EQ(cancelled, cancelFlag);
            cancelled = !cancelFlag;
            transmitter.iterationProgress(1, 1, c.iterations, c.scales, &cancelled);
            EXPECT_EQ(cancelled, cancelFlag);
        }
    }
    EXPECT_TRUE(values.empty());
    // The phase of steps before them still goes on where it was.
    transmitter.progress(40, 100, nullptr);
    // The phase opened in reach() began at 0 with one point a step, so step 40 gives 40. A phase
    // restarted from 20 would give 52.
    EXPECT_EQ(values, std::vector<int>{40});
}

TEST_F(TransmitterTest, CancelStaysUntilCleared)
{
    bool cancelled = true;
    transmitter.progress(0, 2, &cancelled);
    EXPECT_FALSE(cancelled);
    transmitter.cancel();
    transmitter.progress(1, 2, &cancelled);
    EXPECT_TRUE(cancelled);
    cancelled = false;
    transmitter.iterationProgress(1, 1, 4, 2, &cancelled);
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(transmitter.isCancelled());
    transmitter.clearCancel();
    transmitter.iterationProgress(0, 0, 0, 0, &cancelled);
    EXPECT_FALSE(cancelled);
    // The three calls with counts sent a value even while cancel was set; the last call, with zero
    // counts, sent none.
    EXPECT_EQ(values.size(), 3u);
}

TEST_F(TransmitterTest, PassesGpuWarningsOn)
{
    transmitter.gpuWarning(GpuWarning::NotEnoughGpuMemory);
    transmitter.gpuWarning(GpuWarning::NoGpu);
    EXPECT_EQ(warnings, (std::vector<int>{3, 4}));
    EXPECT_TRUE(values.empty());
}

}  // namespace
