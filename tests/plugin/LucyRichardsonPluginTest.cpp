// Lucy-Richardson through the workflow the device object creates: settings
// whose weight is not a finite number end in an error, not in a black image.

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "PluginSession.h"
#include "plugin/RecordingTransmitter.h"
#include "support/PhotoImages.h"
#include "support/Photos.h"

namespace {

using Size = GeneralSize<std::size_t>;

// Sharpness 60 makes the weight 5^61.5, past the largest float.
TEST(LucyRichardsonPluginTest, InfiniteWeightFromSharpnessIsRefused)
{
    using I = Instance<float, unsigned char, 0>;
    RecordingTransmitter transmitter;
    Session<I> session(&transmitter);
    const Photo coins = loadPhoto("coins.png");
    Photo photo{40, 32, 3, std::vector<double>(40 * 32 * 3)};
    for (std::size_t y = 0; y < 32; ++y)
        for (std::size_t x = 0; x < 40; ++x)
            for (std::size_t c = 0; c < 3; ++c) photo.at(x, y, c) = coins.at(x + 100, y + 80);
    const IntImage<unsigned char> input = toIntImage<unsigned char>(photo);
    const Kernel lens = gaussianKernel(5, 1.0);
    RawImage<float> kernel(Size{5, 5});
    for (std::size_t i = 0; i < 25; ++i) kernel.data()[i] = static_cast<float>(lens.values[i]);

    CalculationParameters<float> p;
    p.motionDefaults();
    p.bitsPerSample = 8;
    p.psfSize = {5, 5};
    p.deconvolutionMethod = 2;
    p.weightFromSharpness = true;
    p.sharpness = 60;
    IntImage<unsigned char> output;
    const Status status =
        session.workflow->deconvolveWithPsfs(input, {ImageGrid<float>(kernel, Size{1, 1})}, p, output);
    EXPECT_TRUE(status.isError);
    EXPECT_EQ(status.title, "Incorrect configuration parameters");
    EXPECT_EQ(status.message, "lucyRichardsonDeconvolution: weight must be a finite number");
}

}  // namespace
