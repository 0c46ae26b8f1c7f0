// Lucy-Richardson through the overlap-add operator with the GPU engines on
// the emulated device: the same result as in CPU mode, and the engine set
// back in CPU mode with no device buffer left behind, however the run ends.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "calculation/olamat/OverlapAddMatrix.h"
#include "support/DeblurScene.h"
#include "support/EmulatedEngineSet.h"
#include "support/EmulatedGpu.h"
#include "support/StatusMatchers.h"
#include "support/TestImages.h"
#include "support/Tolerance.h"

namespace {
using Size = GeneralSize<std::size_t>;

const Size imageSize{64, 48};
const Size grid{2, 2};
const Size psfSize{7, 7};

// Distinct sparse kernels of unit sum: the centre and three taps more (so
// that how many taps reach a saturated pixel shows in the support's
// product); with negativeTap the first has one tap below 0 besides.
template <typename T>
ImageGrid<T> kernels(bool negativeTap)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> place(0, psfSize.area() - 1);
    std::vector<RawImage<T>> list;
    for (std::size_t k = 0; k < grid.area(); ++k) {
        RawImage<T> kernel(psfSize, T(0));
        kernel.data()[psfSize.area() / 2] = T(0.4);
        for (int t = 0; t < 3; ++t) kernel.data()[place(random)] += T(0.2);
        list.push_back(kernel);
    }
    if (negativeTap) {
        std::size_t i = place(random);
        while (list[0].data()[i] != T(0)) i = (i + 1) % psfSize.area();
        list[0].data()[i] = T(-0.02);
    }
    return ImageGrid<T>(list, grid);
}

struct Scene {
    bool negativeTap;
    // The observation brightened so that part of it clips at 1.
    bool saturated;
    // Of the total-variation factor; 0: none.
    double weight = 0;
};

template <typename T>
RawImage<T> deconvolve(EmulatedEngineSet<T>& set, const Scene& scene)
{
    // Kept off 0, so that no residual divides by almost nothing.
    RawImage<T> sharp = imageOfPhoto<T>(cropOf(loadPhoto("coins.png"), 90, 60, imageSize.width, imageSize.height));
    for (std::size_t i = 0; i < imageSize.area(); ++i) sharp.data()[i] = T(0.05) + T(0.9) * sharp.data()[i];
    const Windows<T> windows(&set.delegate, imageSize, grid, 1, 0.5);
    OverlapAddMatrix<T> op(&set.delegate, kernels<T>(scene.negativeTap), 1, 1, windows, nullptr, RawImage<T>(), false);
    set.delegate.setUseGpu(false);
    RawImage<T> observed = set.patch.copy(op.mtimes(sharp));
    if (scene.saturated)
        for (std::size_t i = 0; i < imageSize.area(); ++i)
            observed.data()[i] = std::min(T(1), observed.data()[i] * T(1.6));
    return op.lucyRichardsonDeconvolution(observed, false, T(scene.weight), 5);
}

template <typename T>
class LucyRichardsonGpuTest : public ::testing::Test {
protected:
    EmulatedGpu gpu;

    std::vector<T> onCpu(const Scene& scene)
    {
        EmulatedEngineSet<T> set(false);
        return samplesOf(deconvolve(set, scene));
    }

    // The engine set's state after a run: CPU mode, no device buffer but the
    // Fourier engine's scratch, none once the set is gone.
    void expectCleanEnd(EmulatedEngineSet<T>& set)
    {
        EXPECT_FALSE(set.delegate.useGpu);
        EXPECT_EQ(RawImage<T>::useGpu.load(), 0);
        EXPECT_EQ(RawImage<Complex<T>>::useGpu.load(), 0);
        EXPECT_EQ(set.gpuOlamat.psfBatchCount(), 0u);
        EXPECT_EQ(this->gpu.runtime.liveBlocks(), std::size_t(set.gpuFourier.scratchBlocks()));
    }
};
using ElementTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(LucyRichardsonGpuTest, ElementTypes);

TYPED_TEST(LucyRichardsonGpuTest, GpuModeMatchesCpuMode)
{
    using T = TypeParam;
    for (const Scene scene : {Scene{false, false}, Scene{true, true}, Scene{true, true, 0.002}}) {
        SCOPED_TRACE(scene.saturated ? (scene.weight > 0 ? "negative tap, saturated, TV" : "negative tap, saturated")
                                     : "plain");
        const std::vector<T> expected = this->onCpu(scene);
        {
            EmulatedEngineSet<T> set(true);
            std::vector<T> got;
            {
                const RawImage<T> result = deconvolve(set, scene);
                got = samplesOf(result);
            }
            // The GPU engines did the work.
            EXPECT_GT(set.gpuFourier.batchTransforms, 0);
            EXPECT_GT(this->gpu.cufft.transforms, 0);
            this->expectCleanEnd(set);
            double peak = 0;
            for (const T v : expected) peak = std::max(peak, std::abs(double(v)));
            for (std::size_t i = 0; i < expected.size(); ++i)
                ASSERT_NEAR(got[i], expected[i], Tolerance<T>::accumulated * peak) << i;
        }
        EXPECT_EQ(this->gpu.runtime.liveBlocks(), 0u);
    }
}

TYPED_TEST(LucyRichardsonGpuTest, AFailureMidRunGivesItsStatusAndTheSameEnd)
{
    using T = TypeParam;
    for (const bool cufftFails : {true, false}) {
        SCOPED_TRACE(cufftFails ? "cuFFT" : "allocation");
        {
            EmulatedEngineSet<T> set(true);
            set.gpuFourier.beforeBatch = [&] {
                // Mid-run: in the fourth product's transforms.
                if (set.gpuFourier.batchTransforms != 12) return;
                if (cufftFails)
                    this->gpu.cufft.failExec = cufftExecFailed;
                else
                    this->gpu.runtime.failMalloc = 2;
            };
            if (cufftFails)
                EXPECT_STATUS(deconvolve(set, Scene{true, true}), "CUDA error", "CuFFT error", cufftExecFailed);
            else
                EXPECT_STATUS(deconvolve(set, Scene{true, true}), "CUDA error", "fake CUDA status 2", 2);
            EXPECT_GE(set.gpuFourier.batchTransforms, 12);
            this->expectCleanEnd(set);
        }
        EXPECT_EQ(this->gpu.runtime.liveBlocks(), 0u);
    }
}

}  // namespace
