// Lucy-Richardson through the built plug-in on this machine's CUDA runtime,
// which has no usable device: with GPU use allowed the operator's device
// choice fails, the run stays on the CPU engines and gives the CPU result,
// and the host hears of it once per engine set.

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "LoadedPluginTest.h"
#include "interface/ICalculationWorkflow.h"
#include "interface/IHardware.h"
#include "plugin/RecordingTransmitter.h"
#include "support/DeblurScene.h"
#include "support/LogCapture.h"
#include "support/PhotoImages.h"
#include "support/Photos.h"

namespace {

using Size = GeneralSize<std::size_t>;

template <typename T, typename P>
struct Depth {
    using Element = T;
    using Pixel = P;
};

template <typename D>
class RealRuntimeGpuFallbackTest : public LoadedPluginTest {
protected:
    using T = typename D::Element;
    using P = typename D::Pixel;

    // One engine set (workflow) running Lucy-Richardson on each entry of gpuAllowed.
    std::vector<IntImage<P>> deconvolve(IHardware* hardware, const std::vector<bool>& gpuAllowed)
    {
        Status err;
        auto* workflow = static_cast<ICalculationWorkflow<T, P>*>(
            hardware->createWorkflow(0, 0, std::is_same_v<T, double>, sizeof(P) == 1 ? 0 : 1, err));
        EXPECT_NE(workflow, nullptr) << err.title;
        std::vector<IntImage<P>> outputs;
        if (!workflow) return outputs;
        const Photo sharp = cropOf(loadPhoto("coins.png"), 100, 80, 48, 40);
        const Kernel kernel = gaussianKernel(5, 1.2);
        const Photo blurred = blurNaive(channelOf(sharp, 0), kernel);
        // The workflow takes colour images: the grey scene in all three channels.
        Photo colour{blurred.width, blurred.height, 3, std::vector<double>(blurred.width * blurred.height * 3)};
        for (std::size_t i = 0; i < colour.values.size(); ++i) colour.values[i] = blurred.values[i / 3];
        const IntImage<P> input = toIntImage<P>(colour);
        RawImage<T> psf(Size{5, 5});
        for (std::size_t i = 0; i < 25; ++i) psf.data()[i] = static_cast<T>(kernel.values[i]);
        for (const bool allowed : gpuAllowed) {
            CalculationParameters<T> p;
            p.motionDefaults();
            p.bitsPerSample = sizeof(P) * 8;
            p.psfSize = {5, 5};
            p.deconvolutionMethod = 2;
            p.gpuAllowed = allowed;
            IntImage<P> output;
            const Status status = workflow->deconvolveWithPsfs(input, {ImageGrid<T>(psf, Size{1, 1})}, p, output);
            EXPECT_FALSE(status.isError) << status.title << ": " << status.message;
            outputs.push_back(output);
        }
        delete workflow;
        return outputs;
    }
};
using Depths = ::testing::Types<Depth<float, unsigned char>, Depth<double, unsigned short>>;
TYPED_TEST_SUITE(RealRuntimeGpuFallbackTest, Depths);

TYPED_TEST(RealRuntimeGpuFallbackTest, GpuAllowedRunsOnTheCpuEnginesWithOneWarningPerEngineSet)
{
    RecordingTransmitter transmitter;
    RecordingLog errors;
    IHardware* hardware = this->initialize(&transmitter, nullptr, &errors);
    ASSERT_NE(hardware, nullptr);
    const auto off = this->deconvolve(hardware, {false});
    ASSERT_EQ(off.size(), 1u);
    EXPECT_TRUE(transmitter.warnings.empty());
    // Two runs in one engine set, then one in a second set.
    auto allowed = this->deconvolve(hardware, {true, true});
    const auto again = this->deconvolve(hardware, {true});
    allowed.insert(allowed.end(), again.begin(), again.end());
    EXPECT_EQ(transmitter.warnings, (std::vector<int>{4, 4}));
    for (const auto& output : allowed) {
        ASSERT_EQ(output.elementCount, off[0].elementCount);
        for (std::size_t i = 0; i < output.elementCount; ++i)
            ASSERT_LE(std::abs(int(output.data()[i]) - int(off[0].data()[i])), 1) << i;
    }
    hardware->releaseDevice();
    delete hardware;
}

}  // namespace
