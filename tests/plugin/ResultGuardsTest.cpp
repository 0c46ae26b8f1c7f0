// What the plug-in's workflow refuses instead of handing back a black or
// darkened image as a success, and what it refuses before any work: kernel
// lists without positive mass, deconvolutions that leave non-finite values,
// kernels of an estimation that ran no iteration, and deblur of an image the
// final step cannot take.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "PluginSession.h"
#include "support/CancellingTransmitter.h"
#include "support/PhotoImages.h"
#include "support/Photos.h"

namespace {

using Size = GeneralSize<std::size_t>;
using I = Instance<float, unsigned char, 0>;

// A crop of the coins photograph, blurred by a 9-pixel shake, as RGB.
Photo blurredCoins(std::size_t width, std::size_t height)
{
    const Photo coins = channelOf(loadPhoto("coins.png"), 0);
    Photo gray{width, height, 1, std::vector<double>(width * height)};
    for (std::size_t y = 0; y < height; ++y)
        for (std::size_t x = 0; x < width; ++x) gray.at(x, y) = coins.at(x + 40, y + 30);
    const Photo blurred = blurNaive(gray, shakeKernel(9));
    Photo rgb{width, height, 3, std::vector<double>(width * height * 3)};
    for (std::size_t i = 0; i < width * height; ++i)
        for (std::size_t c = 0; c < 3; ++c) rgb.values[3 * i + c] = blurred.values[i];
    return rgb;
}

double kernelSum(const RawImage<float>& kernel)
{
    double sum = 0;
    for (std::size_t i = 0; i < kernel.elementCount(); ++i) sum += kernel.data()[i];
    return sum;
}

template <typename P>
double meanSample(const IntImage<P>& image)
{
    double sum = 0;
    for (std::uint64_t i = 0; i < image.elementCount; ++i) sum += image.data()[i];
    return sum / static_cast<double>(image.elementCount);
}

template <typename P>
bool sameSamples(const IntImage<P>& a, const IntImage<P>& b)
{
    if (a.elementCount != b.elementCount) return false;
    for (std::uint64_t i = 0; i < a.elementCount; ++i)
        if (a.data()[i] != b.data()[i]) return false;
    return true;
}

CalculationParameters<float> motionRecord()
{
    CalculationParameters<float> p;
    p.motionDefaults();
    p.logEnabled = false;
    p.reportProgress = true;
    p.regionMode = 0;
    p.psfSize = {9, 9};
    return p;
}

RawImage<float> filled(std::size_t side, float value)
{
    return RawImage<float>(Size{side, side}, value);
}

// An all-zero kernel (which the list check took), one that sums to 0 or
// less, one zero kernel among good ones, and a sum a float cannot hold: each
// is refused before the first poll, the input untouched.
TEST(ResultGuardsTest, KernelsWithoutPositiveMassAreRefusedBeforeAnyWork)
{
    const IntImage<unsigned char> input = toIntImage<unsigned char>(blurredCoins(64, 48));
    const IntImage<unsigned char> before = input;
    RawImage<float> balanced = filled(3, 0.0f);
    balanced.data()[0] = 1.0f;
    balanced.data()[8] = -1.0f;
    RawImage<float> negative = filled(3, 0.0f);
    negative.data()[4] = -1.0f;
    const RawImage<float> good = filled(3, 1.0f / 9);
    struct Case {
        const char* what;
        std::deque<ImageGrid<float>> kernels;
        bool spatiallyVarying;
    };
    const std::vector<Case> cases = {
        {"all zero", {ImageGrid<float>(filled(3, 0.0f), Size{1, 1})}, false},
        {"sums to zero", {ImageGrid<float>(balanced, Size{1, 1})}, false},
        {"negative", {ImageGrid<float>(negative, Size{1, 1})}, false},
        {"one zero grid of three",
         {ImageGrid<float>(good, Size{1, 1}), ImageGrid<float>(filled(3, 0.0f), Size{1, 1}),
          ImageGrid<float>(good, Size{1, 1})},
         false},
        {"one zero window", {ImageGrid<float>(std::vector<RawImage<float>>{good, filled(3, 0.0f)}, Size{2, 1})}, true},
        {"sum overflows", {ImageGrid<float>(filled(3, 3e38f), Size{1, 1})}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CancellingTransmitter transmitter;
        Session<I> session(&transmitter);
        CalculationParameters<float> p = motionRecord();
        p.spatiallyVarying = c.spatiallyVarying;
        p.psfSize = {3, 3};
        IntImage<unsigned char> output = input;
        const Status status = session.workflow->deconvolveWithPsfs(input, c.kernels, p, output);
        EXPECT_TRUE(status.isError);
        EXPECT_EQ(status.title, "Incorrect parameters");
        EXPECT_EQ(status.message, std::string(c.what) == "sum overflows" ? "PSF kernels must sum to a finite number"
                                                                         : "PSF kernels must sum to more than 0");
        EXPECT_EQ(transmitter.polls, 0);
        EXPECT_EQ(output.width, 1u);
        EXPECT_TRUE(sameSamples(input, before));
    }
}

// Kernel values of 1e37 pass the list check (their sum fits a float), but
// the kernel's spectrum overflows: the result came back NaN, and clipping
// and quantising turned it into a black image reported as a success.
TEST(ResultGuardsTest, NonFiniteDeconvolutionIsACalculationError)
{
    const IntImage<unsigned char> input = toIntImage<unsigned char>(blurredCoins(64, 48));
    const IntImage<unsigned char> before = input;
    const std::deque<ImageGrid<float>> kernels{ImageGrid<float>(filled(3, 1e37f), Size{1, 1})};
    for (int method : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "method " << method);
        CancellingTransmitter transmitter;
        Session<I> session(&transmitter);
        CalculationParameters<float> p = motionRecord();
        p.psfSize = {3, 3};
        p.deconvolutionMethod = method;
        IntImage<unsigned char> output = input;
        const Status status = session.workflow->deconvolveWithPsfs(input, kernels, p, output);
        EXPECT_TRUE(status.isError);
        EXPECT_EQ(status.title, "Calculation error occurred");
        EXPECT_EQ(status.message, "finalDeconvolution: deconvolved image is not finite");
        EXPECT_EQ(output.width, 1u);
        EXPECT_TRUE(sameSamples(input, before));
    }
}

// With no iteration the start kernels leave the pyramid resampled scale by
// scale to the full size, their mass growing with their area (81 / 25 for
// 9 x 9 from 5 x 5), and the deblurred image came out that much darker.
TEST(ResultGuardsTest, KernelsOfAnEstimationWithoutIterationsHaveUnitSum)
{
    const IntImage<unsigned char> input = toIntImage<unsigned char>(blurredCoins(160, 120));
    {
        CancellingTransmitter transmitter;
        Session<I> session(&transmitter);
        CalculationParameters<float> p = motionRecord();
        p.estimation.iterationsPerScale = 0;
        ImageGrid<float> kernels;
        const Status status = session.workflow->estimateMotionPsf(input, p, kernels);
        ASSERT_FALSE(status.isError) << status.title << ": " << status.message;
        ASSERT_FALSE(kernels.kernels.empty());
        for (const RawImage<float>& k : kernels.kernels) EXPECT_NEAR(kernelSum(k), 1.0, 1e-5);
    }
    {
        CancellingTransmitter transmitter;
        Session<I> session(&transmitter);
        CalculationParameters<float> p = motionRecord();
        p.estimation.iterationsPerScale = 0;
        IntImage<unsigned char> output;
        const Status status = session.workflow->deblur(input, p, output);
        ASSERT_FALSE(status.isError) << status.title << ": " << status.message;
        // Clipping at 0 and at white moves it a little; a kernel of mass 81 / 25 a lot.
        EXPECT_NEAR(meanSample(output), meanSample(input), 0.15 * meanSample(input));
    }
    {
        CancellingTransmitter transmitter;
        Session<I> session(&transmitter);
        CalculationParameters<float> p;
        p.lensDefaults();
        p.logEnabled = false;
        p.regionMode = 0;
        p.estimation.iterationsPerScale = 0;
        p.windowGrid = {2, 2};
        std::deque<ImageGrid<float>> kernels;
        const Status status = session.workflow->estimateLensPsfs(input, p, kernels);
        ASSERT_FALSE(status.isError) << status.title << ": " << status.message;
        ASSERT_EQ(kernels.size(), 3u);
        for (const ImageGrid<float>& grid : kernels)
            for (const RawImage<float>& k : grid.kernels) EXPECT_NEAR(kernelSum(k), 1.0, 1e-5);
    }
}

// The final step takes three channels only; deblur refused the image only
// after its whole estimation (every poll of it reached the host).
TEST(ResultGuardsTest, DeblurRefusesAnImageOfOtherThanThreeChannelsFirst)
{
    const Photo rgb = blurredCoins(160, 120);
    for (std::size_t channels : {1u, 2u, 4u}) {
        SCOPED_TRACE(testing::Message() << channels << " channels");
        Photo photo{rgb.width, rgb.height, channels, std::vector<double>(rgb.width * rgb.height * channels)};
        for (std::size_t i = 0; i < rgb.width * rgb.height; ++i)
            for (std::size_t c = 0; c < channels; ++c) photo.values[channels * i + c] = rgb.values[3 * i];
        CancellingTransmitter transmitter;
        Session<I> session(&transmitter);
        CalculationParameters<float> p = motionRecord();
        p.estimationChannels = 0;
        IntImage<unsigned char> output;
        const Status status = session.workflow->deblur(toIntImage<unsigned char>(photo), p, output);
        EXPECT_TRUE(status.isError);
        EXPECT_EQ(status.title, "Incorrect parameters");
        EXPECT_EQ(status.message, "finalDeconvolution: image must have 3 color channels");
        EXPECT_EQ(status.code, static_cast<int>(channels));
        EXPECT_EQ(transmitter.polls, 0);
        EXPECT_EQ(output.width, 1u);
    }
}

}  // namespace
