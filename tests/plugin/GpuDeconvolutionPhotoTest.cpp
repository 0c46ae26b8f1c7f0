// A photograph deblurred through the plug-in's workflow with the GPU engines
// on the emulated device: Lucy-Richardson over a 5 x 3 grid of distinct
// kernels gives what the CPU engines give, within a level.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "PluginSession.h"
#include "calculation/olamat/OverlapAddMatrix.h"
#include "plugin/RecordingTransmitter.h"
#include "support/CpuEngineSet.h"
#include "support/DeblurScene.h"
#include "support/EmulatedGpu.h"
#include "support/PhotoImages.h"
#include "support/Photos.h"

namespace {

using Size = GeneralSize<std::size_t>;

// The scene, the blur and the deconvolution all take their sizes from these three constants, so
// the kernels used to deblur belong to the same windows as those that blurred.
const Size photoSize{160, 120};
const Size grid{5, 3};
const Size psfSize{7, 7};

// Fifteen kernels: Gaussians of growing width, each pulled towards its own side.
std::vector<Kernel> windowKernels()
{
    std::vector<Kernel> kernels;
    // Each window gets a kernel of its own, with widths from 0.7 to 1.68, so an engine that paired
    // a window with the wrong kernel would give a different image.
    for (std::size_t k = 0; k < grid.area(); ++k) {
        Kernel kernel = gaussianKernel(psfSize.width, 0.7 + 0.07 * double(k));
        // For the 15 kernels the remainder is k itself, so the extra weight walks along the top
        // rows: k = 0 hits the corner, k = 7 the start of the second row. The division below
        // brings the sum back to 1, which keeps the brightness.
        kernel.values[k % kernel.values.size()] += 0.15;
        double sum = 0;
        for (const double v : kernel.values) sum += v;
        for (double& v : kernel.values) v /= sum;
        kernels.push_back(kernel);
    }
    return kernels;
}

// The images go in window order and there must be exactly grid.area() of them, which windowKernels
// ensures.
template <typename T>
ImageGrid<T> kernelGrid()
{
    std::vector<RawImage<T>> images;
    for (const Kernel& kernel : windowKernels()) images.push_back(imageOfKernel<T>(kernel));
    return ImageGrid<T>(images, grid);
}

// The crop blurred window by window, as a colour photo.
Photo blurredScene()
{
    const Photo sharp = cropOf(loadPhoto("coins.png"), 60, 40, photoSize.width, photoSize.height);
    // Declared first because the windows and the operator below are given a pointer to its
    // delegate. The blur runs in double for both instances, so they start from the same scene.
    CpuEngineSet<double> cpu;
    const Windows<double> windows(&cpu.delegate, photoSize, grid, 1, 0.5);
    OverlapAddMatrix<double> op(&cpu.delegate, kernelGrid<double>(), 1, 1, windows, nullptr, RawImage<double>(), false);
    const RawImage<double> blurred = op.mtimes(imageOfPhoto<double>(channelOf(sharp, 0)));
    Photo colour{photoSize.width, photoSize.height, 3, std::vector<double>(photoSize.area() * 3)};
    // Three consecutive values share one blurred pixel, i = 0, 1, 2 reading pixel 0 and i = 3
    // reading pixel 1, so the photo is gray in three channels. The clamp stops rounding from
    // carrying a value outside 0 to 1.
    for (std::size_t i = 0; i < colour.values.size(); ++i)
        colour.values[i] = std::clamp(blurred.data()[i / 3], 0.0, 1.0);
    return colour;
}

template <typename I>
class GpuDeconvolutionPhotoTest : public ::testing::Test {
protected:
    using T = typename I::T;
    using P = typename I::P;

    // Two calls with the same weight differ only in gpuAllowed, so any difference in their results
    // comes from the engines.
    IntImage<P> deconvolve(Session<I>& session, bool gpuAllowed, T weight)
    {
        CalculationParameters<T> p;
        p.motionDefaults();
        p.bitsPerSample = I::bits;
        p.spatiallyVarying = true;
        p.psfSize = psfSize;
        p.deconvolutionMethod = 2;
        p.iterations = 10;
        // The weight as it stands: 0 turns the total-variation factor off.
        p.weightFromSharpness = false;
        p.sharpness = weight;
        p.gpuAllowed = gpuAllowed;
        IntImage<P> output;
        const Status status = session.workflow->deconvolveWithPsfs(toIntImage<P>(scene), {kernelGrid<T>()}, p, output);
        // An EXPECT, since the ASSERT macros return without a value and cannot be used in a
        // function that returns an image.
        EXPECT_FALSE(status.isError) << status.title << ": " << status.message;
        return output;
    }

    const Photo scene = blurredScene();
};
using Depths = ::testing::Types<Instance<float, unsigned char, 0>, Instance<double, unsigned short, 1>>;
// Only 8-bit and 16-bit pixels: the comparison below subtracts them as int, which is exact for
// both.
TYPED_TEST_SUITE(GpuDeconvolutionPhotoTest, Depths);

TYPED_TEST(GpuDeconvolutionPhotoTest, LucyRichardsonOnTheGpuMatchesTheCpu)
{
    using I = TypeParam;
    using T = typename I::T;
    RecordingTransmitter transmitter;
    Session<I> session(&transmitter);
    session.runtime.devices = {emulatedDevice()};

    for (const T weight : {T(0), T(0.002)}) {
        SCOPED_TRACE(weight > 0 ? "TV on" : "TV off");
        const IntImage<typename I::P> cpu = this->deconvolve(session, false, weight);
        // The counters keep running, so they are read after the CPU run and just before the GPU
        // run. Any increase then belongs to the GPU run alone.
        const int launches = EmulatedCudaDevice::launches();
        const int transforms = session.runtime.cufft.transforms;
        const IntImage<typename I::P> gpu = this->deconvolve(session, true, weight);
        // The device did the work: kernels launched, batches transformed.
        EXPECT_GT(EmulatedCudaDevice::launches(), launches);
        EXPECT_GT(session.runtime.cufft.transforms, transforms);
        ASSERT_EQ(gpu.elementCount, cpu.elementCount);
        int largest = 0;
        for (std::size_t i = 0; i < cpu.elementCount; ++i)
            largest = std::max(largest, std::abs(int(gpu.data()[i]) - int(cpu.data()[i])));
        EXPECT_LE(largest, 1);
    }
    // Covers all four runs, two weights on two kinds of engine.
    EXPECT_TRUE(transmitter.warnings.empty());
}

}  // namespace
