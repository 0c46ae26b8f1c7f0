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
#include "support/Tolerance.h"

namespace {
using Size = GeneralSize<std::size_t>;

const Size imageSize{64, 48};
const Size grid{2, 2};
const Size psfSize{7, 7};

// Distinct kernels of unit sum; with negativeTap one tap of the first is below 0.
template <typename T>
ImageGrid<T> kernels(bool negativeTap)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> tap(0.0, 1.0);
    std::vector<RawImage<T>> list;
    for (std::size_t k = 0; k < grid.area(); ++k) {
        RawImage<T> kernel(psfSize);
        double sum = 0;
        for (std::size_t i = 0; i < psfSize.area(); ++i) sum += kernel.data()[i] = T(tap(random) * (1 + (i + k) % 4));
        for (std::size_t i = 0; i < psfSize.area(); ++i) kernel.data()[i] = T(kernel.data()[i] / sum);
        list.push_back(kernel);
    }
    if (negativeTap) list[0].data()[3] = T(-0.02);
    return ImageGrid<T>(list, grid);
}

// A crop of the photo, brightened so that part of it clips at 1 when asked.
template <typename T>
RawImage<T> scene(bool saturated)
{
    RawImage<T> image = imageOfPhoto<T>(cropOf(loadPhoto("coins.png"), 90, 60, imageSize.width, imageSize.height));
    if (saturated)
        for (std::size_t i = 0; i < imageSize.area(); ++i) image.data()[i] = std::min(T(1), image.data()[i] * T(1.6));
    return image;
}

template <typename T>
RawImage<T> deconvolve(EmulatedEngineSet<T>& set, const RawImage<T>& sharp, bool negativeTap)
{
    const Windows<T> windows(&set.delegate, imageSize, grid, 1, 0.5);
    OverlapAddMatrix<T> op(&set.delegate, kernels<T>(negativeTap), 1, 1, windows, nullptr, RawImage<T>(), false);
    set.delegate.setUseGpu(false);
    const RawImage<T> observed = set.patch.copy(op.mtimes(sharp));
    return op.lucyRichardsonDeconvolution(observed, false, T(0), 5);
}

template <typename T>
std::vector<T> hostCopy(const RawImage<T>& image)
{
    return std::vector<T>(image.data(), image.data() + image.size().area());
}

template <typename T>
class LucyRichardsonGpuTest : public ::testing::Test {
protected:
    EmulatedGpu gpu;

    std::vector<T> onCpu(const RawImage<T>& sharp, bool negativeTap)
    {
        EmulatedEngineSet<T> set(false);
        return hostCopy(deconvolve(set, sharp, negativeTap));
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
    struct Case {
        bool negativeTap, saturated;
    };
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.saturated ? "negative tap, saturated" : "plain");
        const RawImage<T> sharp = scene<T>(c.saturated);
        const std::vector<T> expected = this->onCpu(sharp, c.negativeTap);
        {
            EmulatedEngineSet<T> set(true);
            std::vector<T> got;
            {
                const RawImage<T> result = deconvolve(set, sharp, c.negativeTap);
                got = hostCopy(result);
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
    const RawImage<T> sharp = scene<T>(true);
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
                EXPECT_STATUS(deconvolve(set, sharp, true), "CUDA error", "CuFFT error", cufftExecFailed);
            else
                EXPECT_STATUS(deconvolve(set, sharp, true), "CUDA error", "fake CUDA status 2", 2);
            EXPECT_GE(set.gpuFourier.batchTransforms, 12);
            this->expectCleanEnd(set);
        }
        EXPECT_EQ(this->gpu.runtime.liveBlocks(), 0u);
    }
}

}  // namespace
