/*
 * Runs the copy, pad, divide and deconvolution step kernels through replaceable function tables,
 * one per precision. A launch function returns early on an empty extent; otherwise it fetches a
 * copy of its table and hands one entry to launch, which passes the resulting status to
 * checkCudaStatus. setStepLaunchers replaces both tables together.
 */
#include "cuda/StepKernels.h"

#include <mutex>

#include "interface/GpuCalls.h"
#include "platform/CudaRuntime.h"

namespace {

// Guards both tables: set by a test or a device build while no engine runs,
// read at every launch.
std::mutex tableMutex;
StepLaunchers<float> floatTable;
StepLaunchers<double> doubleTable;

// A null entry is not called; it becomes the no-device status and takes the same error path as a
// refused launch.
template <typename F, typename... A>
void launch(F* function, A... arguments)
{
    checkCudaStatus(function ? function(arguments...) : cudaStatusNoDevice);
}

}  // namespace

// One lock covers both assignments, so a reader cannot copy a half-written table.
void setStepLaunchers(const StepLaunchers<float>& floats, const StepLaunchers<double>& doubles)
{
    std::lock_guard lock(tableMutex);
    floatTable = floats;
    doubleTable = doubles;
}

// Returns by value, so the lock is released before the kernel starts and a later table change
// cannot affect that launch.
template <>
StepLaunchers<float> stepLaunchers<float>()
{
    std::lock_guard lock(tableMutex);
    return floatTable;
}
template <>
StepLaunchers<double> stepLaunchers<double>()
{
    std::lock_guard lock(tableMutex);
    return doubleTable;
}

template <typename T>
void launchCopy(const T* source, std::size_t sourceStride, T* target, std::size_t targetStride, std::size_t rows,
                std::size_t columns)
{
    if (rows == 0 || columns == 0) return;
    launch(stepLaunchers<T>().copy, source, sourceStride, target, targetStride, rows, columns);
}

// Only the count and target size decide emptiness: with a zero source size the target still has
// elements, so the kernel is launched.
template <typename T>
void launchPad(const T* source, std::size_t sourceWidth, std::size_t sourceHeight, std::size_t count, T* target,
               std::size_t targetWidth, std::size_t targetHeight)
{
    if (count == 0 || targetWidth == 0 || targetHeight == 0) return;
    launch(stepLaunchers<T>().pad, source, sourceWidth, sourceHeight, count, target, targetWidth, targetHeight);
}

template <typename T>
void launchDivideConst(T* data, std::size_t n, T value)
{
    if (n == 0) return;
    launch(stepLaunchers<T>().divideConst, data, n, value);
}

template <typename T>
void launchLucyRichardsonStep(T* xPrev, T* x, std::size_t n, T alpha)
{
    if (n == 0) return;
    launch(stepLaunchers<T>().lucyRichardsonStep, xPrev, x, n, alpha);
}

template <typename T>
void launchGradTvPrior(T* prior, T* image, std::size_t n, T lambda)
{
    if (n == 0) return;
    launch(stepLaunchers<T>().gradTvPrior, prior, image, n, lambda);
}

// The template bodies live here, so each element type used elsewhere must be instantiated below.
#define VELK_STEP_LAUNCHES(T)                                                                                  \
    template void launchCopy<T>(const T*, std::size_t, T*, std::size_t, std::size_t, std::size_t);             \
    template void launchPad<T>(const T*, std::size_t, std::size_t, std::size_t, T*, std::size_t, std::size_t); \
    template void launchDivideConst<T>(T*, std::size_t, T);                                                    \
    template void launchLucyRichardsonStep<T>(T*, T*, std::size_t, T);                                         \
    template void launchGradTvPrior<T>(T*, T*, std::size_t, T);
VELK_STEP_LAUNCHES(float)
VELK_STEP_LAUNCHES(double)
