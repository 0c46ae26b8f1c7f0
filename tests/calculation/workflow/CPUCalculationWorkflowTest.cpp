#include "calculation/workflow/CPUCalculationWorkflow.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "interface/MemoryPool.h"
#include "interface/RawImage.h"
#include "support/StubStepsDelegate.h"

namespace {

using Size = GeneralSize<std::size_t>;

// Leaves one free pooled block in the real and in the complex pool of T.
template <typename T>
void leaveFreeBlocks(const Size& size)
{
    MemoryPool<T>::registerSize(size);
    MemoryPool<Complex<T>>::registerSize(size);
    {
        RawImage<T> real(size, T(0));
    }
    {
        RawImage<Complex<T>> spectrum(size);
    }
}

template <typename T>
void dropRegistrations(const Size& size)
{
    MemoryPool<T>::unregisterSize(size);
    MemoryPool<Complex<T>>::unregisterSize(size);
    MemoryPool<T>::purge();
    MemoryPool<Complex<T>>::purge();
}

template <typename T>
class CPUCalculationWorkflowTest : public ::testing::Test {
};

using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(CPUCalculationWorkflowTest, Precisions);

// Until the operations are built each one reports so; the three large ones
// still hand the pooled blocks of their precision back.
TYPED_TEST(CPUCalculationWorkflowTest, OperationsReportNotBuiltAndPurge)
{
    using T = TypeParam;
    StubStepsDelegate<T> delegate;
    CPUCalculationWorkflow<T, unsigned short> workflow(&delegate, nullptr);
    IntImage<unsigned short> input;
    IntImage<unsigned short> output;
    CalculationParameters<T> parameters;
    ImageGrid<T> kernel;
    std::deque<ImageGrid<T>> kernels;
    const Size size{3, 5};

    struct Case {
        std::string operation;
        bool purges;
    };
    const Case cases[] = {
        {"deblur", false}, {"estimateMotionPsf", true}, {"estimateLensPsfs", true}, {"deconvolveWithPsfs", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        leaveFreeBlocks<T>(size);
        ASSERT_EQ(MemoryPool<T>::freeCount(), 1u);
        ASSERT_EQ(MemoryPool<Complex<T>>::freeCount(), 1u);
        Status status;
        if (c.operation == "deblur") status = workflow.deblur(input, parameters, output);
        if (c.operation == "estimateMotionPsf") status = workflow.estimateMotionPsf(input, parameters, kernel);
        if (c.operation == "estimateLensPsfs") status = workflow.estimateLensPsfs(input, parameters, kernels);
        if (c.operation == "deconvolveWithPsfs")
            status = workflow.deconvolveWithPsfs(input, kernels, parameters, output);
        EXPECT_TRUE(status.isError);
        EXPECT_FALSE(status.isCancelled);
        EXPECT_EQ(status.title, "Not implemented");
        EXPECT_EQ(status.message, c.operation + ": not built yet");
        EXPECT_EQ(MemoryPool<T>::freeCount(), c.purges ? 0u : 1u);
        EXPECT_EQ(MemoryPool<Complex<T>>::freeCount(), c.purges ? 0u : 1u);
        dropRegistrations<T>(size);
    }
}

TYPED_TEST(CPUCalculationWorkflowTest, DeconvolutionPassesOnTheGpuPermission)
{
    using T = TypeParam;
    StubStepsDelegate<T> delegate;
    CPUCalculationWorkflow<T, unsigned char> workflow(&delegate, nullptr);
    IntImage<unsigned char> input;
    IntImage<unsigned char> output;
    CalculationParameters<T> parameters;
    for (bool allowed : {true, false}) {
        parameters.gpuAllowed = allowed;
        workflow.deconvolveWithPsfs(input, {}, parameters, output);
        EXPECT_EQ(delegate.gpuAllowed, allowed);
        EXPECT_FALSE(delegate.useGpu);
    }
}

}  // namespace
