/*
 * Tests the backend adapter at three depths. The first group checks how user settings become a
 * calculation record, without running a workflow. The next groups push images through process()
 * into a fake plug-in that counts calls and notes its last arguments, which shows when kernels are
 * estimated, cached, stored, cancelled or uploaded. The last group, built under
 * HAVE_COMPUTE_WRAPPER, runs a real plug-in on a blurred photograph and measures the gain. The
 * fake's state outlives a test, so the fixture resets its switches, takes a snapshot and compares
 * differences; a plug-in must be linked before an adapter's first call that loads plug-ins.
 */
#include "backend/BackendAdapter.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QUrl>
#include <climits>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "FakePlugins.h"
#include "StoreTestSupport.h"
#include "UploadProxy.h"
#include "backend/PsfFileStore.h"
#include "core/Paths.h"
#include "support/Locations.h"
#include "support/PhotoImages.h"
#include "support/Photos.h"

namespace fs = std::filesystem;

namespace {

using Size = GeneralSize<std::size_t>;

using storetest::parameters;

// Turns a thrown Status into a value, so a test can inspect its fields after the call. An empty
// result means the call returned normally; an exception of another type is not caught here and
// fails the test.
std::optional<Status> thrownBy(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Status& status) {
        return status;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// The workflow record built from the user's settings.

TEST(BackendAdapterParameters, LensLevelsFollowTheirTable)
{
    // Level 4 appears twice because the aberrations flag matters there: both rows keep side 19 and
    // initial kernel 11, but the flag turns edge selection off and lowers the channels from 4 to
    // 3.
    const struct {
        int level;
        bool aberrations;
        std::size_t side, initialKernel;
        bool edgeSelection;
        int channels;
    } cases[] = {
        {1, false, 5, 5, true, 4},   {2, false, 11, 11, true, 4}, {3, false, 15, 15, true, 4},
        {4, false, 19, 11, true, 4}, {4, true, 19, 11, false, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " aberrations " << c.aberrations);
        // Not const: the builder takes the settings by reference and may rewrite them, so the
        // algorithm is checked again after the call.
        UIParameters p = parameters(LensCorrection, c.level, c.aberrations);
        const CalculationParameters<float> r = BackendAdapter::buildCalculationParameters(p, 6000, 4000);
        EXPECT_EQ(p.algorithm, LensCorrection);
        EXPECT_EQ(r.psfSize, (Size{c.side, c.side}));
        EXPECT_EQ(r.estimation.initialKernelSize, (Size{c.initialKernel, c.initialKernel}));
        EXPECT_EQ(r.useEdgeSelection, c.edgeSelection);
        EXPECT_EQ(r.estimationChannels, c.channels);
        EXPECT_EQ(r.prediction.denoiseKind, 1);
        // The rest of the lens defaults stay.
        EXPECT_EQ(r.windowGrid, (Size{12, 8}));
        EXPECT_TRUE(r.spatiallyVarying);
        EXPECT_EQ(r.iterations, 8u);
        EXPECT_TRUE(r.logEnabled);
        EXPECT_TRUE(r.reportProgress);
        EXPECT_EQ(r.regionMode, 1);
    }
}

// The settings are an in-out argument. Lens level 0 is rewritten to motion in the caller's own
// record, and the 40 iterations set here are replaced by 8, so code that reads the settings after
// the build sees the mode that really runs. The record then has motion's single window and a
// kernel side of 11.
TEST(BackendAdapterParameters, LensLevelZeroRunsAsMotionForTheCallerToo)
{
    UIParameters p = parameters(LensCorrection, 0);
    p.iterationsNumber = 40;
    const CalculationParameters<float> r = BackendAdapter::buildCalculationParameters(p, 6000, 4000);
    EXPECT_EQ(p.algorithm, MotionCorrection);
    EXPECT_EQ(p.iterationsNumber, 8);
    EXPECT_EQ(r.iterations, 8u);
    EXPECT_EQ(r.psfSize, (Size{11, 11}));
    EXPECT_EQ(r.windowGrid, (Size{1, 1}));
    EXPECT_FALSE(r.spatiallyVarying);
    EXPECT_EQ(r.prediction.denoiseKind, 1);
}

// The kernel side depends on the pixel count in three bands: below 19.0 MP, 19.0 to 37.0 MP with
// both ends included, and above. 5000 x 3800 is exactly 19,000,000 and 7400 x 5000 exactly
// 37,000,000, while 7401 x 5000 is 37,005,000 and moves level 4 from 201 to 401. Level 0 gives 11
// in the three bands.
TEST(BackendAdapterParameters, MotionSideByMegapixelsAndLevel)
{
    const struct {
        int width, height;
        int sides[5];
    } cases[] = {
        {4000, 3000, {11, 21, 31, 61, 101}},      // 12 MP
        {6000, 4000, {11, 31, 61, 121, 201}},     // 24 MP
        {5000, 3800, {11, 31, 61, 121, 201}},     // 19.0 MP, lower edge included
        {7400, 5000, {11, 31, 61, 121, 201}},     // 37.0 MP, upper edge included
        {7401, 5000, {11, 61, 121, 201, 401}},    // just above
        {65536, 65536, {11, 61, 121, 201, 401}},  // wraps to 0 in a 32-bit product
    };
    // 65536 x 65536 is 2^32. A product cut to 32 bits would be 0 and fall in the lowest band,
    // giving 101 instead of 401 at level 4, so the count needs a wider type.
    for (const auto& c : cases)
        for (int level = 0; level <= 4; ++level) {
            SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " level " << level);
            EXPECT_EQ(BackendAdapter::motionPsfSize(c.width, c.height, level), c.sides[level]);
            UIParameters p = parameters(MotionCorrection, level);
            // Motion keeps the user's iteration count at each level, 0 included, unlike lens level
            // 0, which forces 8.
            p.iterationsNumber = 23;
            const CalculationParameters<float> r = BackendAdapter::buildCalculationParameters(p, c.width, c.height);
            const std::size_t side = static_cast<std::size_t>(c.sides[level]);
            EXPECT_EQ(r.psfSize, (Size{side, side}));
            EXPECT_EQ(r.iterations, 23u);
        }
}

TEST(BackendAdapterParameters, UserSettingsReachTheRecord)
{
    for (bool gpu : {true, false}) {
        // The GPU switch is a global setting and not part of the user's record, so both values are
        // tried to show that it is read while the record is built.
        setGpuEnabled(gpu);
        for (ProcessingMode mode : {LensCorrection, MotionCorrection}) {
            UIParameters p = parameters(mode, 2);
            p.deconvolutionType = DeconvolutionMethod::LucyRichardson;
            p.sharpness = -1.25;
            p.denoising = true;
            p.linearizeInput = false;
            const CalculationParameters<float> r = BackendAdapter::buildCalculationParameters(p, 640, 480);
            EXPECT_EQ(r.gpuAllowed, gpu);
            EXPECT_EQ(r.deconvolutionMethod, 2);
            // -1.25 has an exact float form, so the narrowing from the settings loses nothing and
            // plain equality is enough.
            EXPECT_EQ(r.sharpness, -1.25f);
            EXPECT_TRUE(r.denoise);
            EXPECT_FALSE(r.linearizeInput);
        }
    }
    // The switch outlives this test, so it is left off for whatever runs next in the process.
    setGpuEnabled(false);

    // The expected strengths fit 0.4 times the intensity, rounded to a whole number: 2 gives 0.8
    // and so 1, 99 gives 39.6 and so 40. INT_MAX guards against an integer multiplication that
    // would overflow before the scaling.
    const struct {
        int intensity;
        float strength;
    } strengths[] = {{0, 0}, {2, 1}, {25, 10}, {99, 40}, {100, 40}, {INT_MAX, 858993459.0f}};
    for (const auto& s : strengths) {
        UIParameters p = parameters(MotionCorrection, 1);
        p.denoisingIntensity = s.intensity;
        EXPECT_EQ(BackendAdapter::buildCalculationParameters(p, 640, 480).denoiseStrength, s.strength) << s.intensity;
    }

    // The point (0, 0) stands for no spot and gives region mode 1; one coordinate other than zero
    // is enough for mode 3. A negative coordinate is neither clamped nor refused: -3 wraps to the
    // std::size_t value that lies 3 below zero.
    const struct {
        QPoint spot;
        int mode;
        std::size_t x, y;
    } spots[] = {{{0, 0}, 1, 0, 0}, {{0, 5}, 3, 0, 5}, {{17, 0}, 3, 17, 0}, {{-3, 4}, 3, std::size_t(-3), 4}};
    for (const auto& s : spots) {
        UIParameters p = parameters(LensCorrection, 2);
        p.smartSpot = s.spot;
        const CalculationParameters<float> r = BackendAdapter::buildCalculationParameters(p, 640, 480);
        EXPECT_EQ(r.regionMode, s.mode) << s.spot.x() << ", " << s.spot.y();
        EXPECT_EQ(r.regionCenter, (Size{s.x, s.y}));
    }
}

// A level must be 0 to 4 in both modes. The values just outside and INT_MIN have to raise an error
// Status that names the level, before a table is indexed with it.
TEST(BackendAdapterParameters, LevelsOutsideTheTablesAreRefused)
{
    for (ProcessingMode mode : {LensCorrection, MotionCorrection})
        for (int level : {-1, 5, INT_MIN}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " level " << level);
            UIParameters p = parameters(mode, level);
            const std::optional<Status> thrown =
                thrownBy([&] { BackendAdapter::buildCalculationParameters(p, 640, 480); });
            ASSERT_TRUE(thrown);
            EXPECT_TRUE(thrown->isError);
            EXPECT_EQ(thrown->title, "Error");
            EXPECT_EQ(thrown->message, "Unsupported blur size level " + std::to_string(level));
            // The size lookup is also callable by itself, so it has to refuse a bad level without
            // relying on the record builder.
            EXPECT_TRUE(thrownBy([&] { BackendAdapter::motionPsfSize(640, 480, level); }));
        }
}

// ---------------------------------------------------------------------------
// One task through the adapter and the fake workflow plug-in.

FakePluginState& fake()
{
    // Returned by reference, since the tests both set switches in this state and read counters
    // from it while the adapter is using the plug-in.
    return fakePluginState("FakeWorkflowWrapper");
}

// Builds a three-channel image whose samples cycle through 0 to 36. Those values fit in 8 bits, so
// the same pattern serves for 8, 16 and 32-bit samples.
template <typename P>
IntImage<P> patternImage(std::size_t width, std::size_t height)
{
    IntImage<P> image(Size{width, height}, 3, sizeof(P) * 8, false);
    // Never the fake's deconvolution mark.
    for (std::size_t i = 0; i < image.elementCount; ++i) image.data()[i] = P(i % 37);
    return image;
}

// Gives each test a private plug-in folder, known switch positions and its own project name. The
// folder starts empty: a test decides when to call linkFake(), because the moment a plug-in
// appears is itself under test.
class BackendAdapterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X characters in this buffer, so the string holds the real
        // folder name afterwards. On failure it returns null and the set-up stops.
        std::string pattern = storetest::root() + "/common-XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern.data()));
        common = pattern;
        // The adapter's plug-in search follows this variable, so it must point at the temporary
        // folder before the first process() call.
        setenv("COMMONPROGRAMFILES", common.c_str(), 1);
        folder = fs::path(common) / "TVN shared" / "Velkaro+";
        fs::create_directories(folder);
        setPsfSharingEnabled(false);
        setGpuEnabled(false);
        // A switch left on by an earlier test would still be set, as the state is shared through
        // the process.
        fake().failAtCall = 0;
        fake().cancelAtCall = 0;
        fake().estimationWaitsForCancel = false;
        fake().gpuWarningCode = 0;
        // A copy, taken after the switches are reset. The counters are not zeroed between tests,
        // so the helpers below subtract these values to get the calls of the current test.
        before = fake();
        // The test's name becomes part of the project, which keeps kernel files of different tests
        // apart. unit() also mixes it into its digests.
        project = QString("adapter-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }
    void TearDown() override
    {
        unsetenv("COMMONPROGRAMFILES");
        // With an error code passed in, a failed removal does not throw out of the tear-down.
        std::error_code ignored;
        fs::remove_all(common, ignored);
    }

    // Call it once per test at most: creating a link that already exists throws. The sharing
    // fixture calls it in its own SetUp, so tests derived from that one must not repeat it.
    void linkFake() const
    {
        fs::create_symlink(fakePluginPath("FakeWorkflowWrapper"), folder / "FakeWorkflowWrapper.so");
    }

    // A unit of distinct content: its own file digest.
    ProcessingImage unit(int pixelType = 0, std::size_t width = 160, std::size_t height = 240)
    {
        MetaInformation meta;
        meta.filePath = "/photos/IMG_0042.JPG";
        // Two units of the same size and depth have equal pixels, so the digest alone tells them
        // apart. The counter goes up first: the second unit of a test hashes the project name
        // followed by 2.
        meta.fileDigest =
            QCryptographicHash::hash(project.toUtf8() + QByteArray::number(++units), QCryptographicHash::Md5);
        // These two tags return in the upload path, where the sharing tests look for them.
        meta.tags = {{"Lens", "Zoom 24-70mm f/2.8"}, {"Lens ID", "254"}};
        meta.width = width;
        meta.height = height;
        // Pixel types 0, 1 and 2 mean 8, 16 and 32-bit samples, so the depth in bits is 8 shifted
        // left by the type.
        switch (pixelType) {
        case 0: return ProcessingImage::fromImage8(patternImage<std::uint8_t>(width, height), meta);
        case 1: return ProcessingImage::fromWideImage(patternImage<std::uint16_t>(width, height), meta);
        default: return ProcessingImage::fromWideImage(patternImage<std::uint32_t>(width, height), meta);
        }
    }

    // Asks a separate store object for the path that belongs to this image and these settings. It
    // gives a location and does not promise that a file is there.
    QString kernelFile(const ProcessingImage& image, const UIParameters& p) const
    {
        return PsfFileStore(project).kernelFilePath(image.metaInformation(), p, false);
    }

    // created() and deleted() should agree once the adapter's calls have returned, including calls
    // that threw. A difference means a workflow was leaked or deleted twice.
    int created() const { return fake().createCalls - before.createCalls; }
    int deleted() const { return fake().workflowsDeleted - before.workflowsDeleted; }
    int released() const { return fake().releaseCalls - before.releaseCalls; }
    int operations() const { return fake().operationCalls - before.operationCalls; }
    // Adds motion and lens estimations, so a test can count them without caring which mode ran.
    int estimations() const
    {
        return fake().motionEstimation.count - before.motionEstimation.count + fake().lensEstimation.count -
               before.lensEstimation.count;
    }
    int deconvolutions() const { return fake().deconvolution.count - before.deconvolution.count; }

    std::string common;
    fs::path folder;
    // Counter values from the start of the test, the base for the differences above.
    FakePluginState before;
    QString project;
    int units = 0;
};

// Follows a kernel through its sources: the first call estimates, the second reuses the result,
// and a new adapter takes it from the project's kernel file. Each step is judged by how far the
// estimation count moves.
TEST_F(BackendAdapterTest, KernelsAreEstimatedOncePerImageAndSetting)
{
    linkFake();
    for (ProcessingMode mode : {MotionCorrection, LensCorrection}) {
        SCOPED_TRACE(mode == MotionCorrection ? "motion" : "lens");
        const UIParameters p = parameters(mode, 2);
        const ProcessingImage image = unit();
        const QString hash = QString("hash-%1").arg(mode);
        // The fake marks its kernels by mode, 1 for motion and 3 for lens. Finding the mark again
        // at deconvolution proves that the right kernels arrived, even when they came from the
        // file.
        const float mark = mode == MotionCorrection ? 1.0f : 3.0f;
        const std::size_t grids = mode == MotionCorrection ? 1 : 3;
        {
            // The block ends the first adapter's life, so the adapter after it has to find the
            // kernels by another way than this object's memory.
            BackendAdapter adapter;
            const int estimatedBefore = estimations();
            adapter.process(image, p, hash, project, true);
            adapter.process(image, p, hash, project, true);
            EXPECT_EQ(estimations() - estimatedBefore, 1);
            EXPECT_EQ(fake().deconvolution.gridCount, grids);
            EXPECT_EQ(fake().deconvolution.kernelMark, mark);
        }
        ASSERT_TRUE(QFileInfo(kernelFile(image, p)).isFile());

        // A new run finds the kernel file of the same content, under any hash.
        BackendAdapter adapter;
        int estimatedBefore = estimations();
        adapter.process(image, p, "another hash", project, true);
        EXPECT_EQ(estimations() - estimatedBefore, 0);
        EXPECT_EQ(fake().deconvolution.kernelMark, mark);
        // With the file gone, the same image, settings and hash are estimated again. The earlier
        // hit in the file is therefore not enough to answer a later call.
        ASSERT_TRUE(QFile::remove(kernelFile(image, p)));
        adapter.process(image, p, "another hash", project, true);
        EXPECT_EQ(estimations() - estimatedBefore, 1);
    }
    EXPECT_EQ(created(), deleted());
}

// Makes one operation fail at a time, first the estimation and then the deconvolution, to see what
// is kept, what is released and whether the same adapter still works afterwards.
TEST_F(BackendAdapterTest, AnEstimationErrorStoresNothing)
{
    linkFake();
    BackendAdapter adapter;
    const UIParameters p = parameters(MotionCorrection, 1);
    const ProcessingImage image = unit();
    storetest::LogMark mark;
    // failAtCall counts from the start of the process, so the next operation is the current count
    // plus one. No kernels exist yet, which makes that operation the estimation.
    fake().failAtCall = fake().operationCalls + 1;
    const std::optional<Status> thrown = thrownBy([&] { adapter.process(image, p, "h", project, true); });
    ASSERT_TRUE(thrown);
    EXPECT_TRUE(thrown->isError);
    EXPECT_EQ(thrown->title, "Fake failure");
    EXPECT_EQ(thrown->message, "Failed as asked");
    // Exactly one log entry: the failure must be reported, but not again by each layer it passes
    // through.
    EXPECT_EQ(mark.newText().count("Fake failure"), 1);
    // A call that fails in estimation makes no release call. Release is tied to the deconvolution
    // step, as the counts further down show.
    EXPECT_EQ(released(), 0);
    EXPECT_EQ(deconvolutions(), 0);
    EXPECT_FALSE(QFileInfo::exists(kernelFile(image, p)));
    EXPECT_EQ(created(), deleted());

    // The retry must estimate again, since the failed attempt left nothing to reuse. The failed
    // estimation is counted too, so the total is 2.
    adapter.process(image, p, "h", project, true);
    EXPECT_EQ(estimations(), 2);
    EXPECT_EQ(released(), 1);

    // A failing deconvolution still gives the device back.
    fake().failAtCall = fake().operationCalls + 1;
    EXPECT_TRUE(thrownBy([&] { adapter.process(image, p, "h", project, true); }));
    // Kernels were cached by the successful retry, so the operation that failed this time was the
    // deconvolution and the estimation count stays at 2.
    EXPECT_EQ(estimations(), 2);
    EXPECT_EQ(released(), 2);
    EXPECT_EQ(created(), deleted());
}

// A kernel estimated for a spot fits that spot and not the image as a whole, so it must reach
// neither the kernel file nor the memory cache. Two equal calls therefore cost two estimations,
// and the loop repeats this at the three sample depths.
TEST_F(BackendAdapterTest, SmartSpotEstimatesEveryCallAndStoresNothing)
{
    linkFake();
    BackendAdapter adapter;
    for (int pixelType : {0, 1, 2}) {
        SCOPED_TRACE(pixelType);
        UIParameters p = parameters(MotionCorrection, 2);
        p.smartSpot = {7, 9};
        const ProcessingImage image = unit(pixelType);
        const QString hash = QString("spot-%1").arg(pixelType);
        const int estimatedBefore = estimations();
        for (int call = 0; call < 2; ++call) {
            const ProcessingImage result = adapter.process(image, p, hash, project, true);
            EXPECT_EQ(result.pixelType(), pixelType);
            EXPECT_EQ(result.size(), image.size());
        }
        EXPECT_EQ(estimations() - estimatedBefore, 2);
        // The depth follows from the pixel type: 0 gives 8, 1 gives 16 and 2 gives 32 bits.
        const int bits = 8 << pixelType;
        // Estimation and deconvolution must get the same depth and region, so both recorded calls
        // are held against the same values.
        for (const FakeCall* call : {&fake().motionEstimation, &fake().deconvolution}) {
            EXPECT_EQ(call->sampleBits, bits);
            EXPECT_EQ(call->bitsPerSample, std::uint32_t(bits));
            EXPECT_EQ(call->regionMode, 3);
            EXPECT_EQ(call->regionCenterX, 7u);
            EXPECT_EQ(call->regionCenterY, 9u);
        }
        EXPECT_EQ(fake().pixelType, pixelType);
        EXPECT_FALSE(QFileInfo::exists(kernelFile(image, p)));
        // Nor the memory cache: without the spot the same image estimates.
        p.smartSpot = {0, 0};
        // Same hash and image as before, so a kernel kept from the spot calls would be found here.
        // The third estimation shows that none was.
        adapter.process(image, p, hash, project, true);
        EXPECT_EQ(estimations() - estimatedBefore, 3);
        EXPECT_EQ(fake().motionEstimation.regionMode, 1);
    }
}

// The two modes treat a selection differently. Motion estimates on the whole image and deconvolves
// a cut-out, which is pasted back or returned alone. Lens deconvolves the whole image and hands
// the selection to the plug-in as the area to correct.
TEST_F(BackendAdapterTest, SelectionIsCutForMotionAndPassedOnForLens)
{
    linkFake();
    BackendAdapter adapter;
    // Covers columns 10 to 109 and rows 20 to 219, which lies inside the 160 x 240 unit and leaves
    // a border on each side where a misplaced paste would show.
    const QRect selection(10, 20, 100, 200);
    const ProcessingImage image = unit(1);
    // Looks at the first of the pixel's three samples. It reads 16-bit data, so it suits only
    // units of pixel type 1.
    const auto marked = [](const ProcessingImage& u, std::size_t x, std::size_t y) {
        return u.data16()[(y * u.width() + x) * 3] == FakePluginState::kDeconvolvedMark;
    };
    // Works in both directions: a pixel inside the selection that lacks the mark fails, and so
    // does a marked pixel outside it.
    const auto onlySelectionMarked = [&](const ProcessingImage& u) {
        for (std::size_t y = 0; y < u.height(); ++y)
            for (std::size_t x = 0; x < u.width(); ++x)
                if (marked(u, x, y) != selection.contains(int(x), int(y))) return false;
        return true;
    };

    UIParameters motion = parameters(MotionCorrection, 1);
    motion.selectionRectangle = selection;
    const ProcessingImage pasted = adapter.process(image, motion, "m", project, true);
    EXPECT_EQ(pasted.size(), image.size());
    EXPECT_TRUE(onlySelectionMarked(pasted));
    EXPECT_EQ(fake().motionEstimation.inputWidth, 160u);
    EXPECT_EQ(fake().motionEstimation.inputHeight, 240u);
    EXPECT_EQ(fake().deconvolution.inputWidth, 100u);
    EXPECT_EQ(fake().deconvolution.inputHeight, 200u);

    // Without pasting, the cut-out itself comes back, so its coordinates start at 0 and its last
    // pixel is (99, 199).
    const ProcessingImage part = adapter.process(image, motion, "m", project, false);
    EXPECT_EQ(part.size(), QSize(100, 200));
    EXPECT_TRUE(marked(part, 0, 0));
    EXPECT_TRUE(marked(part, 99, 199));

    UIParameters lens = parameters(LensCorrection, 2);
    lens.selectionRectangle = selection;
    // The paste flag makes no difference for lens: the full-size picture comes back either way.
    for (bool paste : {true, false}) {
        const ProcessingImage whole = adapter.process(image, lens, "l", project, paste);
        EXPECT_EQ(whole.size(), image.size());
        EXPECT_TRUE(onlySelectionMarked(whole));
        EXPECT_EQ(fake().deconvolution.inputWidth, 160u);
        EXPECT_EQ(fake().deconvolution.correctionX, 10);
        EXPECT_EQ(fake().deconvolution.correctionY, 20);
        EXPECT_EQ(fake().deconvolution.correctionWidth, 100);
        EXPECT_EQ(fake().deconvolution.correctionHeight, 200);
    }
    // An empty rectangle is passed on with zero width and height, which is how a lens run without
    // a selection looks to the plug-in.
    lens.selectionRectangle = QRect();
    adapter.process(image, lens, "l", project, true);
    EXPECT_EQ(fake().deconvolution.correctionWidth, 0);
    EXPECT_EQ(fake().deconvolution.correctionHeight, 0);

    // Past the picture: the crop refuses, the workflow is still deleted.
    motion.selectionRectangle = QRect(100, 200, 100, 200);
    // The rectangle above would reach column 199 and row 399 of a 160 x 240 image. Kernels for
    // this hash are already cached, so the call gets as far as the crop and stops there, before
    // the deconvolution.
    const int deconvolvedBefore = deconvolutions();
    const std::optional<Status> thrown = thrownBy([&] { adapter.process(image, motion, "m", project, true); });
    ASSERT_TRUE(thrown);
    EXPECT_EQ(thrown->title, "Error");
    EXPECT_EQ(deconvolutions(), deconvolvedBefore);
    EXPECT_EQ(created(), deleted());
}

// With correction switched off there is no picture to return, so process() ends in an error Status
// even when the kernels are at hand. A workflow is still created and deleted, but no operation
// runs on it.
TEST_F(BackendAdapterTest, NoCorrectionWithCachedKernelsCallsNothing)
{
    linkFake();
    BackendAdapter adapter;
    UIParameters p = parameters(MotionCorrection, 2);
    const ProcessingImage image = unit();
    // This first call fills the cache. Without it the next one would have to estimate, and the
    // operation count would move.
    adapter.process(image, p, "h", project, true);
    const int createdBefore = created();
    const int operationsBefore = operations();
    p.doCorrect = false;
    const std::optional<Status> thrown = thrownBy([&] { adapter.process(image, p, "h", project, true); });
    ASSERT_TRUE(thrown);
    EXPECT_TRUE(thrown->isError);
    EXPECT_EQ(thrown->title, "Error");
    EXPECT_EQ(thrown->message, "doCorrect is false");
    EXPECT_EQ(created() - createdBefore, 1);
    EXPECT_EQ(created(), deleted());
    EXPECT_EQ(operations(), operationsBefore);
}

// The level is checked before the plug-ins are loaded, so a bad setting costs neither an
// initialization nor a workflow.
TEST_F(BackendAdapterTest, LevelsOutsideTheTablesStopBeforeAnyPlugInCall)
{
    linkFake();
    BackendAdapter adapter;
    for (ProcessingMode mode : {LensCorrection, MotionCorrection})
        for (int level : {-1, 5}) {
            const std::optional<Status> thrown =
                thrownBy([&] { adapter.process(unit(), parameters(mode, level), "h", project, true); });
            ASSERT_TRUE(thrown);
            EXPECT_EQ(thrown->message, "Unsupported blur size level " + std::to_string(level));
        }
    EXPECT_EQ(fake().initializeCalls, before.initializeCalls);
    EXPECT_EQ(created(), 0);
}

// Cancels a call while its estimation is running and then repeats it on the same adapter. The
// request has to end the first call without leaving a kernel file or touching the second call.
TEST_F(BackendAdapterTest, CancelFromAnotherThreadEndsTheCallAndOnlyThatCall)
{
    linkFake();
    BackendAdapter adapter;
    const UIParameters p = parameters(MotionCorrection, 1);
    const ProcessingImage image = unit();

    std::promise<void> started;
    // Progress is reported more than once, and a promise throws if it is set twice, so only the
    // first report may signal the other thread.
    bool first = true;
    QObject::connect(&adapter, &BackendAdapter::progressChanged, [&] {
        if (first) started.set_value();
        first = false;
    });
    // Waiting for the first progress report makes sure that process() has begun. A cancel sent
    // earlier would test the pending request, which the next test covers.
    std::thread canceller([&adapter, ready = started.get_future()]() mutable {
        ready.wait();
        adapter.cancel();
    });
    // Holds the fake's estimation until the cancel arrives. Otherwise it could finish first and
    // the outcome would depend on thread timing.
    fake().estimationWaitsForCancel = true;
    storetest::LogMark mark;
    const std::optional<Status> thrown = thrownBy([&] { adapter.process(image, p, "h", project, true); });
    // The thread uses the adapter and must be joined before the test goes on: destroying a
    // joinable std::thread ends the program.
    canceller.join();
    fake().estimationWaitsForCancel = false;
    ASSERT_TRUE(thrown);
    // A cancel is a result of its own kind: isCancelled is set and isError is not, so a caller can
    // tell it from a failure.
    EXPECT_FALSE(thrown->isError);
    EXPECT_TRUE(thrown->isCancelled);
    EXPECT_EQ(thrown->title, "Processing was cancelled by user");
    EXPECT_EQ(thrown->message, "");
    EXPECT_EQ(mark.newText().count("Processing was cancelled by user"), 1);
    EXPECT_FALSE(QFileInfo::exists(kernelFile(image, p)));

    EXPECT_EQ(adapter.process(image, p, "h", project, true).size(), image.size());
    EXPECT_EQ(created(), deleted());
}

// A cancel that arrives between calls stays pending. It ends the next call, even one with cached
// kernels, and is used up by it. clearCancel() drops the request, so a caller that starts new work
// should clear first if an old cancel may be left over.
TEST_F(BackendAdapterTest, LateCancelCancelsTheNextCallUnlessCleared)
{
    linkFake();
    BackendAdapter adapter;
    const UIParameters p = parameters(MotionCorrection, 1);
    const ProcessingImage image = unit();
    adapter.process(image, p, "h", project, true);

    adapter.cancel();
    std::optional<Status> thrown = thrownBy([&] { adapter.process(image, p, "h", project, true); });
    ASSERT_TRUE(thrown);
    EXPECT_TRUE(thrown->isCancelled);
    EXPECT_FALSE(thrownBy([&] { adapter.process(image, p, "h", project, true); }));

    adapter.cancel();
    adapter.clearCancel();
    EXPECT_FALSE(thrownBy([&] { adapter.process(image, p, "h", project, true); }));
}

// Finding no plug-ins counts as a finished scan, and its result is kept for the adapter's life.
// Each call then fails with the same message instead of searching the folder again.
TEST_F(BackendAdapterTest, EmptyPluginFolderFailsEveryCallAndIsScannedOnce)
{
    BackendAdapter adapter;
    for (int call = 0; call < 2; ++call) {
        const std::optional<Status> thrown =
            thrownBy([&] { adapter.process(unit(), parameters(MotionCorrection, 1), "h", project, true); });
        ASSERT_TRUE(thrown);
        EXPECT_EQ(thrown->title, "There is no active plugins");
        EXPECT_EQ(thrown->message, "No plugins were loaded");
    }
    // A plug-in put there later is not seen by this run.
    linkFake();
    EXPECT_TRUE(thrownBy([&] { adapter.process(unit(), parameters(MotionCorrection, 1), "h", project, true); }));
    EXPECT_EQ(fake().initializeCalls, before.initializeCalls);
}

// The counterpart of the empty folder: a scan that ends in a loading error is not remembered, so
// the same adapter recovers once the bad file is gone.
TEST_F(BackendAdapterTest, FailedLoadingIsTriedAgainOnTheNextCall)
{
    storetest::writeAll(QString::fromStdString((folder / "BrokenWrapper.so").string()), "not a module");
    BackendAdapter adapter;
    const std::optional<Status> thrown =
        thrownBy([&] { adapter.process(unit(), parameters(MotionCorrection, 1), "h", project, true); });
    ASSERT_TRUE(thrown);
    EXPECT_EQ(thrown->title, "Internal error occurred");
    fs::remove(folder / "BrokenWrapper.so");
    linkFake();
    EXPECT_FALSE(thrownBy([&] { adapter.process(unit(), parameters(MotionCorrection, 1), "h", project, true); }));
    // One initialization in total, since the fake was linked only after the first attempt had
    // failed.
    EXPECT_EQ(fake().initializeCalls - before.initializeCalls, 1);
}

TEST_F(BackendAdapterTest, ProgressAndGpuWarningsBecomeSignals)
{
    linkFake();
    BackendAdapter adapter;
    // Both spies must be attached before process() runs, as signals emitted earlier are not
    // recorded.
    QSignalSpy progress(&adapter, &BackendAdapter::progressChanged);
    QSignalSpy warnings(&adapter, &BackendAdapter::gpuWarning);
    fake().gpuWarningCode = 4;
    adapter.process(unit(), parameters(MotionCorrection, 1), "h", project, true);
    // At least two reports are needed to call it progress. Their values must stay within 5 to 100,
    // and the text must name the motion correction.
    ASSERT_GE(progress.count(), 2);
    for (const QList<QVariant>& report : progress) {
        EXPECT_GE(report[0].toInt(), 5);
        EXPECT_LE(report[0].toInt(), 100);
        EXPECT_EQ(report[1].toString(), "Camera shake reduction in progress...");
    }
    ASSERT_EQ(warnings.count(), 1);
    // The plug-in's plain code 4 has to arrive as the enum value NoGpu, so this also checks the
    // translation between the two.
    EXPECT_EQ(warnings[0][0].value<GpuWarning::GpuWarning>(), GpuWarning::NoGpu);
}

// ---------------------------------------------------------------------------
// What one correction shares with Opticount.

class BackendAdapterSharingTest : public BackendAdapterTest {
protected:
    // The base set-up comes first, because linkFake() needs the folder it creates and because it
    // switches sharing off. A test turns sharing on by applying an UploadConfig.
    void SetUp() override
    {
        BackendAdapterTest::SetUp();
        ASSERT_TRUE(proxy.start());
        linkFake();
    }
    // Upload settings and the sharing switch are global, so they are cleared here before the base
    // removes the folders.
    void TearDown() override
    {
        storetest::clearUploadSettings();
        setPsfSharingEnabled(false);
        BackendAdapterTest::TearDown();
    }

    // Lists the last path segment of each recorded request in the order of arrival, so a
    // comparison checks both the names and their sequence.
    QStringList sentNames() const
    {
        QStringList names;
        for (const RecordedRequest& request : proxy.requests)
            names << QUrl(QString::fromLatin1(request.target)).path().section('/', -1);
        return names;
    }

    UploadProxy proxy;
};

// A complete correction sends three files in a fixed order: the kernel file, its text companion
// and the statistics. The last is named after the image digest in hex, the level and the mode,
// which gives the ending .2.Motion.sts here.
TEST_F(BackendAdapterSharingTest, WholeImageSendsKernelFileTextAndStatistics)
{
    storetest::UploadConfig().apply();
    BackendAdapter adapter;
    const UIParameters p = parameters(MotionCorrection, 2);
    const ProcessingImage image = unit();
    adapter.process(image, p, "h", project, true);
    const QString kernelName = QFileInfo(kernelFile(image, p)).fileName();
    const QString key = QString::fromLatin1(image.metaInformation().fileDigest.toHex());
    EXPECT_EQ(sentNames(), (QStringList{kernelName, kernelName + ".txt", key + ".2.Motion.sts"}));
    // The path begins with a slash, so section 1 is its first folder. It joins the two lens tags,
    // with spaces and the slash turned into underscores: Zoom 24-70mm f/2.8 and 254 become
    // Zoom_24-70mm_f_2.8_254.
    for (const RecordedRequest& request : proxy.requests)
        EXPECT_EQ(QUrl(QString::fromLatin1(request.target)).path().section('/', 1, 1), "Zoom_24-70mm_f_2.8_254");
    // Statistics files do not stay behind in the project folder after they have been sent.
    EXPECT_TRUE(QDir(profilesFolder() + "/" + project).entryList({"*.sts"}, QDir::Files).isEmpty());
}

TEST_F(BackendAdapterSharingTest, PastedSelectionSendsNoStatistics)
{
    storetest::UploadConfig().apply();
    BackendAdapter adapter;
    UIParameters p = parameters(MotionCorrection, 2);
    p.selectionRectangle = QRect(10, 20, 100, 200);
    const ProcessingImage image = unit();
    adapter.process(image, p, "h", project, true);
    const QString kernelName = QFileInfo(kernelFile(image, p)).fileName();
    EXPECT_EQ(sentNames(), (QStringList{kernelName, kernelName + ".txt"}));

    // The same selection handed back alone does write them.
    adapter.process(image, p, "h", project, false);
    // Two requests came from the first call and one is new. The kernels were reused, so their two
    // files are not sent a second time.
    ASSERT_EQ(proxy.requests.size(), 3);
    EXPECT_TRUE(sentNames().last().endsWith(".2.Motion.sts"));
}

// The filter plug-in's build: kernels are stored and shared as ever, no
// statistics at any depth, whether the result is whole or a cut-out.
TEST_F(BackendAdapterSharingTest, WithoutStatisticsOnlyTheKernelFileIsSent)
{
    storetest::UploadConfig().apply();
    BackendAdapter adapter(BackendAdapter::Statistics::None);
    for (int pixelType : {0, 1, 2}) {
        SCOPED_TRACE(pixelType);
        for (bool wholeImage : {true, false}) {
            SCOPED_TRACE(wholeImage ? "whole image" : "selection handed back alone");
            // Each combination is judged by its own requests, so those of the round before must
            // go.
            proxy.requests.clear();
            UIParameters p = parameters(MotionCorrection, 2);
            if (!wholeImage) p.selectionRectangle = QRect(10, 20, 100, 200);
            const ProcessingImage image = unit(pixelType);
            // Depth and kind of result are both part of the hash, which keeps a kernel cached in
            // one round from serving another.
            const QString hash = QString("%1-%2").arg(pixelType).arg(wholeImage);
            const ProcessingImage result = adapter.process(image, p, hash, project, false);
            EXPECT_EQ(result.pixelType(), pixelType);
            EXPECT_EQ(result.width(), wholeImage ? image.width() : 100u);
            EXPECT_EQ(fake().deconvolution.sampleBits, 8 << pixelType);
            ASSERT_TRUE(QFileInfo(kernelFile(image, p)).isFile());
            const QString kernelName = QFileInfo(kernelFile(image, p)).fileName();
            EXPECT_EQ(sentNames().join(", "), kernelName + ", " + kernelName + ".txt");
        }
    }
    EXPECT_TRUE(QDir(profilesFolder() + "/" + project).entryList({"*.sts"}, QDir::Files).isEmpty());

    UIParameters p = parameters(LensCorrection, 2);
    // With correction off and no kernels yet, the estimation still runs, and its kernel file is
    // stored and sent before the error is thrown. That accounts for the two requests, while the
    // deconvolution count does not move.
    p.doCorrect = false;
    proxy.requests.clear();
    const int deconvolvedBefore = deconvolutions();
    const ProcessingImage image = unit(1);
    const std::optional<Status> thrown = thrownBy([&] { adapter.process(image, p, "off", project, true); });
    ASSERT_TRUE(thrown);
    EXPECT_EQ(thrown->title, "Error");
    EXPECT_EQ(thrown->message, "doCorrect is false");
    EXPECT_EQ(deconvolutions(), deconvolvedBefore);
    EXPECT_TRUE(QFileInfo(kernelFile(image, p)).isFile());
    EXPECT_EQ(proxy.requests.size(), 2);
    EXPECT_EQ(created(), deleted());
}

// Consent, endpoint and sharing are each required. A case takes away one of them and keeps the
// other defaults, so a missing check cannot hide behind another.
TEST_F(BackendAdapterSharingTest, NothingIsSentWithoutConsentEndpointOrSharing)
{
    const struct {
        const char* name;
        void (*change)(storetest::UploadConfig&);
    } cases[] = {
        {"no consent", [](storetest::UploadConfig& c) { c.consent = false; }},
        {"no endpoint", [](storetest::UploadConfig& c) { c.endpoint.clear(); }},
        {"sharing off", [](storetest::UploadConfig& c) { c.sharing = false; }},
    };
    BackendAdapter adapter;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Settings of the previous case would otherwise still be in force when the next one is
        // applied.
        storetest::clearUploadSettings();
        storetest::UploadConfig config;
        c.change(config);
        config.apply();
        const UIParameters p = parameters(MotionCorrection, 2);
        const ProcessingImage image = unit();
        adapter.process(image, p, c.name, project, true);
        // The kernel file proves that the correction ran and stored its result, so the empty
        // request list is not just the effect of an early failure.
        EXPECT_TRUE(QFileInfo(kernelFile(image, p)).isFile());
        EXPECT_TRUE(proxy.requests.isEmpty());
    }
}

// ---------------------------------------------------------------------------
// The built compute plug-in on this machine (its CPU engines).

#ifdef HAVE_COMPUTE_WRAPPER
class BackendAdapterComputeTest : public BackendAdapterTest {
protected:
    // Builds a test photograph with a known answer: a sharp crop, the same crop blurred by a known
    // kernel, and noise on top. The real plug-in is linked instead of the fake, so the fake's
    // counters say nothing here.
    void SetUp() override
    {
        BackendAdapterTest::SetUp();
        fs::create_symlink(locations::computeWrapper(), folder / "ComputeWrapper.so");
        // A tinted crop of a sample photograph, shaken in linear light.
        const Photo gray = channelOf(loadPhoto("coins.png"), 0);
        sharp = Photo{288, 224, 3, std::vector<double>(288 * 224 * 3)};
        // The factors differ, so the channels are not copies of each other, and they lie below 1,
        // so no sample gets brighter than in the source.
        const double tint[3] = {0.95, 0.8, 0.65};
        for (std::size_t y = 0; y < sharp.height; ++y)
            for (std::size_t x = 0; x < sharp.width; ++x)
                for (std::size_t c = 0; c < 3; ++c) sharp.at(x, y, c) = gray.at(x + 48, y + 40) * tint[c];
        truth = centredShakeKernel(21);
        // Blur adds up light, so the samples are decoded from sRGB, blurred and encoded again.
        // Blurring the encoded values would give a picture that does not match the kernel.
        Photo linear = sharp;
        for (double& v : linear.values) v = srgbDecode(v);
        Photo blurred = blurNaive(linear, truth);
        for (double& v : blurred.values) v = srgbEncode(v);
        // Noise is added after the blur, as a sensor would add it; added earlier, it would be
        // smoothed away with the picture.
        addNoise(blurred, 0.01, 5);
        input = blurred;
        meta.filePath = "/photos/coins.TIF";
        meta.tags = {{"Lens", "Prime 35mm"}, {"Lens ID", "7"}};
        meta.width = sharp.width;
        meta.height = sharp.height;
    }

    // Also stores the digest in the shared meta record. Call it before passing meta to the kernel
    // store, or the file is written under another digest and process() does not find it.
    ProcessingImage inputUnit(const char* digestText)
    {
        meta.fileDigest = QCryptographicHash::hash(digestText, QCryptographicHash::Md5);
        return ProcessingImage::fromWideImage(toIntImage<std::uint16_t>(input), meta);
    }

    Photo sharp;
    Photo input;
    Kernel truth;
    MetaInformation meta;
    // Level 1 at 288 x 224, about 0.06 MP, gives a motion kernel side of 21, the same as the
    // kernel used for the blur.
    const UIParameters p = parameters(MotionCorrection, 1);
};

// Places the true kernel in the project's store before the adapter runs. This separates the
// deconvolution from the estimation: a poor result here cannot be blamed on a badly estimated
// kernel.
TEST_F(BackendAdapterComputeTest, TrueKernelFromItsFileDeblursWithoutEstimating)
{
    const ProcessingImage image = inputUnit("with file");
    RawImage<float> kernel(Size{21, 21});
    for (std::size_t i = 0; i < truth.values.size(); ++i) kernel.data()[i] = float(truth.values[i]);
    // Motion uses one window for the whole image, hence the 1 x 1 grid around the kernel.
    PsfFileStore(project).writeKernels({ImageGrid<float>(kernel, Size{1, 1})}, meta, p);
    const QString path = kernelFile(image, p);
    const QByteArray stored = storetest::readAll(path);
    ASSERT_FALSE(stored.isEmpty());

    BackendAdapter adapter;
    const ProcessingImage result = adapter.process(image, p, "with file", project, true);
    // Unchanged bytes show that the run did not replace the file with a kernel of its own.
    EXPECT_EQ(storetest::readAll(path), stored);
    ASSERT_EQ(result.pixelType(), 1);
    const double before = registeredPsnr(input, sharp, 32);
    const double after = registeredPsnr(toPhoto(result.image16()), sharp, 32);
    // The bound is on the gain over the blurred input and not on the final quality: if the input
    // scores 25 dB, the result needs at least 28.
    EXPECT_GE(after - before, 3.0) << before << " -> " << after;
}

TEST_F(BackendAdapterComputeTest, EstimatedKernelDeblursAndIsStored)
{
    const ProcessingImage image = inputUnit("without file");
    const QString path = kernelFile(image, p);
    // A kernel file already in place would be used instead, and the estimation would go untested.
    ASSERT_FALSE(QFileInfo::exists(path));
    BackendAdapter adapter;
    const ProcessingImage result = adapter.process(image, p, "without file", project, true);
    EXPECT_TRUE(QFileInfo(path).isFile());
    const double before = registeredPsnr(input, sharp, 32);
    const double after = registeredPsnr(toPhoto(result.image16()), sharp, 32);
    // An estimated kernel is less exact than the true one, so 2 dB of gain is enough here against
    // 3 in the test above.
    EXPECT_GE(after - before, 2.0) << before << " -> " << after;
}
#endif

}  // namespace
