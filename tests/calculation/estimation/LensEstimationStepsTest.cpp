/*
 * Runs the lens part of CPUEstimationWorkflow on made-up blurs, in float and double. The main
 * tests blur a texture crop with known kernels, run either the single kernel step or the
 * multiscale driver, and compare what each window gets with the blur that was put in. Channel
 * denoising and mask scaling are called directly with small hand-made images. Refusal cases pin
 * the status text for settings and pictures the driver cannot work with. The driver writes the
 * window selection back into the parameters it is given, so the driver tests pass a copy of the
 * fixture's record.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <random>
#include <vector>

#include "calculation/estimation/CPUEstimationWorkflow.h"
#include "calculation/olamat/Windows.h"
#include "support/CpuEngineSet.h"
#include "support/DeblurScene.h"
#include "support/LensBlurField.h"
#include "support/StatusMatchers.h"

namespace {
using Size = GeneralSize<std::size_t>;

template <typename T>
class LensStepsTest : public ::testing::Test {
protected:
    // Must stay declared before estimation: members are built in this order, and estimation is
    // handed the address of the delegate inside set.
    CpuEngineSet<T> set;
    // The null second argument is the transmitter, so these runs report no progress and cannot be
    // cancelled.
    CPUEstimationWorkflow<T> estimation{&set.delegate, nullptr};
    CalculationParameters<T> parameters;

    LensStepsTest()
    {
        // The defaults come first because the lines below override single fields of them; called
        // later, lensDefaults could overwrite those choices.
        parameters.lensDefaults();
        parameters.logEnabled = false;
        parameters.useEdgeSelection = false;
        parameters.psfSize = {7, 7};
        // Equal to psfSize, for which scaleCount gives a single scale. The kernels therefore have
        // 7 x 7 = 49 samples, the number the loops in the tests rely on.
        parameters.estimation.initialKernelSize = {7, 7};
        parameters.estimation.iterationsPerScale = 1;
        // Eight windows, four across and two down. On the 256 x 128 pictures used below that is
        // one window for each 64 x 64 pixels.
        parameters.windowGrid = {4, 2};
        parameters.estimationChannels = 4;
    }

    // Forward differences, zero on the last column / row.
    static RawImage<T> gradient(const RawImage<T>& image, bool alongX)
    {
        RawImage<T> g(image.size(), T(0));
        const std::size_t w = image.width(), h = image.height();
        // The bound leaves out the last row for vertical differences and the last column for
        // horizontal ones, where the neighbour would lie outside the image. Those samples keep the
        // zero that g was filled with.
        for (std::size_t y = 0; y + (alongX ? 0 : 1) < h; ++y)
            for (std::size_t x = 0; x + (alongX ? 1 : 0) < w; ++x)
                g.data()[y * w + x] = image.data()[y * w + x + (alongX ? 1 : w)] - image.data()[y * w + x];
        return g;
    }

    // A gravel crop: dense texture in every window.
    static Photo texture(std::size_t width, std::size_t height)
    {
        return cropOf(channelOf(loadPhoto("gravel.png"), 0), 40, 60, width, height);
    }

    // One all-ones mask per channel, with the present flag left at its default. That default is
    // false, as the scaleMasks test below checks, so the driver receives masks that are marked as
    // absent.
    ChannelMasks<T> noMasks(std::size_t count, const Size& size) const
    {
        ChannelMasks<T> masks;
        for (std::size_t c = 0; c < count; ++c) masks.masks.push_back(RawImage<T>(size, T(1)));
        return masks;
    }
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(LensStepsTest, Precisions);

// Kernel stores doubles, so each float is widened one by one. The two overloads let the typed
// tests call kernelOf(k) for either precision.
Kernel kernelOf(const RawImage<float>& k)
{
    Kernel out{k.width(), k.height(), std::vector<double>(k.elementCount())};
    for (std::size_t i = 0; i < out.values.size(); ++i) out.values[i] = k.data()[i];
    return out;
}

Kernel kernelOf(const RawImage<double>& k)
{
    return Kernel{k.width(), k.height(), std::vector<double>(k.data(), k.data() + k.elementCount())};
}

// With the sharp gradients as the prediction, every window's kernel is the
// blur's own, not turned, cleaned of values below a twentieth of its peak,
// and of unit sum; a window left out of the selection gets zeros.
TYPED_TEST(LensStepsTest, KernelStepRecoversEachWindowsBlurAndHonoursTheSelection)
{
    using T = TypeParam;
    const Photo sharp = this->texture(256, 128);
    const Kernel blur = shakeKernel(7);
    const RawImage<T> latent = imageOfPhoto<T>(sharp);
    const RawImage<T> blurred = imageOfPhoto<T>(blurNaive(sharp, blur));
    GradientPrediction<T> prediction;
    prediction.latentGradientX = this->gradient(latent, true);
    prediction.latentGradientY = this->gradient(latent, false);
    prediction.blurredGradientX = this->gradient(blurred, true);
    prediction.blurredGradientY = this->gradient(blurred, false);
    const Windows<T> windows(&this->set.delegate, latent.size(), Size{4, 2}, 1, 0.5);
    // Each start kernel is flat with 49 samples of 1/49, so it already has unit sum and carries no
    // hint of the blur to be found.
    const ImageGrid<T> start(RawImage<T>(Size{7, 7}, T(1) / T(49)), Size{4, 2});

    CalculationParameters<T> p = this->parameters;
    p.useEdgeSelection = true;
    p.windowSelection = RawImage<T>(Size{4, 2}, T(1));
    // Index 5 is column 1 of row 1 in the 4 x 2 grid, since 5 = 1 * 4 + 1. The kernel at the same
    // index must come back as zeros.
    p.windowSelection.data()[5] = T(0);
    const ImageGrid<T> grid = this->estimation.estimateLensKernels(start, prediction, windows, p);
    ASSERT_EQ(grid.gridSize, (Size{4, 2}));
    ASSERT_EQ(grid.kernels.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const RawImage<T>& k = grid.kernels[i];
        ASSERT_EQ(k.size(), (Size{7, 7}));
        const T* v = k.data();
        // The left-out window is finished here, because a zero kernel could not meet the unit sum
        // checked further down.
        if (i == 5) {
            EXPECT_TRUE(std::all_of(v, v + 49, [](T x) { return x == T(0); }));
            continue;
        }
        double sum = 0;
        const T peak = *std::max_element(v, v + 49);
        for (std::size_t e = 0; e < 49; ++e) {
            sum += v[e];
            // Peak and values are both read after normalising, which leaves their ratio unchanged.
            // With a peak of 0.2 a sample must be 0 or at least about 0.01; the factor 0.9999
            // allows for rounding in the division by the sum.
            EXPECT_TRUE(v[e] == T(0) || v[e] >= peak / T(20) * T(0.9999)) << "value " << v[e] << " peak " << peak;
        }
        EXPECT_NEAR(sum, 1.0, 1e-4);
        EXPECT_GT(kernelNcc(kernelOf(k), blur, 0), 0.95);
    }

    // One blur for the whole frame: every window gets the mean kernel.
    p.spatiallyVarying = false;
    // p still holds the selection with window 5 set to zero, so the flag is cleared before asking
    // for one kernel for the whole frame.
    p.useEdgeSelection = false;
    const ImageGrid<T> same = this->estimation.estimateLensKernels(start, prediction, windows, p);
    // The comparison is exact on purpose: the windows must hold the same values, not eight
    // separate estimates that happen to lie close together.
    for (const RawImage<T>& k : same.kernels)
        for (std::size_t e = 0; e < 49; ++e) EXPECT_EQ(k.data()[e], same.kernels.front().data()[e]);
}

// An all-zero latent image (nothing sharp yet, or a black channel) must not
// turn into NaN in the bilateral smoothing; an unknown kind is refused.
TYPED_TEST(LensStepsTest, DenoiseChannelsKeepsAZeroImageFiniteAndRefusesUnknownKinds)
{
    using T = TypeParam;
    PredictionSettings<T> settings = this->parameters.prediction;
    settings.denoiseKind = 1;
    const std::deque<RawImage<T>> zeros{RawImage<T>(Size{32, 24}, T(0)), RawImage<T>(Size{32, 24}, T(0))};
    const std::deque<RawImage<T>> out = this->estimation.denoiseChannels(zeros, settings);
    ASSERT_EQ(out.size(), 2u);
    // NaN is unequal to everything, itself included, so this equality check catches NaN as well as
    // stray non-zero samples.
    for (const RawImage<T>& image : out)
        for (std::size_t i = 0; i < image.elementCount(); ++i) ASSERT_EQ(image.data()[i], T(0));

    // One image or several: the same filtering, negatives clipped.
    const RawImage<T> textured = imageOfPhoto<T>(this->texture(48, 40));
    const std::deque<RawImage<T>> one = this->estimation.denoiseChannels({textured}, settings);
    const std::deque<RawImage<T>> two = this->estimation.denoiseChannels({textured, textured}, settings);
    for (std::size_t i = 0; i < textured.elementCount(); ++i) {
        // Compares the single image with the second of the pair, so a result that depended on the
        // position in the deque or on the number of images would show.
        EXPECT_NEAR(one[0].data()[i], two[1].data()[i], 1e-6);
        EXPECT_GE(one[0].data()[i], T(0));
    }

    settings.denoiseKind = 3;
    // The expected status ends in 3, the refused kind itself, where the other refusals in these
    // tests expect 0.
    EXPECT_STATUS(this->estimation.denoiseChannels(zeros, settings), "Unknown denoiseKind", "", 3);
}

TYPED_TEST(LensStepsTest, ScaleMasksResamplesAndBinarisesOnlyPresentMasks)
{
    using T = TypeParam;
    ChannelMasks<T> masks;
    RawImage<T> mask(Size{16, 8}, T(1));
    // The left half, columns 0 to 7, is zero and the right half stays one. At half size the border
    // falls between columns 3 and 4.
    for (std::size_t y = 0; y < 8; ++y)
        for (std::size_t x = 0; x < 8; ++x) mask.data()[y * 16 + x] = T(0);
    masks.masks.push_back(mask);

    // The present flag has not been set yet, so the mask must come back at 16 x 8 even though 8 x
    // 4 was asked for.
    const ChannelMasks<T> untouched = this->estimation.scaleMasks(masks, Size{8, 4});
    EXPECT_FALSE(untouched.present);
    EXPECT_EQ(untouched.masks.front().size(), (Size{16, 8}));

    masks.present = true;
    const ChannelMasks<T> scaled = this->estimation.scaleMasks(masks, Size{8, 4});
    ASSERT_TRUE(scaled.present);
    const RawImage<T>& m = scaled.masks.front();
    ASSERT_EQ(m.size(), (Size{8, 4}));
    // Resampling can mix zeros and ones near the border, so a fraction here would mean that the
    // step back to 0 or 1 was left out.
    for (std::size_t i = 0; i < m.elementCount(); ++i) EXPECT_TRUE(m.data()[i] == T(0) || m.data()[i] == T(1));
    EXPECT_EQ(m.data()[0], T(0));
    // Samples 0 and 7 are the two ends of the first row, well away from the border, so their
    // values do not depend on how mixed samples are rounded.
    EXPECT_EQ(m.data()[7], T(1));
}

// The driver on a small lens-blurred texture: three equal grids of the
// window grid, unit-sum kernels near the field's, and no iteration at all
// hands back the start kernels.
TYPED_TEST(LensStepsTest, DriverEstimatesOneGridForEveryChannel)
{
    using T = TypeParam;
    const Photo sharp = this->texture(256, 128);
    LensBlurField field;
    field.width = sharp.width;
    field.height = sharp.height;
    // The blur varies over the frame, and its size argument of 7 matches psfSize, so the estimated
    // kernels can be compared sample by sample with the field's.
    const RawImage<T> image = imageOfPhoto<T>(lensBlur(sharp, field, 7));

    CalculationParameters<T> p = this->parameters;
    const std::deque<ImageGrid<T>> grids =
        this->estimation.estimateLensKernelsMultiscale(image, p, this->noMasks(1, image.size()));
    ASSERT_EQ(grids.size(), 3u);
    // p went in by reference, and after the call it holds a selection with one entry per window.
    EXPECT_EQ(p.windowSelection.size(), (Size{4, 2}));
    for (const ImageGrid<T>& grid : grids) {
        ASSERT_EQ(grid.gridSize, (Size{4, 2}));
        ASSERT_EQ(grid.kernels.size(), 8u);
        // Compares addresses, not values: with one estimate for the whole image the three grids
        // share the same kernel storage. Code that changes a kernel in place through one grid
        // changes it in the others too.
        EXPECT_EQ(grid.kernels.front().data(), grids[0].kernels.front().data());
    }
    // Rebuilds the window layout only to learn where each window lies. Its grid and overlap have
    // to agree with what the driver uses, or the centres below would point at other parts of the
    // field.
    const Windows<T> windows(&this->set.delegate, image.size(), Size{4, 2}, 1, 0.5);
    for (std::size_t y = 0; y < 2; ++y)
        for (std::size_t x = 0; x < 4; ++x) {
            const RawImage<T>& k = grids[0].kernelAt(x, y);
            ASSERT_EQ(k.size(), (Size{7, 7}));
            double sum = 0;
            for (std::size_t e = 0; e < 49; ++e) sum += k.data()[e];
            EXPECT_NEAR(sum, 1.0, 1e-4);
            // Window x starts at x steps from the left, and half a window further is its middle.
            // The field changes within a window while the estimate is a single kernel, so the
            // middle is the fair place to compare.
            const double cx = double(x * windows.step().width + windows.windowSize().width / 2);
            const double cy = double(y * windows.step().height + windows.windowSize().height / 2);
            EXPECT_GT(kernelNcc(kernelOf(k), trueKernelAt(field, cx, cy, 7)), 0.8) << x << ", " << y;
        }

    p.estimation.iterationsPerScale = 0;
    // The first run left its selection in p; emptying it makes this run start from the same state
    // as the first.
    p.windowSelection = RawImage<T>();
    const std::deque<ImageGrid<T>> start =
        this->estimation.estimateLensKernelsMultiscale(image, p, this->noMasks(1, image.size()));
    for (const ImageGrid<T>& grid : start)
        for (const RawImage<T>& k : grid.kernels)
            for (std::size_t e = 0; e < 49; ++e) EXPECT_NEAR(k.data()[e], 1.0 / 49, 1e-6);
}

// Records the driver cannot serve are refused before anything is indexed by
// them; a selection left from a grid of the other size is made afresh.
TYPED_TEST(LensStepsTest, DriverRefusesWhatItCannotIndexAndRebuildsAStaleSelection)
{
    using T = TypeParam;
    const Photo sharp = this->texture(256, 128);
    const RawImage<T> image = imageOfPhoto<T>(blurNaive(sharp, gaussianKernel(7, 1.2)));
    const ChannelMasks<T> masks = this->noMasks(1, image.size());

    CalculationParameters<T> p = this->parameters;
    p.estimationChannels = 3;  // every channel by itself, but there is only one
    EXPECT_STATUS(this->estimation.estimateLensKernelsMultiscale(image, p, masks), "Incorrect configuration parameters",
                  "estimationChannels 3 needs a three-channel image, got 1", 0);

    p = this->parameters;
    // Four kernels for a grid of eight windows: window 5 would have no start kernel, so the driver
    // has to refuse before reading any of them.
    p.estimation.initialKernels = ImageGrid<T>(RawImage<T>(Size{5, 5}, T(1) / T(25)), Size{2, 2});
    EXPECT_STATUS(this->estimation.estimateLensKernelsMultiscale(image, p, masks), "Incorrect configuration parameters",
                  "estimation.initialKernels must have one kernel per window of windowGrid", 0);

    p = this->parameters;
    // Four entries where eight are needed. Unlike the start kernels, a selection can be worked out
    // again from the image, so it is replaced and not refused.
    p.windowSelection = RawImage<T>(Size{2, 2}, T(1));
    // The returned grids are not needed; the outcome to look at is the selection written back into
    // p.
    this->estimation.estimateLensKernelsMultiscale(image, p, masks);
    EXPECT_EQ(p.windowSelection.size(), (Size{4, 2}));
}

// No window left to estimate from (all left out, or nothing but flat
// grey): an error, never a grid of zero kernels reported as success.
TYPED_TEST(LensStepsTest, NoUsableWindowIsAnError)
{
    using T = TypeParam;
    const Photo sharp = this->texture(256, 128);
    const RawImage<T> image = imageOfPhoto<T>(blurNaive(sharp, gaussianKernel(7, 1.2)));
    const ChannelMasks<T> masks = this->noMasks(1, image.size());

    CalculationParameters<T> p = this->parameters;
    p.useEdgeSelection = true;
    // The size matches windowGrid, so this selection is not replaced as stale, and with edge
    // selection on its zeros leave no window to use.
    p.windowSelection = RawImage<T>(Size{4, 2}, T(0));
    EXPECT_STATUS(this->estimation.estimateLensKernelsMultiscale(image, p, masks), "Error in Lens Estimation",
                  "no usable structure", 0);

    // Back to the fixture's settings without edge selection, so that the next refusal comes from
    // the picture and not from the zero selection.
    p = this->parameters;
    // A constant image has zero differences everywhere, which leaves the kernel step nothing to
    // solve from.
    const RawImage<T> flat(Size{256, 128}, T(0.5));
    EXPECT_STATUS(this->estimation.estimateLensKernelsMultiscale(flat, p, masks), "Error in Lens Estimation",
                  "no usable structure", 0);
}

// Every colour channel by itself: three grids in channel order, each
// following its own channel's blur.
TYPED_TEST(LensStepsTest, EveryChannelModeEstimatesEachChannelsOwnBlur)
{
    using T = TypeParam;
    const Photo sharp = this->texture(256, 128);
    const double sigmas[3] = {0.7, 1.2, 1.8};
    RawImage<T> image(Size{256, 128}, 3, true);
    for (std::size_t c = 0; c < 3; ++c) {
        const Photo blurred = blurNaive(sharp, gaussianKernel(7, sigmas[c]));
        // Channels are interleaved: pixel 2 of channel 1 goes to index 3 * 2 + 1 = 7.
        for (std::size_t i = 0; i < 256 * 128; ++i) image.data()[3 * i + c] = static_cast<T>(blurred.values[i]);
    }
    CalculationParameters<T> p = this->parameters;
    p.estimationChannels = 3;
    const std::deque<ImageGrid<T>> grids =
        this->estimation.estimateLensKernelsMultiscale(image, p, this->noMasks(3, image.size()));
    ASSERT_EQ(grids.size(), 3u);
    // The spread of the kernels (mean second moment about their centroid)
    // grows with the channel's blur.
    double spread[3] = {0, 0, 0};
    for (std::size_t c = 0; c < 3; ++c) {
        ASSERT_EQ(grids[c].gridSize, (Size{4, 2}));
        for (const RawImage<T>& k : grids[c].kernels) {
            double mass = 0, mx = 0, my = 0, m2 = 0;
            for (std::size_t y = 0; y < 7; ++y)
                for (std::size_t x = 0; x < 7; ++x) {
                    const double v = k.data()[y * 7 + x];
                    mass += v;
                    mx += v * double(x);
                    my += v * double(y);
                    m2 += v * double(x * x + y * y);
                }
            ASSERT_NEAR(mass, 1.0, 1e-4);
            // Second moment minus the squared centroid, which is the variance only for unit mass;
            // hence the assertion just before. Two samples of 0.5 at (2,3) and (4,3) give 19 - 9 -
            // 9 = 1. Dividing by 8 averages over the windows.
            spread[c] += (m2 - mx * mx - my * my) / 8.0;
        }
    }
    std::printf("kernel spread by channel: %.2f %.2f %.2f\n", spread[0], spread[1], spread[2]);
    // Only the order is checked. An uncut Gaussian has a spread of twice its sigma squared, here
    // 0.98, 2.88 and 6.48, but the 7-pixel kernel cuts the widest one short.
    EXPECT_LT(spread[0], spread[1]);
    EXPECT_LT(spread[1], spread[2]);
}

}  // namespace
