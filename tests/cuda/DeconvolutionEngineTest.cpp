// The GPU deconvolution steps on the emulated device: single steps worked out by
// hand, the CPU engine's results, in-place device results and the size refusals.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "cuda/CudaDeconvolutionEngine.h"
#include "support/CpuEngineSet.h"
#include "support/EmulatedGpu.h"
#include "support/StatusMatchers.h"
#include "support/TestImages.h"
#include "support/Tolerance.h"

namespace {
using Size = GeneralSize<std::size_t>;

template <typename T>
class GpuDeconvolutionEngineTest : public ::testing::Test {
protected:
    // The order matters: the engine takes a pointer into cpu, so cpu has to be built before it and
    // destroyed after it.
    EmulatedGpu gpu;
    CpuEngineSet<T> cpu;
    CudaDeconvolutionEngine<T> engine{&cpu.delegate};
};
using ElementTypes = ::testing::Types<float, double>;
// Each test below runs once with float and once with double.
TYPED_TEST_SUITE(GpuDeconvolutionEngineTest, ElementTypes);

TYPED_TEST(GpuDeconvolutionEngineTest, SingleStepsByHand)
{
    using T = TypeParam;
    struct Case {
        T first, second, scalar, firstAfter, secondAfter;
        bool tv;
    };
    // Lucy-Richardson (xPrev, x, alpha) and TV (prior, image, lambda).
    const Case cases[] = {{2, 1, 2, 1, 0, false}, {1, 2, 0.5, 2, 2.5, false}, {3, 3, 7, 3, 3, false},
                          {1, 6, 2, 3, 2, true},  {5, 6, 0, 1, 6, true},      {-0.5, 3, 4, -1, -3, true}};
    const GpuImages<T> mode;
    // Lucy-Richardson moves x into xPrev and sets x to x + alpha * (x - xPrev), cut at zero: 1 + 2
    // * (1 - 2) = -1 gives 0. TV turns the prior into 1 + lambda * prior and divides the image by
    // it, with no cut: 1 + 4 * -0.5 = -1, and 3 / -1 = -3.
    for (const Case& c : cases) {
        RawImage<T> a(Size{3, 2}, c.first), b(Size{3, 2}, c.second);
        if (c.tv)
            this->engine.gradTvPrior(a, b, c.scalar);
        else
            this->engine.lucyRichardsonIterativeStep(a, b, c.scalar);
        // Asked before the samples are read: the results must be current on the device as soon as
        // the step returns.
        EXPECT_TRUE(a.isDeviceCurrent());
        EXPECT_TRUE(b.isDeviceCurrent());
        for (const T v : samplesOf(a)) EXPECT_EQ(v, c.firstAfter) << c.first << " " << c.second;
        for (const T v : samplesOf(b)) EXPECT_EQ(v, c.secondAfter) << c.first << " " << c.second;
    }
}

TYPED_TEST(GpuDeconvolutionEngineTest, StepsEqualTheCpuEngine)
{
    using T = TypeParam;
    // A single pixel, an odd width with few rows, and a larger picture.
    for (const Size size : {Size{1, 1}, Size{17, 3}, Size{64, 40}}) {
        std::vector<T> p(size.area()), q(size.area());
        for (std::size_t i = 0; i < size.area(); ++i) {
            // The samples take both signs, so the cut at zero is reached as well as the plain
            // path.
            p[i] = T(std::sin(0.7 * double(i)) + 0.2);
            q[i] = T(std::cos(0.3 * double(i)) + 0.1);
        }
        for (const bool tv : {false, true}) {
            // The prior lies between -0.8 and 1.2, so with -0.3 the TV divisor stays between 0.64
            // and 1.24, well away from zero.
            const T scalar = tv ? T(-0.3) : T(0.8);
            RawImage<T> ca = imageOfSamples(size, p), cb = imageOfSamples(size, q);
            if (tv)
                this->cpu.deconvolution.gradTvPrior(ca, cb, scalar);
            else
                this->cpu.deconvolution.lucyRichardsonIterativeStep(ca, cb, scalar);
            // The CPU result is complete before this object exists, and the images of the GPU run
            // are built after it; keep that order.
            const GpuImages<T> mode;
            RawImage<T> ga = imageOfSamples(size, p), gb = imageOfSamples(size, q);
            if (tv)
                this->engine.gradTvPrior(ga, gb, scalar);
            else
                this->engine.lucyRichardsonIterativeStep(ga, gb, scalar);
            for (std::size_t i = 0; i < size.area(); ++i) {
                // The margin grows with the value but never falls below the plain tolerance: a CPU
                // result of 3 allows four times as much.
                ASSERT_NEAR(ga.data()[i], ca.data()[i], Tolerance<T>::value * (1 + std::abs(ca.data()[i])));
                ASSERT_NEAR(gb.data()[i], cb.data()[i], Tolerance<T>::value * (1 + std::abs(cb.data()[i])));
            }
        }
    }
}

TYPED_TEST(GpuDeconvolutionEngineTest, OperandsOfDifferentSizesAreRefusedFirst)
{
    using T = TypeParam;
    const GpuImages<T> mode;
    // Both images have 12 pixels, so comparing areas would not notice the difference; the sides
    // have to be compared.
    RawImage<T> a(Size{4, 3}, T(1)), b(Size{3, 4}, T(2));
    // Counted after the images are built, so equal counts later mean that the refusals came before
    // any copy or launch.
    const int copies = this->gpu.runtime.copies();
    const int launches = EmulatedCudaDevice::launches();
    EXPECT_STATUS(this->engine.lucyRichardsonIterativeStep(a, b, T(1)), "Size mismatch",
                  "subInplace: size of values must be the same", 0);
    EXPECT_STATUS(this->engine.gradTvPrior(a, b, T(1)), "Size mismatch",
                  "divideInplace: size of values must be the same", 0);
    EXPECT_EQ(this->gpu.runtime.copies(), copies);
    EXPECT_EQ(EmulatedCudaDevice::launches(), launches);
    for (const T v : samplesOf(b)) EXPECT_EQ(v, T(2));
}

TYPED_TEST(GpuDeconvolutionEngineTest, AFailedLaunchIsACudaError)
{
    using T = TypeParam;
    const GpuImages<T> mode;
    RawImage<T> a(Size{4, 3}, T(1)), b(Size{4, 3}, T(2));
    // The sizes agree here, so the step gets as far as the launch; the status has to come back
    // both in the text and as the code.
    EmulatedCudaDevice::failNextLaunch(98);
    EXPECT_STATUS(this->engine.lucyRichardsonIterativeStep(a, b, T(1)), "CUDA error", "fake CUDA status 98", 98);
}

}  // namespace
