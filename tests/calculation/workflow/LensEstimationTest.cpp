/*
 * Runs the lens blur estimation as a whole, from an 8-bit photo to a grid of kernels for each
 * colour. The main test blurs a known scene with a known field, compares each window's estimate
 * with the true kernel at its centre, then deconvolves with the estimates and measures the gain.
 * The others steer estimateLensPsfs through turned grids, odd sizes, unusable input and
 * cancellation. That call reports failure by its returned Status and also writes to the record
 * passed in, so a record used twice does not start from the same state.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "calculation/olamat/Windows.h"
#include "calculation/workflow/CPUCalculationWorkflow.h"
#include "interface/ILogDelegate.h"
#include "interface/Log.h"
#include "interface/MemoryPool.h"
#include "support/CancellingTransmitter.h"
#include "support/CpuEngineSet.h"
#include "support/LensBlurField.h"
#include "support/LogCapture.h"
#include "support/PhotoImages.h"
#include "support/Photos.h"

namespace {
using Size = GeneralSize<std::size_t>;
using Kernels = std::deque<ImageGrid<float>>;

// The record the host builds for lens correction at blur level 3.
CalculationParameters<float> lensLevel3()
{
    CalculationParameters<float> p;
    // Loads the defaults first; the assignments below override them and would be lost the other
    // way round.
    p.lensDefaults();
    p.psfSize = {15, 15};
    // Kept equal to psfSize. Records below that shrink one shrink the other as well.
    p.estimation.initialKernelSize = {15, 15};
    p.useEdgeSelection = true;
    // Mode 4 estimates on a grey mix, so a single estimate has to serve all three colours.
    p.estimationChannels = 4;
    p.prediction.denoiseKind = 1;
    p.reportProgress = true;
    p.linearizeInput = true;
    p.bitsPerSample = 8;
    p.logEnabled = false;
    p.sharpness = -0.95f;  // the user's default sharpness
    return p;
}

// Light adds up linearly, so the photo is decoded, blurred and encoded again. This matches
// linearizeInput in the record: blurring the encoded values would give a blur that the true
// kernels do not describe.
Photo lensBlurInLinearLight(const Photo& sharp, const LensBlurField& field)
{
    Photo linear = sharp;
    for (double& v : linear.values) v = srgbDecode(v);
    Photo blurred = lensBlur(linear, field, 15);
    for (double& v : blurred.values) v = srgbEncode(v);
    return blurred;
}

// A gray photo mirrored and turned into six distinct 512 x 512 tiles of a
// 1536 x 1024 RGB scene, so every window holds photographed texture.
Photo texturedScene()
{
    const Photo gravel = channelOf(loadPhoto("gravel.png"), 0);
    const Photo brick = channelOf(loadPhoto("brick.png"), 0);
    const std::size_t side = 512;
    Photo scene{3 * side, 2 * side, 3, std::vector<double>(3 * side * 2 * side * 3)};
    for (std::size_t ty = 0; ty < 2; ++ty)
        for (std::size_t tx = 0; tx < 3; ++tx) {
            // Tiles are numbered 0 to 5, row by row; even ones use gravel, odd ones brick.
            const std::size_t tile = ty * 3 + tx;
            const Photo& source = tile % 2 == 0 ? gravel : brick;
            for (std::size_t y = 0; y < side; ++y)
                for (std::size_t x = 0; x < side; ++x) {
                    // Tiles 2 and 3 are mirrored left to right, tiles 3 to 5 top to bottom, and
                    // tile 4 also has its axes swapped. Pixel (0, 0) of tile 3 thus reads (511,
                    // 511), and no two tiles of one photo are alike.
                    std::size_t sx = tile & 2 ? side - 1 - x : x, sy = tile >= 3 ? side - 1 - y : y;
                    if (tile == 4) std::swap(sx, sy);
                    const double v = source.at(sx, sy);
                    // Squeezes values from 0..1 into 0.1..0.9, which leaves room for blur and
                    // noise without clipping.
                    for (std::size_t c = 0; c < 3; ++c)
                        scene.at(tx * side + x, ty * side + y, c) = std::clamp(0.1 + 0.8 * v, 0.0, 1.0);
                }
        }
    return scene;
}

Kernel kernelOf(const RawImage<float>& k)
{
    Kernel out{k.width(), k.height(), std::vector<double>(k.elementCount())};
    for (std::size_t i = 0; i < out.values.size(); ++i) out.values[i] = k.data()[i];
    return out;
}

// Works on its own copy, so the caller's window order survives the sort. With an even count it
// returns the upper of the two middle values, index 48 of 96. The input must not be empty.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

class LensEstimationTest : public ::testing::Test {
protected:
    CpuEngineSet<float> set;
    // Built without a transmitter, so these runs cannot be cancelled even though the record asks
    // for progress. The engine set is declared first because the workflow points into it.
    CPUCalculationWorkflow<float, unsigned char> workflow{&set.delegate, nullptr};
};

TEST_F(LensEstimationTest, TexturedSceneGivesTheFieldsKernelsAndADeblurGain)
{
    const Photo sharp = texturedScene();
    LensBlurField field;
    // The field has to know the photo's size before use, since the true kernel is looked up by
    // pixel position.
    field.width = sharp.width;
    field.height = sharp.height;
    Photo blurred = lensBlurInLinearLight(sharp, field);
    // Noise is added after the blur; added before, it would be smoothed along with the scene.
    addNoise(blurred, 0.01, 3);
    const IntImage<unsigned char> input = intImageOf(blurred);

    CalculationParameters<float> p = lensLevel3();
    Kernels kernels;
    const Status status = workflow.estimateLensPsfs(input, p, kernels);
    // Stops the test here, since the checks below index into the grids.
    ASSERT_FALSE(status.isError) << status.title << ": " << status.message;
    ASSERT_EQ(kernels.size(), 3u);
    for (const ImageGrid<float>& grid : kernels) {
        ASSERT_EQ(grid.gridSize, (Size{12, 8}));
        // 12 * 8 windows, one kernel each.
        ASSERT_EQ(grid.kernels.size(), 96u);
        ASSERT_EQ(grid.kernels.front().size(), (Size{15, 15}));
    }

    // The window centres of the grid the kernels belong to.
    const Windows<float> windows(&set.delegate, Size{sharp.width, sharp.height}, Size{12, 8}, p.windowFunction,
                                 p.windowOverlap);
    std::vector<double> ncc;
    // A zero-mean NCC that forgives shifts is lenient: a round Gaussian of
    // a suitable width already scores high, so the estimate must beat it.
    const std::vector<double> guessSigmas = {0.8, 1.0, 1.3, 1.7, 2.2};
    // One list of scores for each sigma, so each width is judged over the same windows as the
    // estimate.
    std::vector<std::vector<double>> guessNcc(guessSigmas.size());
    for (std::size_t y = 0; y < 8; ++y)
        for (std::size_t x = 0; x < 12; ++x) {
            const RawImage<float>& k = kernels[0].kernelAt(x, y);
            double sum = 0;
            for (std::size_t i = 0; i < k.elementCount(); ++i) sum += k.data()[i];
            // A kernel that sums to 1 keeps the brightness of the image.
            EXPECT_NEAR(sum, 1.0, 1e-4) << "window " << x << ", " << y;
            // Compares buffer addresses, not contents: the three grids must share one set of
            // kernels instead of holding copies.
            for (std::size_t c = 1; c < 3; ++c)
                EXPECT_EQ(kernels[c].kernelAt(x, y).data(), k.data()) << "grayscale estimate serves every channel";
            // A window starts at its index times the step, and half a window further on is its
            // centre. With a step of 100 and a window of 200, window 1 would be centred at 200.
            const double cx = double(x * windows.step().width) + double(windows.windowSize().width) / 2;
            const double cy = double(y * windows.step().height) + double(windows.windowSize().height) / 2;
            // The blur changes across the image, so each window is held against the kernel at its
            // own centre.
            const Kernel truth = trueKernelAt(field, cx, cy, 15);
            ncc.push_back(kernelNcc(kernelOf(k), truth));
            for (std::size_t g = 0; g < guessSigmas.size(); ++g)
                guessNcc[g].push_back(kernelNcc(gaussianKernel(15, guessSigmas[g]), truth));
        }
    const double medianNcc = median(ncc);
    std::printf("median window NCC %.3f (min %.3f)\n", medianNcc, *std::min_element(ncc.begin(), ncc.end()));
    // The median decides, so a few windows with poor texture do not fail the test.
    EXPECT_GE(medianNcc, 0.8);
    double bestGuess = 0;
    // Picks the sigma that does best in hindsight, which makes the comparison as hard as one fixed
    // round kernel can make it.
    for (const std::vector<double>& g : guessNcc) bestGuess = std::max(bestGuess, median(g));
    std::printf("best round Gaussian: median NCC %.3f\n", bestGuess);
    EXPECT_GT(medianNcc, bestGuess + 0.02);

    IntImage<unsigned char> deblurred;
    const Status deconvolved = workflow.deconvolveWithPsfs(input, kernels, p, deblurred);
    ASSERT_FALSE(deconvolved.isError) << deconvolved.title << ": " << deconvolved.message;
    const double before = psnr(photoOf(input), sharp, 32);
    const double after = psnr(photoOf(deblurred), sharp, 32);
    std::printf("PSNR blurred %.2f dB, deblurred %.2f dB\n", before, after);
    // A gain of 2 dB means that the mean squared error fell by a factor of about 1.6.
    EXPECT_GE(after - before, 2.0);
}

// Uniform noise in [0.1, 0.9]: structure everywhere, nothing clipped.
IntImage<unsigned char> noiseImage(std::size_t width, std::size_t height, std::size_t channels)
{
    std::vector<unsigned char> samples(width * height * channels);
    // A fixed start value gives the same image on each run.
    std::uint32_t state = 7;
    for (unsigned char& s : samples) {
        state = state * 1664525u + 1013904223u;
        // Uses the high byte, since the low bits of such a generator repeat after short periods.
        // 26 plus 0 to 203 gives 26 to 229, or about 0.10 to 0.90 of full scale.
        s = static_cast<unsigned char>(26 + (state >> 24) % 204);
    }
    return IntImage<unsigned char>(samples.data(), Size{width, height}, channels, 8);
}

// A constant image offers no edge or texture, so an estimation on it has nothing to work with.
IntImage<unsigned char> flatImage(std::size_t width, std::size_t height, unsigned char value)
{
    const std::vector<unsigned char> samples(width * height * 3, value);
    return IntImage<unsigned char>(samples.data(), Size{width, height}, 3, 8);
}

// After a failure the caller still gets three grids of the expected size, holding 1 x 1 kernels in
// place of results. A failed ASSERT in here leaves this helper and not the calling test.
void expectPlaceholders(const Kernels& kernels, const Size& grid)
{
    ASSERT_EQ(kernels.size(), 3u);
    for (const ImageGrid<float>& g : kernels) {
        EXPECT_EQ(g.gridSize, grid);
        ASSERT_FALSE(g.kernels.empty());
        EXPECT_EQ(g.kernels.front().size(), (Size{1, 1}));
    }
}

// A portrait image turns the caller's grid, and the caller keeps the turned
// grid whether the estimation succeeds or not.
TEST_F(LensEstimationTest, PortraitImageTurnsTheGridOnSuccessAndOnFailure)
{
    CalculationParameters<float> p = lensLevel3();
    // No iterations are requested: the grid's orientation is under test and not the quality of the
    // kernels, which keeps the large image affordable.
    p.estimation.iterationsPerScale = 0;
    Kernels kernels;
    const Status status = workflow.estimateLensPsfs(noiseImage(2000, 3000, 3), p, kernels);
    ASSERT_FALSE(status.isError) << status.title << ": " << status.message;
    // The default grid of 12 x 8 becomes 8 x 12, giving the taller side more windows.
    EXPECT_EQ(p.windowGrid, (Size{8, 12}));
    ASSERT_EQ(kernels.size(), 3u);
    for (const ImageGrid<float>& g : kernels) EXPECT_EQ(g.gridSize, (Size{8, 12}));

    // A new record is needed, because the first call has already turned the grid in p.
    CalculationParameters<float> q = lensLevel3();
    const Status failed = workflow.estimateLensPsfs(flatImage(2000, 3000, 128), q, kernels);
    EXPECT_TRUE(failed.isError);
    EXPECT_EQ(q.windowGrid, (Size{8, 12}));
    expectPlaceholders(kernels, Size{8, 12});

    // With equal sides there is nothing to turn, and the grid stays 12 x 8.
    CalculationParameters<float> square = lensLevel3();
    square.estimation.iterationsPerScale = 0;
    ASSERT_FALSE(workflow.estimateLensPsfs(noiseImage(64, 64, 3), square, kernels).isError);
    EXPECT_EQ(square.windowGrid, (Size{12, 8}));
}

TEST_F(LensEstimationTest, OddSizedImageIsCutAndSaysSoEvenWithLoggingOff)
{
    LogCapture capture;
    CalculationParameters<float> p = lensLevel3();
    p.estimation.iterationsPerScale = 0;
    Kernels kernels;
    const Status status = workflow.estimateLensPsfs(noiseImage(3001, 2000, 3), p, kernels);
    ASSERT_FALSE(status.isError) << status.title << ": " << status.message;
    // The cut changes the image being worked on, so it is announced although logEnabled is false;
    // the ordinary closing line stays silent.
    EXPECT_TRUE(capture.log.saw("Will cut off one pixel to make image even sized"));
    EXPECT_FALSE(capture.log.saw("Performed Lens Estimation"));
    EXPECT_EQ(p.windowGrid, (Size{12, 8}));

    // One pixel wide: nothing is left after the cut.
    const Status narrow = workflow.estimateLensPsfs(noiseImage(1, 64, 3), p, kernels);
    EXPECT_TRUE(narrow.isError);
    EXPECT_EQ(narrow.title, "Incorrect parameter");
    EXPECT_EQ(narrow.message, "cutImage: Size cannot be empty");
    // The previous call left p at 12 x 8. This image is taller than wide, so the grid was turned
    // even though the call failed.
    expectPlaceholders(kernels, Size{8, 12});
}

TEST_F(LensEstimationTest, FullyClippedImageIsAnError)
{
    CalculationParameters<float> p = lensLevel3();
    Kernels kernels;
    // Each sample is at the top, so clipping leaves no window to estimate from.
    const Status status = workflow.estimateLensPsfs(flatImage(256, 192, 255), p, kernels);
    EXPECT_TRUE(status.isError);
    EXPECT_EQ(status.title, "Error in Lens Estimation");
    EXPECT_EQ(status.message, "no usable structure");
    expectPlaceholders(kernels, Size{12, 8});
}

// The deconvolution indexes the three grids by colour channel: an
// estimation that cannot fill them is refused instead of succeeding.
TEST_F(LensEstimationTest, EveryChannelModeNeedsThreeChannels)
{
    CalculationParameters<float> p = lensLevel3();
    // Mode 3 keeps the channels as they are, so a one-channel image yields one plane where three
    // grids are needed.
    p.estimationChannels = 3;
    // Switched off so that the gamma step, which also refuses single-channel data, does not answer
    // first.
    p.linearizeInput = false;
    Kernels kernels;
    const Status status = workflow.estimateLensPsfs(noiseImage(128, 96, 1), p, kernels);
    EXPECT_TRUE(status.isError);
    EXPECT_EQ(status.message, "estimationChannels 3 needs a three-channel image, got 1");
    expectPlaceholders(kernels, Size{12, 8});
}

// A record passed twice for one portrait image is turned back: the window
// selection of the first call no longer fits and is made afresh.
TEST_F(LensEstimationTest, SelectionOfTheOtherOrientationIsMadeAfresh)
{
    const Photo gravel = channelOf(loadPhoto("gravel.png"), 0);
    Photo portrait{128, 256, 3, std::vector<double>(128 * 256 * 3)};
    for (std::size_t y = 0; y < 256; ++y)
        for (std::size_t x = 0; x < 128; ++x)
            for (std::size_t c = 0; c < 3; ++c) portrait.at(x, y, c) = 0.1 + 0.8 * gravel.at(x + 40, y + 40);
    LensBlurField field;
    field.width = portrait.width;
    field.height = portrait.height;
    const IntImage<unsigned char> input = intImageOf(lensBlur(portrait, field, 7));

    CalculationParameters<float> p = lensLevel3();
    p.psfSize = {7, 7};
    p.estimation.initialKernelSize = {7, 7};
    // A small landscape grid on a portrait image, so the first call has to turn it.
    p.windowGrid = {4, 2};
    p.estimation.iterationsPerScale = 1;
    Kernels kernels;
    Status status = workflow.estimateLensPsfs(input, p, kernels);
    ASSERT_FALSE(status.isError) << status.title << ": " << status.message;
    // The turned grid and the window selection made for it both stay in the record, and the next
    // call starts from them.
    EXPECT_EQ(p.windowGrid, (Size{2, 4}));
    EXPECT_EQ(p.windowSelection.size(), (Size{2, 4}));

    // The same record again: 2 x 4 is turned back to 4 x 2, while the stored selection is still 2
    // x 4. Using it unchanged would pair windows with the wrong flags or read outside it.
    status = workflow.estimateLensPsfs(input, p, kernels);
    ASSERT_FALSE(status.isError) << status.title << ": " << status.message;
    EXPECT_EQ(p.windowGrid, (Size{4, 2}));
    EXPECT_EQ(p.windowSelection.size(), (Size{4, 2}));
    EXPECT_EQ(kernels.front().gridSize, (Size{4, 2}));
}

// A lens-blurred gravel crop of the given size, RGB.
IntImage<unsigned char> smallLensScene(std::size_t width, std::size_t height)
{
    const Photo gravel = channelOf(loadPhoto("gravel.png"), 0);
    Photo scene{width, height, 3, std::vector<double>(width * height * 3)};
    for (std::size_t y = 0; y < height; ++y)
        for (std::size_t x = 0; x < width; ++x)
            for (std::size_t c = 0; c < 3; ++c) scene.at(x, y, c) = 0.1 + 0.8 * gravel.at(x + 40, y + 40);
    // The blur is applied to the stored values directly, without decoding to linear light; that is
    // enough here, as the kernels are not compared with the true ones.
    LensBlurField field;
    field.width = width;
    field.height = height;
    return intImageOf(lensBlur(scene, field, 7));
}

CalculationParameters<float> smallLensRecord()
{
    CalculationParameters<float> p = lensLevel3();
    p.psfSize = {7, 7};
    p.estimation.initialKernelSize = {7, 7};
    p.windowGrid = {4, 2};
    // Two iterations and a 4 x 2 grid keep each run short, since the cancel test repeats the
    // estimation several times.
    p.estimation.iterationsPerScale = 2;
    // Logging is on so that a missing closing line says something about the cancel.
    p.logEnabled = true;
    return p;
}

// A cancel answer at any poll ends the call with the cancelled Status and
// the placeholders, without the closing line, and the pools are purged.
TEST_F(LensEstimationTest, CancelAtAnyPollReturnsPlaceholders)
{
    const IntImage<unsigned char> input = smallLensScene(256, 128);
    // The first run goes through to the end and counts the polls, which tells the loop below where
    // the last one falls.
    CancellingTransmitter counting;
    CPUCalculationWorkflow<float, unsigned char> observed(&set.delegate, &counting);
    CalculationParameters<float> p = smallLensRecord();
    Kernels kernels;
    ASSERT_FALSE(observed.estimateLensPsfs(input, p, kernels).isError);
    const int polls = counting.polls;
    // With at least 5 polls, the first, middle and last are three different points: 5 would give
    // 1, 2 and 5.
    ASSERT_GT(polls, 4);

    for (int k : {1, polls / 2, polls}) {
        SCOPED_TRACE(k);
        LogCapture capture;
        CancellingTransmitter transmitter(k);
        CPUCalculationWorkflow<float, unsigned char> cancelled(&set.delegate, &transmitter);
        // Starts from an untouched record, since a finished call leaves its grid and window
        // selection behind.
        CalculationParameters<float> q = smallLensRecord();
        const Status status = cancelled.estimateLensPsfs(input, q, kernels);
        EXPECT_TRUE(status.isCancelled);
        // No poll follows the one that was answered with a cancel, so the work stops there instead
        // of running on.
        EXPECT_EQ(transmitter.polls, k);
        // Before the first pass kernels still holds the full result of the counting run, so this
        // also shows that old results are replaced.
        expectPlaceholders(kernels, Size{4, 2});
        EXPECT_FALSE(capture.log.saw("Performed Lens Estimation"));
        // Nothing may remain in the pool's free list, so a cancelled run does not keep memory for
        // reuse.
        EXPECT_EQ(MemoryPool<float>::freeCount(), 0u);
    }
}

}  // namespace
