/*
 * Checks three places where processing parameters live: the process-wide defaults, a table of
 * records by image hash, and a separate current record. Selecting an image copies its record out
 * of the table, and from then on the two are changed independently, the table by setters that take
 * a hash and the current record by those that do not. The file also checks the output paths kept
 * by hash, and that both classes can be copied through a QVariant.
 */
#include <gtest/gtest.h>

#include <QVariant>

#include "core/OutputSettings.h"
#include "core/ProcessingSettings.h"

namespace {

// Restores the process-wide default parameters after a test changes them.
class ProcessingSettingsTest : public ::testing::Test {
protected:
    void TearDown() override { setDefaultParameters(saved); }
    // The initializer runs when the fixture is built, before the test body can change the
    // defaults, so TearDown gives back the earlier values.
    UIParameters saved = defaultParameters();
    ProcessingSettings settings;
};

// The other fields keep their built-in values, so the level alone tells which record an answer
// came from.
UIParameters withPsfSize(int level)
{
    UIParameters p;
    p.psfSize = level;
    return p;
}

TEST_F(ProcessingSettingsTest, InitSettingsReplacesWithTheDefaults)
{
    settings.initSettings("h", withPsfSize(4));
    EXPECT_EQ(settings.psfSize("h"), 4);
    setDefaultParameters(withPsfSize(3));
    // Without given parameters the existing record is overwritten by the process defaults, so the
    // level goes from 4 to 3.
    settings.initSettings("h");
    EXPECT_EQ(settings.psfSize("h"), 3);
}

TEST_F(ProcessingSettingsTest, MissingEntriesAreBuiltInDefaultsNotTheProcessDefaults)
{
    // The process default is set to 3 and the built-in one is 2, which makes the two sources
    // distinguishable.
    setDefaultParameters(withPsfSize(3));
    EXPECT_EQ(settings.psfSize("none"), 2);
    EXPECT_EQ(settings.parameters("none").psfSize, 2);
    EXPECT_DOUBLE_EQ(settings.sharpness("none"), -0.95);

    settings.initSettings("added");
    // A setter on an unknown hash creates the record from the built-in values and changes one
    // field, so its level is 2. An image added through initSettings gets the process defaults and
    // has 3.
    settings.setSharpness("fresh", -2.0);
    EXPECT_EQ(settings.psfSize("added"), 3);
    EXPECT_EQ(settings.psfSize("fresh"), 2);
    EXPECT_DOUBLE_EQ(settings.sharpness("fresh"), -2.0);

    // Selecting an image without a record is allowed: the current record then takes the built-in
    // values. It is no link to the table, so changing it below does not create or alter an entry.
    settings.setCurrentImage("none");
    EXPECT_EQ(settings.currentParameters().psfSize, 2);
    EXPECT_EQ(settings.currentHash(), "none");
    // The current record is not the table entry.
    settings.setPsfSize(1);
    EXPECT_EQ(settings.psfSize("none"), 2);
}

TEST_F(ProcessingSettingsTest, PerImageAndCurrentSettersWriteTheirOwnRecord)
{
    settings.initSettings("a", UIParameters());
    // The record is copied here, before the setters below change the table. That is why the
    // current level is still 2 after the entry for "a" has become 4.
    settings.setCurrentImage("a");
    settings.setPsfSize("a", 4);
    settings.setAlgorithm("a", MotionCorrection);
    settings.setDeconvolutionType("a", DeconvolutionMethod::LucyRichardson);
    settings.setChromaticAberrationsState("a", true);
    settings.setDenoisingState("a", true);
    settings.setDenoisingIntensity("a", 70);
    settings.setSelectionRectangle("a", QRect(1, 2, 3, 4));
    settings.setIterationsNumber("a", 7);
    settings.setDoCorrect("a", false);
    settings.setFullImage("a", false);
    const UIParameters a = settings.parameters("a");
    EXPECT_EQ(a.psfSize, 4);
    EXPECT_EQ(a.algorithm, MotionCorrection);
    EXPECT_EQ(a.deconvolutionType, DeconvolutionMethod::LucyRichardson);
    EXPECT_TRUE(a.chromaticAberrations);
    EXPECT_TRUE(a.denoising);
    EXPECT_EQ(a.denoisingIntensity, 70);
    EXPECT_EQ(a.selectionRectangle, QRect(1, 2, 3, 4));
    EXPECT_EQ(a.iterationsNumber, 7);
    EXPECT_FALSE(a.doCorrect);
    EXPECT_FALSE(a.fullImage);
    // The current record was copied before and stays as it was.
    EXPECT_EQ(settings.psfSize(), 2);

    // The overloads without a hash write the current record only. The table entry for "a" still
    // has the sharpness -0.95 at the end.
    settings.setSharpness(-3.0);
    settings.setSmartSpot(QPoint(5, 6));
    settings.setDenoisingIntensity(10);
    EXPECT_DOUBLE_EQ(settings.sharpness(), -3.0);
    EXPECT_EQ(settings.currentParameters().smartSpot, QPoint(5, 6));
    EXPECT_EQ(settings.denoisingIntensity(), 10);
    EXPECT_DOUBLE_EQ(settings.sharpness("a"), -0.95);
}

TEST_F(ProcessingSettingsTest, ClearKeepsTheCurrentRecord)
{
    // Level 0 differs from the built-in 2. After clearing, "a" answers 2 because its entry is
    // missing, while the current record still answers 0.
    settings.initSettings("a", withPsfSize(0));
    settings.setCurrentImage("a");
    settings.clear();
    EXPECT_EQ(settings.psfSize("a"), 2);
    EXPECT_EQ(settings.currentParameters().psfSize, 0);
    EXPECT_EQ(settings.currentHash(), "a");
}

TEST_F(ProcessingSettingsTest, CopyForTheSaverThread)
{
    QObject parent;
    ProcessingSettings original(&parent);
    original.initSettings("a", withPsfSize(1));
    original.setCurrentImage("a");
    // The round trip through the variant has to carry the table, the current hash and the current
    // record, but not the parent, since the copy is meant for another thread.
    const ProcessingSettings copy = QVariant::fromValue(original).value<ProcessingSettings>();
    EXPECT_EQ(copy.parent(), nullptr);
    EXPECT_EQ(copy.psfSize("a"), 1);
    EXPECT_EQ(copy.currentHash(), "a");
    EXPECT_EQ(copy.currentParameters().psfSize, 1);
}

TEST(OutputSettingsTest, PathsByHash)
{
    OutputSettings outputs;
    EXPECT_TRUE(outputs.outputPath("none").isEmpty());
    outputs.setTemporaryPath("h", "/tmp/x_tmp.jpg");
    // Setting the temporary path alone creates no output path, so an image whose result is only
    // temporary still reports an empty one. The reverse holds as well: the output path set below
    // leaves the temporary one alone.
    EXPECT_TRUE(outputs.outputPath("h").isEmpty());
    EXPECT_EQ(outputs.temporaryPath("h"), "/tmp/x_tmp.jpg");
    outputs.setOutputPath("h", "/out/x_velk.jpg");
    EXPECT_EQ(outputs.temporaryPath("h"), "/tmp/x_tmp.jpg");
    outputs.setDestinationFolder("/out");

    const OutputSettings copy = QVariant::fromValue(outputs).value<OutputSettings>();
    EXPECT_EQ(copy.outputPath("h"), "/out/x_velk.jpg");
    EXPECT_EQ(copy.destinationFolder(), "/out");
}

}  // namespace
