/*
 * Checks the text that records the figures of a correction, the name of its file and its upload.
 * StatisticsTest gives each test a folder named after it and covers the text on local files.
 * SharingTest adds a running proxy, applied upload settings, a project and image metadata, then
 * reads what the proxy received. Kernels are stored before the statistics are written, so the
 * indices into proxy.requests depend on that order. Upload settings and the sharing switch outlive
 * a test object, so TearDown resets both.
 */
#include "backend/CorrectionStatistics.h"

#include <gtest/gtest.h>

#include <cstring>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include "StoreTestSupport.h"
#include "UploadProxy.h"
#include "backend/PsfFileStore.h"
#include "core/Paths.h"

namespace {

// Each label is padded to 31 characters, which lines up the colons in the file. The order is the
// order of the lines in the text; entry 3 appears only for lens corrections of level 1.
const char* const kLabels[] = {
    "Correction mode (Lens+/Motion+)", "Speed vs Quality (1-3)         ", "Blur size                      ",
    "Chromatic aberrations on/off   ", "Sharpness parameter            ", "Denoise on/off                 ",
    "Deconvolution time (in seconds)",
};

using storetest::parameters;

class StatisticsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = QString::fromStdString(storetest::root()) + "/stats-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        QDir().mkpath(folder);
    }
    void TearDown() override
    {
        storetest::clearUploadSettings();
        // A test may leave sharing off, so it is switched on again for whichever test runs next.
        setPsfSharingEnabled(true);
    }
    QString folder;
};

TEST_F(StatisticsTest, LinesOfAMotionCorrection)
{
    UIParameters p = parameters(MotionCorrection, 3);
    // Fast is expected as 2 on the "Speed vs Quality" line.
    p.deconvolutionType = DeconvolutionMethod::Fast;
    p.sharpness = -0.95;
    p.denoising = true;
    const QString path = folder + "/motion.sts";
    CorrectionStatistics::writeLines(path, p, 42);
    // Entry 3 is left out because a motion correction has no aberration line. Comparing the whole
    // text also catches an extra line, a changed order or a lost final newline.
    const QString expected = QString(kLabels[0]) + ": MOTION+\n" + kLabels[1] + ": 2\n" + kLabels[2] + ": 3\n" +
                             kLabels[4] + ": -0.95\n" + kLabels[5] + ": on\n" + kLabels[6] + ": 42\n";
    EXPECT_EQ(QString::fromUtf8(storetest::readAll(path)), expected);
    for (const char* label : kLabels) EXPECT_EQ(std::strlen(label), 31u);
}

// The aberration flag shows as on or off at lens level 1 only. In the other rows it is true and
// must still write nothing.
TEST_F(StatisticsTest, OnlyLensLevelOneHasTheAberrationLine)
{
    const struct {
        UIParameters p;
        const char* line;  // nullptr: no aberration line
    } cases[] = {
        {parameters(LensCorrection, 1, true), "on"},      {parameters(LensCorrection, 1, false), "off"},
        {parameters(LensCorrection, 4, true), nullptr},   {parameters(LensCorrection, 2, true), nullptr},
        {parameters(MotionCorrection, 1, true), nullptr},
    };
    for (const auto& c : cases) {
        const QString path = folder + "/lens.sts";
        // All rows write the same file, so each write has to replace the last: text left from a
        // level 1 row would still contain "Chromatic" in the rows that forbid it.
        CorrectionStatistics::writeLines(path, c.p, 1);
        const QString text = QString::fromUtf8(storetest::readAll(path));
        EXPECT_EQ(text.startsWith(QString(kLabels[0]) + ": " + (c.p.algorithm ? "MOTION+" : "LENS+")), true);
        if (c.line) {
            EXPECT_TRUE(text.contains(QString(kLabels[3]) + ": " + c.line + "\n"));
        } else {
            EXPECT_FALSE(text.contains("Chromatic"));
        }
    }
}

TEST_F(StatisticsTest, FileNamesCarryKeyLevelAndMode)
{
    const QString key = "00112233445566778899aabbccddeeff";
    // Lens level 4 without aberrations is named as level 2, while with them it keeps its 4.
    EXPECT_EQ(CorrectionStatistics::statisticsFilePath("/p", key, parameters(LensCorrection, 4, false)),
              "/p/" + key + ".2.Lens.sts");
    EXPECT_EQ(CorrectionStatistics::statisticsFilePath("/p", key, parameters(LensCorrection, 4, true)),
              "/p/" + key + ".4.Lens.sts");
    // The separator is added even after a folder that ends in one, so "/p/" gives "/p//".
    EXPECT_EQ(CorrectionStatistics::statisticsFilePath("/p/", key, parameters(MotionCorrection, 3)),
              "/p//" + key + ".3.Motion.sts");
}

// The whole sharing road of one correction against the stand-in store.
class SharingTest : public StatisticsTest {
protected:
    void SetUp() override
    {
        StatisticsTest::SetUp();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without
        // its proxy.
        ASSERT_TRUE(proxy.start());
        storetest::UploadConfig().apply();
        project = QString("share-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        meta.filePath = "/photos/IMG_7.CR2";
        // These 16 bytes appear as 32 hex digits at the start of each uploaded name.
        meta.fileDigest = QByteArray::fromHex("0f1e2d3c4b5a69788796a5b4c3d2e1f0");
        meta.tags = {{"Lens", "Zoom 24-70mm f/2.8"}, {"Lens ID", "254"}, {"Model", "Camera"}};
    }
    void TearDown() override
    {
        const storetest::UploadConfig config;
        // The mark is a member and so is taken before SetUp; neither credential may appear in the
        // log text added since then.
        const QString log = mark.newText();
        EXPECT_FALSE(log.contains(QString::fromLatin1(config.secret)));
        EXPECT_FALSE(log.contains(config.accessKeyId));
        StatisticsTest::TearDown();
    }

    // What one correction does: store the kernels, then share its figures.
    void correct(const UIParameters& p)
    {
        PsfFileStore store(project);
        std::vector<RawImage<float>> kernels(4, RawImage<float>(std::vector<float>(9, 0.5f).data(), {3, 3}));
        store.writeKernels({ImageGrid<float>(kernels, {2, 2})}, meta, p);
        // The switch is read at this point and handed over, unlike in the tests that pass true
        // themselves.
        CorrectionStatistics statistics(isPsfSharingEnabled());
        statistics.write(profilesFolder() + "/" + project, "Zoom 24-70mm f/2.8_254", meta.fileDigest.toHex(), p, 42);
    }

    QStringList stsFiles() const
    {
        // Hidden files are listed too, so a leftover with a leading dot would also be found.
        return QDir(profilesFolder() + "/" + project).entryList({"*.sts"}, QDir::Files | QDir::Hidden);
    }

    UploadProxy proxy;
    QString project;
    MetaInformation meta;
    storetest::LogMark mark;
};

TEST_F(SharingTest, KernelFileTextAndStatisticsGoUpInOrder)
{
    UIParameters p = parameters(MotionCorrection, 3);
    p.deconvolutionType = DeconvolutionMethod::Fast;
    p.denoising = true;
    correct(p);

    const QString base = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
    const QString kernelPath = profilesFolder() + "/" + project + "/" + base + ".CR2.Motion.3.A.psf";
    // Fatal, because the loop and the checks below index the first three requests.
    ASSERT_EQ(proxy.requests.size(), 3);
    const QStringList names = {base + ".CR2.Motion.3.A.psf", base + ".CR2.Motion.3.A.psf.txt", base + ".3.Motion.sts"};
    for (int i = 0; i < 3; ++i) {
        const QUrl url(QString::fromLatin1(proxy.requests[i].target));
        EXPECT_EQ(url.host(), "velk-psf.localhost");
        // Spaces and the slash become underscores, while dots and hyphens stay: "Zoom 24-70mm
        // f/2.8_254" becomes "Zoom_24-70mm_f_2.8_254".
        EXPECT_EQ(url.path(), "/Zoom_24-70mm_f_2.8_254/" + names[i]);
    }
    EXPECT_EQ(proxy.requests[0].body, storetest::readAll(kernelPath));  // as sealed
    EXPECT_EQ(proxy.requests[1].body, "Lens: Zoom 24-70mm f/2.8\nLens ID: 254\nModel: Camera\n");
    EXPECT_TRUE(proxy.requests[2].body.startsWith("Correction mode (Lens+/Motion+): MOTION+\n"));
    EXPECT_TRUE(proxy.requests[2].body.endsWith("Deconvolution time (in seconds): 42\n"));
    // The statistics file is gone once uploaded, whereas the kernel file could still be read
    // above.
    EXPECT_TRUE(stsFiles().isEmpty());
}

// The same level 4 gives two numbers: 5 in the kernel file name and 2 in the statistics name.
TEST_F(SharingTest, LensLevelFourWithoutAberrationsIsLevelTwoInTheStatistics)
{
    PsfFileStore store(project);
    KernelList<float> three;
    std::vector<RawImage<float>> kernels(1, RawImage<float>(std::vector<float>(9, 0.5f).data(), {3, 3}));
    for (int g = 0; g < 3; ++g) three.emplace_back(kernels, GeneralSize<std::size_t>(1, 1));
    const UIParameters p = parameters(LensCorrection, 4, false);
    store.writeKernels(three, meta, p);
    CorrectionStatistics(true).write(profilesFolder() + "/" + project, "L_1", meta.fileDigest.toHex(), p, 3);
    ASSERT_EQ(proxy.requests.size(), 3);
    // The question mark starts the query, so matching it shows that the name ends there.
    EXPECT_TRUE(proxy.requests[0].target.contains(".CR2.Lens.5.A.psf?"));
    EXPECT_TRUE(proxy.requests[2].target.contains("0f1e2d3c4b5a69788796a5b4c3d2e1f0.2.Lens.sts?"));
}

TEST_F(SharingTest, NoRequestAndNoStatisticsFileWithoutConsentOrSharing)
{
    const struct {
        const char* name;
        void (*change)(storetest::UploadConfig&);
    } cases[] = {
        {"sharing off", [](storetest::UploadConfig& c) { c.sharing = false; }},
        {"no consent", [](storetest::UploadConfig& c) { c.consent = false; }},
        {"no bucket", [](storetest::UploadConfig& c) { c.bucket.clear(); }},
        {"no secret", [](storetest::UploadConfig& c) { c.secret.clear(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a value set by the previous row could stand in for the one this row
        // removes.
        storetest::clearUploadSettings();
        storetest::UploadConfig config;
        c.change(config);
        config.apply();
        // A statistics file written (even if deleted again) would replace this one.
        QDir().mkpath(profilesFolder() + "/" + project);
        const QString path = CorrectionStatistics::statisticsFilePath(
            profilesFolder() + "/" + project, meta.fileDigest.toHex(), parameters(MotionCorrection, 2));
        storetest::writeAll(path, "sentinel");
        // Passing true leaves the settings as the only thing that can stop the write.
        CorrectionStatistics(true).write(profilesFolder() + "/" + project, "L_1", meta.fileDigest.toHex(),
                                         parameters(MotionCorrection, 2), 1);
        EXPECT_EQ(storetest::readAll(path), "sentinel");
        // The sentinel is itself an .sts file and would fail the stsFiles check below.
        QFile::remove(path);
        correct(parameters(MotionCorrection, 3));
        // The proxy keeps its requests across rows, so one sent in an earlier row would show here
        // as well.
        EXPECT_TRUE(proxy.requests.isEmpty());
        EXPECT_TRUE(stsFiles().isEmpty());
        setPsfSharingEnabled(true);
    }
}

}  // namespace
