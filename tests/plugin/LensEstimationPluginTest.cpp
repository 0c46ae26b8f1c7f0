// Lens PSF estimation end to end through the workflow the device object
// creates, for every precision and pixel depth, on real CPU engines.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <type_traits>
#include <vector>

#include "PluginSession.h"
#include "interface/ICalculationWorkflow.h"
#include "plugin/CudaHardware.h"
#include "plugin/RecordingTransmitter.h"
#include "support/FakeCudaRuntime.h"
#include "support/LensBlurField.h"
#include "support/PhotoImages.h"
#include "support/Photos.h"

namespace {
using Size = GeneralSize<std::size_t>;

template <typename I>
class LensPluginTest : public ::testing::Test {
protected:
    // Declared before the session, whose initialiser takes its address; members are built in this
    // order and destroyed in reverse.
    RecordingTransmitter transmitter;
    Session<I> session{&transmitter};
};

TYPED_TEST_SUITE(LensPluginTest, PluginInstances);

// The host's road: estimate the three grids, hand them back with the same
// record, and the deconvolution gains over the blurred input.
TYPED_TEST(LensPluginTest, EstimatedGridsDeblurTheImage)
{
    using T = typename TypeParam::T;
    using P = typename TypeParam::P;
    const Photo gravel = channelOf(loadPhoto("gravel.png"), 0);
    Photo sharp{384, 256, 3, std::vector<double>(384 * 256 * 3)};
    // Maps 0 to 1 onto 0.1 to 0.9, which leaves room for the noise before values reach black or
    // white. The offsets need a photo of at least 448 x 384.
    for (std::size_t y = 0; y < 256; ++y)
        for (std::size_t x = 0; x < 384; ++x)
            for (std::size_t c = 0; c < 3; ++c) sharp.at(x, y, c) = 0.1 + 0.8 * gravel.at(x + 64, y + 128);
    LensBlurField field;
    field.width = sharp.width;
    field.height = sharp.height;
    Photo blurred = lensBlur(sharp, field, 9);
    addNoise(blurred, 0.005, 5);
    const IntImage<P> input = toIntImage<P>(blurred);

    CalculationParameters<T> p;
    p.lensDefaults();
    p.logEnabled = false;
    p.bitsPerSample = sizeof(P) * 8;
    // Matches the 9 passed to lensBlur, so the estimated kernels have the size of the blur.
    p.psfSize = {9, 9};
    p.estimation.initialKernelSize = {9, 9};
    p.windowGrid = {6, 4};
    p.estimationChannels = 4;
    p.prediction.denoiseKind = 1;
    p.sharpness = T(-0.95);
    std::deque<ImageGrid<T>> kernels;
    // The call fills the kernels and also writes to the record, as the windowSelection check
    // shows. The same p therefore goes on to the deconvolution instead of a fresh one.
    const Status status = this->session.workflow->estimateLensPsfs(input, p, kernels);
    ASSERT_FALSE(status.isError) << status.title << ": " << status.message;
    // One grid for each colour channel, although the three channels of this photo are equal.
    ASSERT_EQ(kernels.size(), 3u);
    for (const ImageGrid<T>& grid : kernels) {
        EXPECT_EQ(grid.gridSize, (Size{6, 4}));
        EXPECT_EQ(grid.kernels.front().size(), (Size{9, 9}));
    }
    EXPECT_EQ(p.windowSelection.size(), (Size{6, 4}));

    IntImage<P> output;
    const Status deconvolved = this->session.workflow->deconvolveWithPsfs(input, kernels, p, output);
    ASSERT_FALSE(deconvolved.isError) << deconvolved.title << ": " << deconvolved.message;
    // Measured on the quantised input, so both figures include the rounding to P and the gain is
    // the deconvolution's own. The 1 dB asked for below means the mean squared error falls to
    // about 79 percent or less.
    const double before = psnr(toPhoto(input), sharp, 16);
    const double after = psnr(toPhoto(output), sharp, 16);
    std::printf("PSNR blurred %.2f dB, deblurred %.2f dB\n", before, after);
    EXPECT_GE(after - before, 1.0) << "blurred " << before << " dB, deblurred " << after << " dB";
}

}  // namespace
