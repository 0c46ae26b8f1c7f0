/*
 * Pins the starting values and small predicates of the correction parameters, the copying of a
 * task record, and the process-wide defaults and switches. Most of the work is on local records,
 * built anew for each check. The last test alone changes shared state: it writes through the
 * setters, reads back through the getters and then restores the starting values, so that the order
 * of tests does not matter.
 */
#include <gtest/gtest.h>

#include <QVariant>

#include "core/ProcessingTask.h"
#include "core/UIParameters.h"

namespace {

TEST(UIParameters, Defaults)
{
    UIParameters p;
    EXPECT_EQ(p.psfSize, 2);
    EXPECT_FALSE(p.chromaticAberrations);
    EXPECT_EQ(p.algorithm, LensCorrection);
    EXPECT_EQ(p.deconvolutionType, 0);
    EXPECT_EQ(p.iterationsNumber, 15);
    EXPECT_TRUE(p.doCorrect);
    EXPECT_TRUE(p.fullImage);
    EXPECT_DOUBLE_EQ(p.sharpness, -0.95);
    EXPECT_FALSE(p.hasSmartSpot());
    EXPECT_TRUE(p.selectionRectangle.isNull());
    // QRect gives right as left + width - 1, so a null rectangle at the origin has 0 + 0 - 1 = -1
    // here, and the same for bottom.
    EXPECT_EQ(p.selectionRectangle.right(), -1);
    EXPECT_EQ(p.selectionRectangle.bottom(), -1);
    EXPECT_TRUE(p.linearizeInput);
    EXPECT_FALSE(p.denoising);
    EXPECT_EQ(p.denoisingIntensity, 25);
}

TEST(UIParameters, SmartSpotIsAnyPointButTheOrigin)
{
    // One non-zero coordinate is enough, even a negative one; (0, 0) alone means that no spot is
    // set.
    const std::pair<QPoint, bool> cases[] = {
        {{0, 0}, false}, {{0, 5}, true}, {{5, 0}, true}, {{-1, 0}, true}, {{3, 4}, true}};
    for (const auto& [point, expected] : cases) {
        UIParameters p;
        p.smartSpot = point;
        EXPECT_EQ(p.hasSmartSpot(), expected) << point.x() << "," << point.y();
    }
}

TEST(UIParameters, LensSize4WithoutAberrations)
{
    struct Case {
        ProcessingMode mode;
        int level;
        bool aberrations;
        bool expected;
    };
    // The first row meets all three conditions; the next three break one each, and the last breaks
    // two.
    const Case cases[] = {
        {LensCorrection, 4, false, true},  {MotionCorrection, 4, false, false}, {LensCorrection, 4, true, false},
        {LensCorrection, 3, false, false}, {MotionCorrection, 4, true, false},
    };
    for (const Case& c : cases) {
        UIParameters p;
        p.algorithm = c.mode;
        p.psfSize = c.level;
        p.chromaticAberrations = c.aberrations;
        EXPECT_EQ(p.isLensSize4WithoutAberrations(), c.expected) << c.mode << " " << c.level << " " << c.aberrations;
    }
}

TEST(ProcessingTask, DefaultIsAStopTaskAndCopiesCarryEveryField)
{
    ProcessingTask stop;
    EXPECT_TRUE(stop.isStop);
    EXPECT_FALSE(stop.parametersFixed);
    EXPECT_TRUE(stop.inputPath.isEmpty() && stop.outputPath.isEmpty() && stop.hash.isEmpty());
    EXPECT_TRUE(stop.projectName.isEmpty());

    ProcessingTask task;
    // The values set here differ from the defaults, so a field lost in the copy would show.
    task.inputPath = "/in.jpg";
    task.outputPath = "/out.jpg";
    task.parameters.psfSize = 4;
    task.parameters.selectionRectangle = QRect(1, 2, 3, 4);
    task.hash = "h";
    task.isStop = false;
    task.projectName = "Trip";
    task.parametersFixed = true;

    // Without a valid type id the rest of the test has no meaning, hence the assertion that stops
    // it.
    ASSERT_GT(qRegisterMetaType<ProcessingTask>("ProcessingTask"), 0);
    ProcessingTask copy = QVariant::fromValue(task).value<ProcessingTask>();
    EXPECT_EQ(copy.inputPath, "/in.jpg");
    EXPECT_EQ(copy.outputPath, "/out.jpg");
    EXPECT_EQ(copy.parameters.psfSize, 4);
    EXPECT_EQ(copy.parameters.selectionRectangle, QRect(1, 2, 3, 4));
    EXPECT_EQ(copy.hash, "h");
    EXPECT_FALSE(copy.isStop);
    EXPECT_EQ(copy.projectName, "Trip");
    EXPECT_TRUE(copy.parametersFixed);
}

TEST(ProcessSettings, DefaultsAndSwitches)
{
    // Sharing starts off: nothing is uploaded before the user agrees.
    EXPECT_TRUE(isGpuEnabled());
    EXPECT_FALSE(isPsfSharingEnabled());
    EXPECT_EQ(defaultParameters().psfSize, 2);

    UIParameters changed;
    changed.psfSize = 0;
    changed.denoising = true;
    setDefaultParameters(changed);
    // 0 is a real level and has to come back as 0, not as the built-in 2.
    EXPECT_EQ(defaultParameters().psfSize, 0);
    EXPECT_TRUE(defaultParameters().denoising);
    setDefaultParameters(UIParameters());

    // Each switch is flipped while the other is read back, which shows that neither one drags the
    // other along.
    setGpuEnabled(false);
    EXPECT_FALSE(isGpuEnabled());
    EXPECT_FALSE(isPsfSharingEnabled());
    setPsfSharingEnabled(true);
    EXPECT_TRUE(isPsfSharingEnabled());
    EXPECT_FALSE(isGpuEnabled());
    setGpuEnabled(true);
    setPsfSharingEnabled(false);
}

}  // namespace
