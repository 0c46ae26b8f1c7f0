/*
 * Checks blind motion-kernel estimation and deblurring on images whose blur the tests make
 * themselves, so the true kernel is known. A sharp scene is blurred and given noise, the workflow
 * estimates a kernel from it, and the result is judged by correlation with the truth and by PSNR
 * against the sharp scene. Further tests cover flat input, worker counts, cancelling, memory kept
 * between steps and region choice. The tests share a fixture whose engine set holds a replaceable
 * pointer to the parallel engine; whoever plugs in a local engine must put the set's own back
 * before the local one is destroyed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "calculation/workflow/CPUCalculationWorkflow.h"
#include "interface/ILogDelegate.h"
#include "interface/Log.h"
#include "interface/MemoryPool.h"
#include "platform/HugePages.h"
#include "support/CancellingTransmitter.h"
#include "support/CpuEngineSet.h"
#include "support/PhotoImages.h"
#include "support/Photos.h"
#include "support/StatusMatchers.h"
#include "support/WorkerCountEngine.h"

namespace {
using Size = GeneralSize<std::size_t>;

// Edges, discs, thin lines and fine texture at random places, RGB; nothing
// periodic, which would let a shifted kernel explain the blur as well.
Photo syntheticScene(std::size_t width, std::size_t height)
{
    // The fixed seed gives the same scene on each call of the same size. Shapes take their draws
    // from one stream in order, so an added or removed draw changes everything after it.
    std::mt19937 random(11);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<double> plane(width * height);
    for (std::size_t y = 0; y < height; ++y)
        for (std::size_t x = 0; x < width; ++x) plane[y * width + x] = 0.25 + 0.3 * double(x) / double(width);
    // Sides run from 20 to 139 pixels before the image border cuts them. Later shapes overwrite
    // earlier ones.
    for (int r = 0; r < 12; ++r) {  // rectangles: straight edges
        const std::size_t x0 = std::size_t(unit(random) * width), y0 = std::size_t(unit(random) * height);
        const std::size_t x1 = std::min(width, x0 + 20 + std::size_t(unit(random) * 120));
        const std::size_t y1 = std::min(height, y0 + 20 + std::size_t(unit(random) * 120));
        const double level = unit(random);
        for (std::size_t y = y0; y < y1; ++y)
            for (std::size_t x = x0; x < x1; ++x) plane[y * width + x] = level;
    }
    // Radii run from 4 to 34 pixels. A centre may lie close to the border, in which case only part
    // of the disc is drawn.
    for (int d = 0; d < 40; ++d) {  // discs
        const double cx = unit(random) * width, cy = unit(random) * height, radius = 4 + 30 * unit(random);
        const double level = unit(random);
        for (std::size_t y = 0; y < height; ++y)
            for (std::size_t x = 0; x < width; ++x)
                if (std::hypot(x - cx, y - cy) < radius) plane[y * width + x] = level;
    }
    // Half a turn of angles is enough, since a line looks the same from either end. The two
    // levels, near black and near white, keep the lines visible on most backgrounds.
    for (int l = 0; l < 25; ++l) {  // thin lines
        const double x0 = unit(random) * width, y0 = unit(random) * height, angle = unit(random) * 3.14159;
        const double length = 40 + 200 * unit(random), level = unit(random) < 0.5 ? 0.05 : 0.95;
        // A step of half a pixel moves at most half a pixel along either axis, so the drawn pixels
        // leave no gaps.
        for (double t = 0; t < length; t += 0.5) {
            // Signed coordinates let the bounds test below catch a line that runs out on the left;
            // an unsigned type would wrap to a huge value instead.
            const long x = long(x0 + t * std::cos(angle)), y = long(y0 + t * std::sin(angle));
            if (x >= 0 && y >= 0 && x < long(width) && y < long(height)) plane[y * width + x] = level;
        }
    }
    // Each pixel in the left half of the bottom quarter gets its own level between 0.3 and 0.7.
    // This comes last, so it covers any shape that reached there.
    for (std::size_t y = height * 3 / 4; y < height; ++y)  // fine texture
        for (std::size_t x = 0; x < width / 2; ++x) plane[y * width + x] = 0.3 + 0.4 * unit(random);
    Photo p{width, height, 3, std::vector<double>(width * height * 3)};
    // The channels are one plane scaled by 0.8, 0.9 and 1.0, so edges fall in the same place in
    // all three. A level of 0.5 becomes 0.4, 0.45 and 0.5.
    for (std::size_t i = 0; i < width * height; ++i)
        for (std::size_t c = 0; c < 3; ++c)
            p.values[3 * i + c] = std::clamp(plane[i] * (0.8 + 0.1 * static_cast<double>(c)), 0.0, 1.0);
    return p;
}

// A gray photo as RGB.
Photo rgbPhoto(const std::string& name)
{
    const Photo gray = channelOf(loadPhoto(name), 0);
    Photo p{gray.width, gray.height, 3, std::vector<double>(gray.width * gray.height * 3)};
    for (std::size_t i = 0; i < gray.width * gray.height; ++i)
        for (std::size_t c = 0; c < 3; ++c) p.values[3 * i + c] = gray.values[i];
    return p;
}

// Normalised cross-correlation of two square kernels, best over integer shifts.
double bestCorrelation(const RawImage<float>& k, const Kernel& truth)
{
    // The truth's width serves as both height and width, and the estimate is read over the same
    // range, so it must be at least that large. The caller asserts its size first.
    const long n = static_cast<long>(truth.width);
    // -1 is the lowest value a correlation can take, and it is also what comes back if no shift
    // leaves weight in both kernels.
    double best = -1;
    for (long dy = -15; dy <= 15; ++dy)
        for (long dx = -15; dx <= 15; ++dx) {
            double dot = 0, a = 0, b = 0;
            for (long y = 0; y < n; ++y)
                for (long x = 0; x < n; ++x) {
                    // A blurred image fixes the kernel only up to a shift, because moving the
                    // kernel one way and the image the other gives the same blur. In one
                    // dimension, truth 1,0,0 and estimate 0,0,1 agree fully at dx = 2, where x = 0
                    // reads entry 2.
                    const long sx = x + dx, sy = y + dy;
                    const double t = truth.values[y * n + x];
                    const double e = (sx >= 0 && sy >= 0 && sx < n && sy < n) ? k.data()[sy * k.width() + sx] : 0.0;
                    dot += t * e;
                    a += t * t;
                    // Summed anew for each shift, as only entries still inside the window count.
                    // Weight pushed outside is read as zero and does not lower the score.
                    b += e * e;
                }
            // A shift can push all of the estimate's weight out of the window; b is then zero and
            // the division has to be skipped.
            if (a > 0 && b > 0) best = std::max(best, dot / std::sqrt(a * b));
        }
    return best;
}

class MotionDeblurTest : public ::testing::Test {
protected:
    CpuEngineSet<float> set;
    CalculationParameters<float> parameters;

    MotionDeblurTest()
    {
        parameters.motionDefaults();
        parameters.logEnabled = false;
    }
    // Noise is added after the blur, so the kernel does not smooth it, and before the conversion
    // to bytes.
    static IntImage<unsigned char> blurredCopy(const Photo& sharp, const Kernel& kernel)
    {
        Photo blurred = blurNaive(sharp, kernel);
        addNoise(blurred, 0.01, 7);
        return intImageOf(blurred);
    }
    // Estimates with a given number of workers. The engine lives only in this call, so the
    // delegate must point back to the set's own engine before returning. The status is checked
    // with EXPECT because ASSERT cannot be used in a function that returns a value; on failure the
    // caller still gets a grid and must check its kernel count.
    ImageGrid<float> estimate(const IntImage<unsigned char>& input, unsigned workers)
    {
        WorkerCountEngine<float> engine(&set.delegate, workers);
        set.delegate.parallel = &engine;
        CPUCalculationWorkflow<float, unsigned char> workflow(&set.delegate, nullptr);
        CalculationParameters<float> p = parameters;
        ImageGrid<float> grid;
        const Status status = workflow.estimateMotionPsf(input, p, grid);
        set.delegate.parallel = &set.parallel;
        EXPECT_FALSE(status.isError) << status.title << ": " << status.message;
        return grid;
    }
};

struct SceneCase {
    const char* scene;
    double correlation;  // least correlation of the estimate with the truth
    double gap;          // most dB the estimate's deblur may lose to the true kernel's
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SceneCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const SceneCase& c, std::ostream* out)
{
    *out << c.scene;
}

// WithParamInterface adds GetParam() to the existing fixture; TestWithParam would bring in a
// second Test base class.
class MotionDeblurSceneTest : public MotionDeblurTest, public ::testing::WithParamInterface<SceneCase> {};

TEST_P(MotionDeblurSceneTest, ShakeIsFoundAndRemoved)
{
    const std::string scene = GetParam().scene;
    const Photo sharp = scene == "synthetic" ? syntheticScene(768, 512) : rgbPhoto(scene);
    // Centred, so the truth deconvolves to an image in the original's place.
    const Kernel truth = centredShakeKernel(31);
    const IntImage<unsigned char> input = blurredCopy(sharp, truth);
    CPUCalculationWorkflow<float, unsigned char> workflow(&set.delegate, nullptr);

    ImageGrid<float> grid;
    CalculationParameters<float> p = parameters;
    ASSERT_FALSE(workflow.estimateMotionPsf(input, p, grid).isError);
    ASSERT_EQ(grid.kernels.size(), 1u);
    const RawImage<float>& k = grid.kernels[0];
    // The fixture sets no kernel size for this test, so 31 by 31 has to come from
    // motionDefaults(). The loops below index with a fixed 31 and rely on this check.
    ASSERT_EQ(k.size(), (Size{31, 31}));
    // mx / sum and my / sum give the centre of mass; indices run from 0 to 30, so the middle is
    // 15.
    double sum = 0, mx = 0, my = 0;
    std::size_t negatives = 0;
    for (std::size_t y = 0; y < 31; ++y)
        for (std::size_t x = 0; x < 31; ++x) {
            const double v = k.data()[y * 31 + x];
            negatives += v < 0 ? 1 : 0;
            sum += v;
            mx += v * x;
            my += v * y;
        }
    EXPECT_EQ(negatives, 0u);
    // Also catches NaN entries: they pass the count of negatives, since NaN < 0 is false, but they
    // make the sum NaN, which is near nothing.
    EXPECT_NEAR(sum, 1.0, 1e-4);
    // The centring moves by whole pixels until the centre of mass is within
    // half a pixel of the middle; a kernel a pixel off fails here.
    EXPECT_NEAR(mx / sum, 15.0, 0.5 + 1e-3);
    EXPECT_NEAR(my / sum, 15.0, 0.5 + 1e-3);
    // This score forgives a shift, which is why the position is tested separately above.
    EXPECT_GE(bestCorrelation(k, truth), GetParam().correlation);

    IntImage<unsigned char> deblurred;
    // Each call starts from a fresh copy of the settings, so nothing an earlier call may have
    // written to p can affect the outputs compared below.
    p = parameters;
    ASSERT_FALSE(workflow.deblur(input, p, deblurred).isError);
    // deblur ends in the same deconvolution, with this estimate as a one-grid list.
    IntImage<unsigned char> withEstimate;
    p = parameters;
    ASSERT_FALSE(workflow.deconvolveWithPsfs(input, {ImageGrid<float>(k, Size{1, 1})}, p, withEstimate).isError);
    // std::equal reads as many elements from the second image as the first one has, so the counts
    // must match before it runs.
    ASSERT_EQ(withEstimate.elementCount, deblurred.elementCount);
    EXPECT_TRUE(std::equal(deblurred.data(), deblurred.data() + deblurred.elementCount, withEstimate.data()));

    // Deconvolving with the true kernel shows what this deconvolution can reach at these settings.
    // Measuring against it separates errors of the estimate from losses the deconvolution has
    // anyway.
    RawImage<float> t(Size{31, 31});
    for (std::size_t i = 0; i < truth.values.size(); ++i) t.data()[i] = static_cast<float>(truth.values[i]);
    const std::deque<ImageGrid<float>> trueKernels{ImageGrid<float>(t, Size{1, 1})};
    IntImage<unsigned char> reference;
    p = parameters;
    ASSERT_FALSE(workflow.deconvolveWithPsfs(input, trueKernels, p, reference).isError);
    // The shift is recorded only for the deblurred image and serves the failure message.
    double shiftX = 0, shiftY = 0;
    const double before = registeredPsnr(photoOf(input), sharp, 32);
    const double after = registeredPsnr(photoOf(deblurred), sharp, 32, &shiftX, &shiftY);
    const double best = registeredPsnr(photoOf(reference), sharp, 32);
    // 3 dB means about half the mean squared error. With 24 dB before and 29 dB from the true
    // kernel, a gap of 1.5 asks for at least 27.5 dB, the stricter of the two limits.
    EXPECT_GE(after - before, 3.0) << before << " -> " << after;
    EXPECT_GE(after, best - GetParam().gap) << after << " (moved by " << shiftX << ", " << shiftY << ") vs " << best;
}

INSTANTIATE_TEST_SUITE_P(Scenes, MotionDeblurSceneTest,
                         ::testing::Values(SceneCase{"synthetic", 0.95, 1.5}, SceneCase{"coins.png", 0.8, 1.5}));

TEST_F(MotionDeblurTest, SharpInputGivesACompactKernelAndFlatInputAnError)
{
    parameters.psfSize = {15, 15};
    const Photo sharp = syntheticScene(256, 192);
    Photo noisy = sharp;
    addNoise(noisy, 0.01, 3);
    const ImageGrid<float> grid = estimate(intImageOf(noisy), 8);
    ASSERT_EQ(grid.kernels.size(), 1u);
    const RawImage<float>& k = grid.kernels[0];
    // The true kernel of an unblurred image is a single point, here at index 7 of 0 to 14. The 3
    // by 3 block around it must hold at least half the weight; a uniform kernel would have only
    // 9/225 = 0.04 there.
    double centre = 0;
    for (std::size_t y = 6; y <= 8; ++y)
        for (std::size_t x = 6; x <= 8; ++x) centre += k.data()[y * 15 + x];
    EXPECT_GE(centre, 0.5);

    // A texture-free image used to come back as a NaN kernel and success.
    Photo flat{256, 192, 3, std::vector<double>(256 * 192 * 3, 0.4)};
    CPUCalculationWorkflow<float, unsigned char> workflow(&set.delegate, nullptr);
    ImageGrid<float> none;
    // With every sample at 0.4 there is no edge to estimate from, so both the estimation alone and
    // the full deblur must report an error.
    const Status status = workflow.estimateMotionPsf(intImageOf(flat), parameters, none);
    EXPECT_TRUE(status.isError);
    IntImage<unsigned char> out;
    EXPECT_TRUE(workflow.deblur(intImageOf(flat), parameters, out).isError);
}

TEST_F(MotionDeblurTest, EstimateDoesNotDependOnRunOrWorkerCount)
{
    parameters.psfSize = {15, 15};
    const Photo sharp = syntheticScene(256, 192);
    const IntImage<unsigned char> input = blurredCopy(sharp, shakeKernel(15));
    // Comparing a with b shows an effect of the worker count; comparing b with c shows an effect
    // of thread timing at the same count.
    const ImageGrid<float> a = estimate(input, 1);
    const ImageGrid<float> b = estimate(input, 8);
    const ImageGrid<float> c = estimate(input, 8);
    ASSERT_EQ(a.kernels.size(), 1u);
    ASSERT_EQ(b.kernels.size(), 1u);
    ASSERT_EQ(c.kernels.size(), 1u);
    for (std::size_t i = 0; i < a.kernels[0].elementCount(); ++i) {
        // The tolerance leaves room for float sums taken in a different order. It is small against
        // an average entry, which is 1/225 or about 0.0044 in a kernel that sums to one.
        EXPECT_NEAR(a.kernels[0].data()[i], b.kernels[0].data()[i], 1e-5);
        EXPECT_NEAR(b.kernels[0].data()[i], c.kernels[0].data()[i], 1e-5);
    }
}

TEST_F(MotionDeblurTest, CancelAtAnyPollEndsWithTheCancelStatus)
{
    parameters.psfSize = {15, 15};
    // Progress reports are the points where a cancel can be requested, so without this flag the
    // transmitter would never be asked.
    parameters.reportProgress = true;
    const IntImage<unsigned char> input = intImageOf(syntheticScene(160, 128));
    for (int k : {1, 4, 9}) {
        // A new transmitter for each k, because its poll count grows over its lifetime.
        CancellingTransmitter transmitter(k);
        CPUCalculationWorkflow<float, unsigned char> workflow(&set.delegate, &transmitter);
        ImageGrid<float> grid;
        CalculationParameters<float> p = parameters;
        const Status status = workflow.estimateMotionPsf(input, p, grid);
        EXPECT_TRUE(status.isCancelled) << k;
        // Equality also proves that the workflow asks no more once it has been told to stop.
        EXPECT_EQ(transmitter.polls, k);
        EXPECT_EQ(grid.size(), (Size{1, 1}));
        // A cancelled run must not leave free blocks behind in the float pool.
        EXPECT_EQ(MemoryPool<float>::freeCount(), 0u);
    }
}

// The bytes kept for reuse when the final deconvolution starts (its log
// line) and when it starts its first channel (its progress report).
class KeptAtFinalStart : public ILogDelegate, public CancellingTransmitter {
public:
    std::size_t atLogLine = 0, atFirstChannel = 0;
    // Registers the object as the receiver of log messages for as long as it lives. The destructor
    // takes it out again, so no later message reaches a destroyed object.
    KeptAtFinalStart() { setMessageLogDelegate(this); }
    ~KeptAtFinalStart() override { setMessageLogDelegate(nullptr); }
    bool write(const char* text, int) override
    {
        // Tied to the wording of the log message: if that changes, atLogLine stays 0 and the test
        // below fails.
        if (std::string(text).find("Final non-blind image deconvolution") != std::string::npos)
            atLogLine = retainedHugePageBytes();
        return true;
    }
    void progress(int channel, int channels, bool* cancelled) override
    {
        if (channel == 0) atFirstChannel = retainedHugePageBytes();
        CancellingTransmitter::progress(channel, channels, cancelled);
    }
};

// Fresh pages cost a small photograph more than the work in them: what the
// estimation frees serves the final deconvolution, what the windows' weights
// free serves the channels, and nothing is kept once the operation returns.
TEST_F(MotionDeblurTest, SmallPhotographsPassFreedBlocksFromStepToStepAndKeepNoneAfter)
{
    parameters.psfSize = {15, 15};
    parameters.reportProgress = true;
    const IntImage<unsigned char> input = blurredCopy(syntheticScene(256, 192), shakeKernel(15));
    KeptAtFinalStart kept;
    CPUCalculationWorkflow<float, unsigned char> workflow(&set.delegate, &kept);
    // The count belongs to no object of this test, so it has to start at zero for the later checks
    // to say anything about this workflow.
    ASSERT_EQ(retainedHugePageBytes(), 0u);

    IntImage<unsigned char> output;
    CalculationParameters<float> p = parameters;
    ASSERT_FALSE(workflow.deblur(input, p, output).isError);
    EXPECT_GT(kept.atLogLine, 0u);
    EXPECT_EQ(retainedHugePageBytes(), 0u);

    // The deblur above may have set this as well; clearing it ties the next check to the second
    // operation.
    kept.atFirstChannel = 0;
    // A box kernel of 225 equal weights that sum to one. It is handed in directly, so no
    // estimation runs and the blocks counted at the first channel come from the deconvolution
    // itself.
    const std::deque<ImageGrid<float>> box{ImageGrid<float>(RawImage<float>(Size{15, 15}, 1.0f / 225), Size{1, 1})};
    p = parameters;
    ASSERT_FALSE(workflow.deconvolveWithPsfs(input, box, p, output).isError);
    EXPECT_GT(kept.atFirstChannel, 0u);
    EXPECT_EQ(retainedHugePageBytes(), 0u);
}

TEST_F(MotionDeblurTest, SmallRectangleIsAnInvalidRegion)
{
    const IntImage<unsigned char> input = intImageOf(syntheticScene(768, 512));
    CPUCalculationWorkflow<float, unsigned char> workflow(&set.delegate, nullptr);
    // The rectangle ends at 420 by 320, well inside the 768 by 512 image, so the error is about
    // its size and not its position.
    parameters.regionMode = 2;
    parameters.regionPosition = {10, 10};
    parameters.regionSize = {410, 310};
    ImageGrid<float> grid;
    const Status status = workflow.estimateMotionPsf(input, parameters, grid);
    EXPECT_TRUE(status.isError);
    EXPECT_EQ(status.title, "Invalid Region");
    EXPECT_EQ(grid.size(), (Size{1, 1}));
}

// The real tile runner on a fixed number of workers, counting the tiles that
// its parallel and extracting runs started outside a tile have finished.
class TileCountingEngine : public WorkerCountEngine<float> {
public:
    using WorkerCountEngine<float>::WorkerCountEngine;
    // Atomic because tiles finish on several workers at once while the transmitter reads the
    // count.
    std::atomic<int> tilesDone{0};

    void runTilesParallel(CuttingTileProducer producer, TileConsumer consumer, const Size& grid, const Size& tileSize,
                          const Size& step) override
    {
        WorkerCountEngine<float>::runTilesParallel(producer, counted(consumer), grid, tileSize, step);
    }
    void runTilesExtracting(CuttingTileProducer producer, TileConsumer consumer, const Size& grid, const Size& tileSize,
                            const Size& step) override
    {
        WorkerCountEngine<float>::runTilesExtracting(producer, counted(consumer), grid, tileSize, step);
    }

private:
    // Wraps a consumer so that a tile counts only after its work has returned. The lambda keeps
    // its own copy of the consumer but only a pointer to the engine, which must outlive the run.
    TileConsumer counted(TileConsumer consumer)
    {
        // A run started from inside a tile is part of that tile's work. Counting it too would turn
        // one outer tile with four inner ones into five.
        if (onTileWorker()) return consumer;
        return [this, consumer](const RawImage<float>& tile, const Size& index) {
            consumer(tile, index);
            ++tilesDone;
        };
    }
};

// Cancels at its N-th poll and keeps how many tiles had finished by then.
class TileCountingTransmitter : public CancellingTransmitter {
public:
    TileCountingTransmitter(const TileCountingEngine& engine, int cancelAt)
        : CancellingTransmitter(cancelAt),
          engine(engine)
    {
    }
    // Stays at -1 if the cancelling poll never comes, which sets that case apart from a cancel
    // with 0 tiles done.
    int tilesAtCancel = -1;

    void iterationProgress(int iteration, int scale, int perScale, int scales, bool* cancelled) override
    {
        // Read before the base class handles the poll, so polls still holds the number of earlier
        // ones: at the second poll it is 1, and 1 + 1 matches a cancelAt of 2. A report without a
        // cancel flag is not a poll.
        if (cancelled && polls + 1 == cancelAt) tilesAtCancel = engine.tilesDone.load();
        CancellingTransmitter::iterationProgress(iteration, scale, perScale, scales, cancelled);
    }
    // The same check for the other kind of report, because one poll count covers both.
    void progress(int step, int count, bool* cancelled) override
    {
        if (cancelled && polls + 1 == cancelAt) tilesAtCancel = engine.tilesDone.load();
        CancellingTransmitter::progress(step, count, cancelled);
    }

private:
    // Only a reference, so the engine must be created before the transmitter and outlive it.
    const TileCountingEngine& engine;
};

// A host that cancels at its first or second poll, with the automatic region
// on a 12-megapixel image. The region polls as it starts (no tile done yet)
// and then once per finished tile, so the cancel ends the work a few tiles
// in, where the first poll used to come only after the whole region (20
// score-map tiles, then the window sums).
TEST_F(MotionDeblurTest, CancelEarlyStopsTheAutomaticRegionEarly)
{
    IntImage<unsigned char> input(Size{4000, 3000}, 3, 8, false);
    // A checkerboard with cells 9 pixels wide and 13 high. i / 3 is the pixel, its remainder by
    // 4000 the column, and i / 12000 the row, as a row has 4000 * 3 values. Element 27 is column 9
    // of row 0: 1 + 0 is odd, which gives 200.
    for (std::size_t i = 0; i < input.elementCount; ++i)
        input.data()[i] = static_cast<unsigned char>(((i / 3) % 4000 / 9 + (i / 12000) / 13) % 2 ? 200 : 40);
    parameters.reportProgress = true;
    parameters.regionMode = 1;
    const int workers = 2;
    for (int cancelAt : {1, 2})
        for (int operation = 0; operation < 2; ++operation) {
            SCOPED_TRACE(testing::Message()
                         << (operation == 0 ? "estimateMotionPsf" : "deblur") << " cancel at " << cancelAt);
            // Created anew for each case so that the tile count starts at zero.
            TileCountingEngine engine(&set.delegate, workers);
            set.delegate.parallel = &engine;
            TileCountingTransmitter transmitter(engine, cancelAt);
            CPUCalculationWorkflow<float, unsigned char> workflow(&set.delegate, &transmitter);
            CalculationParameters<float> p = parameters;
            Status status;
            if (operation == 0) {
                ImageGrid<float> grid;
                status = workflow.estimateMotionPsf(input, p, grid);
            } else {
                IntImage<unsigned char> output;
                status = workflow.deblur(input, p, output);
            }
            set.delegate.parallel = &set.parallel;
            EXPECT_TRUE(status.isCancelled);
            // A cancel is reported apart from errors, so isError being false does not by itself
            // mean there is a result.
            EXPECT_FALSE(status.isError);
            EXPECT_EQ(transmitter.polls, cancelAt);
            if (cancelAt == 1) {
                EXPECT_EQ(transmitter.tilesAtCancel, 0);
                EXPECT_EQ(engine.tilesDone.load(), 0);
            } else {
                // The second poll follows the first tile, whatever finished beside it.
                EXPECT_GE(transmitter.tilesAtCancel, 1);
                // With two workers this allows 4 tiles at the poll and 8 by the end, still well
                // short of the 20 score-map tiles.
                EXPECT_LE(transmitter.tilesAtCancel, 2 * workers);
                // After the cancel only the tiles already running end.
                EXPECT_LE(engine.tilesDone.load(), transmitter.tilesAtCancel + 2 * workers);
            }
        }
}

// The region's polls leave the estimate as it was without them, bit for bit.
TEST_F(MotionDeblurTest, RegionPollsLeaveTheEstimateUnchanged)
{
    const IntImage<unsigned char> input = blurredCopy(syntheticScene(768, 512), shakeKernel(15));
    parameters.psfSize = {15, 15};
    parameters.regionMode = 1;
    // Both runs use four workers and the same settings, so the progress reports are the only
    // difference between them.
    auto run = [&](bool report, CancellingTransmitter* transmitter) {
        WorkerCountEngine<float> engine(&set.delegate, 4);
        set.delegate.parallel = &engine;
        CPUCalculationWorkflow<float, unsigned char> workflow(&set.delegate, transmitter);
        CalculationParameters<float> p = parameters;
        p.reportProgress = report;
        ImageGrid<float> grid;
        const Status status = workflow.estimateMotionPsf(input, p, grid);
        set.delegate.parallel = &set.parallel;
        EXPECT_FALSE(status.isError) << status.title << ": " << status.message;
        return grid;
    };
    CancellingTransmitter quiet;
    const ImageGrid<float> without = run(false, &quiet);
    // A transmitter is attached here too, which shows that the flag alone decides whether it is
    // polled.
    EXPECT_EQ(quiet.polls, 0);
    CancellingTransmitter polling;
    const ImageGrid<float> with = run(true, &polling);
    // Without this check the comparison could pass simply because neither run polled.
    EXPECT_GT(polling.polls, 0);
    ASSERT_EQ(without.kernels.size(), 1u);
    ASSERT_EQ(with.kernels.size(), 1u);
    ASSERT_EQ(without.kernels[0].size(), with.kernels[0].size());
    // Exact equality, unlike the 1e-5 allowed between worker counts. ASSERT stops at the first
    // differing entry instead of listing up to 225 of them.
    for (std::size_t i = 0; i < without.kernels[0].elementCount(); ++i)
        ASSERT_EQ(without.kernels[0].data()[i], with.kernels[0].data()[i]) << i;
}

}  // namespace
