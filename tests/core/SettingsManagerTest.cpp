/*
 * Checks what the settings manager writes to the user's store and reads back, and how this affects
 * the process-wide values. Those values are the GPU switch, GPU availability, PSF sharing and the
 * default parameters. A restart is imitated within one process: a value is saved, the process-wide
 * copy is changed, and a new manager loads it again. Because of this change, a correct value can
 * only have come from the store. The fixture empties the store around each test and puts the
 * process-wide values back.
 */
#include <gtest/gtest.h>

#include <QSettings>
#include <filesystem>

#include "TestEnvironment.h"
#include "core/ProcessingSettings.h"
#include "core/SettingsManager.h"

namespace {

// Each test starts from an empty store and leaves the process-wide values as
// it found them.
class SettingsStore : public ::testing::Test {
protected:
    // The organization and application names have to match those that the manager uses, or the
    // tests would start from a store that was never emptied.
    void SetUp() override { QSettings(QSettings::NativeFormat, QSettings::UserScope, "Deblur", "Velkaro+").clear(); }
    void TearDown() override
    {
        QSettings(QSettings::NativeFormat, QSettings::UserScope, "Deblur", "Velkaro+").clear();
        setDefaultParameters(parameters);
        setGpuEnabled(gpu);
        setGpuAvailable(available);
        setPsfSharingEnabled(sharing);
    }
    // These members read the current values while the fixture is built, before SetUp and the test
    // body, so that TearDown can restore them.
    UIParameters parameters = defaultParameters();
    bool gpu = isGpuEnabled();
    bool available = gpuAvailable();
    bool sharing = isPsfSharingEnabled();
};

TEST_F(SettingsStore, FirstStartGivesTheDefaults)
{
    // A fresh store uses the GPU and shares nothing until the user agrees.
    setGpuEnabled(false);
    // Both switches start opposite to the expected defaults, so the load has to change them for
    // the checks to hold.
    setPsfSharingEnabled(true);
    SettingsManager manager;
    manager.loadGlobalSettings();
    EXPECT_TRUE(isGpuEnabled());
    EXPECT_FALSE(isPsfSharingEnabled());
    EXPECT_TRUE(manager.windowGeometry().isEmpty());

    const UIParameters loaded = manager.loadProcessingSettings();
    const UIParameters builtIn;
    EXPECT_EQ(loaded.psfSize, 2);
    EXPECT_FALSE(loaded.chromaticAberrations);
    EXPECT_EQ(loaded.deconvolutionType, DeconvolutionMethod::Regularized);
    EXPECT_DOUBLE_EQ(loaded.sharpness, -0.95);
    EXPECT_FALSE(loaded.denoising);
    EXPECT_EQ(loaded.denoisingIntensity, 25);
    EXPECT_EQ(loaded.algorithm, LensCorrection);
    EXPECT_EQ(loaded.iterationsNumber, builtIn.iterationsNumber);
}

TEST_F(SettingsStore, SavedParametersSurviveAndSeedNewImages)
{
    // The stored fields are moved away from the defaults that the first-start test expects, for
    // example the level from 2 to 4 and the sharpness from -0.95 to -2.25. A field lost on the way
    // would fall back and be noticed.
    UIParameters chosen;
    chosen.psfSize = 4;
    chosen.chromaticAberrations = true;
    chosen.deconvolutionType = DeconvolutionMethod::Fast;
    chosen.sharpness = -2.25;
    chosen.denoising = true;
    chosen.denoisingIntensity = 60;
    chosen.algorithm = MotionCorrection;
    chosen.iterationsNumber = 3;
    {
        SettingsManager manager;
        manager.saveProcessingSettings(chosen);
        // The geometry is raw bytes with control characters, not text. The length of 10 covers the
        // two escapes and the eight letters.
        manager.setWindowGeometry(QByteArray("\x01\x02geometry", 10));
    }
    // The same run: a new image starts from the saved values.
    ProcessingSettings images;
    // Saving also changes the defaults of the running process, so a new image gets level 4 without
    // any loading.
    images.initSettings("new");
    EXPECT_EQ(images.psfSize("new"), 4);
    EXPECT_EQ(images.algorithm("new"), MotionCorrection);

    // The process defaults go back to the built-in ones, as after a restart, so the 4 read below
    // must come from the store.
    setDefaultParameters(UIParameters());
    SettingsManager next;
    const UIParameters loaded = next.loadProcessingSettings();
    EXPECT_EQ(loaded.psfSize, 4);
    EXPECT_TRUE(loaded.chromaticAberrations);
    EXPECT_EQ(loaded.deconvolutionType, DeconvolutionMethod::Fast);
    EXPECT_DOUBLE_EQ(loaded.sharpness, -2.25);
    EXPECT_TRUE(loaded.denoising);
    EXPECT_EQ(loaded.denoisingIntensity, 60);
    EXPECT_EQ(loaded.algorithm, MotionCorrection);
    // Not a stored field.
    EXPECT_EQ(loaded.iterationsNumber, UIParameters().iterationsNumber);
    // Loading does more than return the record: it also makes it the process default, which the
    // image added at the end starts from.
    EXPECT_EQ(defaultParameters().psfSize, 4);
    EXPECT_EQ(next.windowGeometry(), QByteArray("\x01\x02geometry", 10));
    images.initSettings("later");
    EXPECT_DOUBLE_EQ(images.sharpness("later"), -2.25);
}

TEST_F(SettingsStore, SwitchesReachTheStoreOnlyWhenSaved)
{
    // The GPU has to count as available, because saving without one keeps the stored choice, as
    // the next test shows.
    setGpuAvailable(true);
    SettingsManager manager;
    setGpuEnabled(false);
    setPsfSharingEnabled(false);
    // Nothing has been saved yet, so loading brings back the default and overrides the switch set
    // just before.
    manager.loadGlobalSettings();
    EXPECT_TRUE(isGpuEnabled());

    setGpuEnabled(false);
    manager.saveGlobalSettings();
    // The switch is flipped after saving, so the false found below was read from the store and is
    // not simply left over.
    setGpuEnabled(true);
    SettingsManager next;
    next.loadGlobalSettings();
    EXPECT_FALSE(isGpuEnabled());
    EXPECT_FALSE(isPsfSharingEnabled());

    // A stored agreement is kept.
    setPsfSharingEnabled(true);
    next.saveGlobalSettings();
    setPsfSharingEnabled(false);
    SettingsManager third;
    third.loadGlobalSettings();
    EXPECT_TRUE(isPsfSharingEnabled());
}

TEST_F(SettingsStore, GpuForcedOffWithoutAGpuKeepsTheStoredChoice)
{
    // Both stored values are tried. With only one of them, a manager that always wrote the same
    // value would pass as well.
    for (bool stored : {true, false}) {
        SCOPED_TRACE(stored ? "stored on" : "stored off");
        setGpuAvailable(true);
        setGpuEnabled(stored);
        SettingsManager().saveGlobalSettings();

        // A start without a GPU forces the switch off for the run only.
        setGpuAvailable(false);
        SettingsManager manager;
        manager.loadGlobalSettings();
        // The user did not choose this value; it only reflects the missing GPU. The save that
        // follows must not replace the stored choice with it, so with "stored on" the last load
        // has to give true again.
        setGpuEnabled(false);
        manager.saveGlobalSettings();

        setGpuAvailable(true);
        SettingsManager().loadGlobalSettings();
        EXPECT_EQ(isGpuEnabled(), stored);
    }
}

TEST_F(SettingsStore, LivesInTheUsersConfigFolderUnderItsNames)
{
    {
        SettingsManager manager;
        manager.saveProcessingSettings(UIParameters());
    }
    // The organization name becomes the folder and the application name the file name, so changing
    // either would cut users off from their saved settings.
    const std::filesystem::path file = testenv::root() + "/xdg-config/Deblur/Velkaro+.conf";
    ASSERT_TRUE(std::filesystem::exists(file)) << file;
    const std::string text = testenv::readFile(file.string());
    EXPECT_NE(text.find("[UIParameters]"), std::string::npos);
    // The key names are part of the stored format and need not equal the field names:
    // chromaticAberrations is kept as chromaticAberrationsIsChecked. Renaming a key would make the
    // values already saved unreadable.
    EXPECT_NE(text.find("psfSize=2"), std::string::npos);
    EXPECT_NE(text.find("chromaticAberrationsIsChecked=false"), std::string::npos);
}

TEST_F(SettingsStore, ForeignValuesConvertAsQVariantDoes)
{
    QSettings(QSettings::NativeFormat, QSettings::UserScope, "Deblur", "Velkaro+")
        .setValue("UIParameters/psfSize", "not a number");
    SettingsManager manager;
    // The key exists, so the default of 2 does not apply. QVariant turns text that is not a number
    // into 0, and the level is taken as 0 without an error.
    EXPECT_EQ(manager.loadProcessingSettings().psfSize, 0);
}

}  // namespace
