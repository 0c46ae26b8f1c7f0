/*
 * Tests the camera-shake steps of CPUEstimationWorkflow one at a time, in float and double:
 * padding offsets, centring of kernels, the kernel step itself and the start image. Expected
 * results come from single-pixel kernels, flat images and a photo crop blurred with a known
 * stroke, so they can be worked out by hand or compared with the truth. Empty kernels, gradients
 * without structure and sizes that do not fit are covered next to the normal cases.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "calculation/estimation/CPUEstimationWorkflow.h"
#include "calculation/olamat/Windows.h"
#include "support/CpuEngineSet.h"
#include "support/DeblurScene.h"
#include "support/StatusMatchers.h"

namespace {
using Size = GeneralSize<std::size_t>;

template <typename T>
class MotionKernelTest : public ::testing::Test {
protected:
    CpuEngineSet<T> set;
    // Takes the address of set's delegate, so set has to be declared first and outlive it; the
    // null argument means no progress reports.
    CPUEstimationWorkflow<T> estimation{&set.delegate, nullptr};
    CalculationParameters<T> parameters;

    MotionKernelTest() { parameters.motionDefaults(); }

    static RawImage<T> impulse(const Size& size, std::size_t x, std::size_t y)
    {
        RawImage<T> k(size, T(0));
        k.data()[y * size.width + x] = T(1);
        return k;
    }
    // Gives column and row of the largest sample, the first one on a tie because the comparison is
    // strict. In an 11-wide kernel index 60 gives (5,5), from 60 % 11 and 60 / 11.
    static std::pair<std::size_t, std::size_t> peak(const RawImage<T>& k)
    {
        std::size_t best = 0;
        for (std::size_t i = 1; i < k.elementCount(); ++i)
            if (k.data()[i] > k.data()[best]) best = i;
        return {best % k.width(), best / k.width()};
    }
    // Forward differences of an image, zero on the last column / row.
    static RawImage<T> gradient(const RawImage<T>& image, bool alongX)
    {
        RawImage<T> g(image.size(), T(0));
        const std::size_t w = image.width(), h = image.height();
        // For vertical differences the last row is left out, for horizontal ones the last column,
        // so the read never passes the end of the image.
        for (std::size_t y = 0; y + (alongX ? 0 : 1) < h; ++y)
            for (std::size_t x = 0; x + (alongX ? 1 : 0) < w; ++x)
                g.data()[y * w + x] = image.data()[y * w + x + (alongX ? 1 : w)] - image.data()[y * w + x];
        return g;
    }
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(MotionKernelTest, Precisions);

TYPED_TEST(MotionKernelTest, PaddingOffsetFollowsTheConvolutionShape)
{
    using E = CPUEstimationWorkflow<TypeParam>;
    // Shape 0 gives size minus one, 11 - 1 = 10 and 7 - 1 = 6. Shape 1 gives half of that, 5 and
    // 3, and shape 2 gives nothing.
    EXPECT_EQ(E::shape2paddingOffset(0, Size{11, 7}), (Size{10, 6}));
    EXPECT_EQ(E::shape2paddingOffset(1, Size{11, 7}), (Size{5, 3}));
    EXPECT_EQ(E::shape2paddingOffset(2, Size{11, 7}), (Size{0, 0}));
    EXPECT_THROW(E::shape2paddingOffset(3, Size{11, 7}), Status);
}

TYPED_TEST(MotionKernelTest, CentringMovesTheMeanCentreToTheMiddleAndIgnoresEmptyKernels)
{
    // The middle of an 11 x 11 kernel is (5,5), the position expected of the peak after each shift
    // below.
    const Size k{11, 11};
    // One kernel a pixel right and two below the middle: shifted back.
    ImageGrid<TypeParam> one(this->impulse(k, 6, 7), Size{1, 1});
    EXPECT_EQ(this->peak(this->estimation.centerKernels(one).kernels[0]), (std::pair<std::size_t, std::size_t>{5, 5}));

    // An all-zero neighbour has no centre; counting it would shift the
    // impulse three columns the wrong way.
    ImageGrid<TypeParam> mixed(
        std::vector<RawImage<TypeParam>>{this->impulse(k, 6, 5), RawImage<TypeParam>(k, TypeParam(0))}, Size{2, 1});
    // Only the impulse at column 6 has a centre, so the grid moves by 5 - 6 = -1 column and by no
    // rows.
    const ImageGrid<TypeParam> centred = this->estimation.centerKernels(mixed);
    EXPECT_EQ(this->peak(centred.kernels[0]), (std::pair<std::size_t, std::size_t>{5, 5}));

    // Nothing to measure: nothing moves.
    ImageGrid<TypeParam> zeros(RawImage<TypeParam>(k, TypeParam(0)), Size{2, 2});
    const ImageGrid<TypeParam> same = this->estimation.centerKernels(zeros);
    // A centre taken from zero mass would be 0/0; a NaN that reached the samples would fail this
    // equality.
    for (const auto& kernel : same.kernels)
        for (std::size_t i = 0; i < kernel.elementCount(); ++i) EXPECT_EQ(kernel.data()[i], TypeParam(0));

    // A grid without kernels is refused with a Status, unlike a grid of zero kernels, which passes
    // through unchanged.
    EXPECT_THROW(this->estimation.centerKernels(ImageGrid<TypeParam>()), Status);
}

TYPED_TEST(MotionKernelTest, KernelStepRecoversAKnownBlurFromGradients)
{
    const Photo sharp = cropOf(loadPhoto("brick.png"), 40, 40, 96, 96);
    const Kernel truth = shakeKernel(9);
    const Photo blurred = blurNaive(sharp, truth);
    const RawImage<TypeParam> s = imageOfPhoto<TypeParam>(sharp);
    const RawImage<TypeParam> b = imageOfPhoto<TypeParam>(blurred);
    GradientPrediction<TypeParam> prediction;
    prediction.latentGradientX = this->gradient(s, true);
    prediction.latentGradientY = this->gradient(s, false);
    prediction.blurredGradientX = this->gradient(b, true);
    prediction.blurredGradientY = this->gradient(b, false);
    this->parameters.kernelDamping = TypeParam(0.01);
    // The small stroke is off-centre; centring would move it off the truth.
    this->parameters.centerKernels = false;
    // A single window covers the photo, so the result is one kernel that can be set against the
    // stroke directly.
    const Windows<TypeParam> windows(&this->set.delegate, s.size(), Size{1, 1}, 1, 0.25);
    const ImageGrid<TypeParam> start(RawImage<TypeParam>(Size{9, 9}, TypeParam(1) / 81), Size{1, 1});

    const ImageGrid<TypeParam> grid =
        this->estimation.estimateMotionKernel(start, prediction, windows, this->parameters);
    ASSERT_EQ(grid.kernels.size(), 1u);
    const RawImage<TypeParam>& k = grid.kernels[0];
    ASSERT_EQ(k.size(), (Size{9, 9}));
    double sum = 0, dot = 0, nk = 0, nt = 0;
    for (std::size_t i = 0; i < k.elementCount(); ++i) {
        EXPECT_GE(k.data()[i], TypeParam(0));
        sum += k.data()[i];
        dot += k.data()[i] * truth.values[i];
        nk += k.data()[i] * k.data()[i];
        nt += truth.values[i] * truth.values[i];
    }
    EXPECT_NEAR(sum, 1.0, 1e-4);
    // Cosine similarity: the product sum divided by both lengths, so 1 means the same shape at any
    // scale. Since no sample is negative, it cannot fall below 0.
    EXPECT_GT(dot / std::sqrt(nk * nt), 0.8);

    // No structure: the kernel is zero, never NaN from a negative or zero sum.
    const RawImage<TypeParam> flat(s.size(), TypeParam(0));
    // Zero gradients in both directions for the latent and the blurred image; the remaining two
    // fields stay empty.
    prediction = {flat, flat, flat, flat, {}, {}};
    const ImageGrid<TypeParam> none =
        this->estimation.estimateMotionKernel(start, prediction, windows, this->parameters);
    for (std::size_t i = 0; i < none.kernels[0].elementCount(); ++i) EXPECT_EQ(none.kernels[0].data()[i], 0);
}

TYPED_TEST(MotionKernelTest, CleanImageStartsFromTheBlurredImageOrIsRefused)
{
    const RawImage<TypeParam> image(Size{40, 30}, TypeParam(0.5));
    const RawImage<TypeParam> start =
        this->estimation.initializeCleanImage(image, Size{40, 30}, Size{20, 15}, this->parameters);
    EXPECT_EQ(start.size(), (Size{20, 15}));
    // Resizing a constant image keeps its value, so any sample would serve for this check.
    EXPECT_NEAR(start.data()[7], 0.5, 1e-6);

    // The full shape's padding cannot reach the latent size: a clear refusal.
    this->parameters.convolutionShape = 0;
    // The image is 40 wide and the requested size only 30; padding can add columns but not take
    // them away.
    EXPECT_THROW(this->estimation.padForShape(image, Size{30, 30}, this->parameters), Status);
    // Back to shape 1, so that the next refusal is caused by the start image and not by the shape.
    this->parameters.convolutionShape = 1;
    // One column wider than the expected 40 x 30: a start image given by the caller has to match
    // exactly and is not resized to fit.
    this->parameters.estimation.initialImage = RawImage<TypeParam>(Size{41, 30}, TypeParam(0));
    EXPECT_THROW(this->estimation.initializeCleanImage(image, Size{40, 30}, Size{20, 15}, this->parameters), Status);
}

}  // namespace
