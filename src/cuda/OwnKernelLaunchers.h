#pragma once
// Launch tables of the engines' own kernels that stand in for the image
// primitives. installCudaKernels() fills them from the nvcc-built modules; the
// tests' emulated device fills them with host launchers over the same bodies.
// Each launch returns 0 or the runtime's status; an empty table entry answers
// "no device". Empty extents launch nothing.

#include <cstdint>

#include "platform/CudaRuntime.h"

template <typename T>
struct OwnKernelLaunchers {
    // Threshold over n elements (see thresholdBody).
    int (*threshold)(const T* source, T* destination, std::uint64_t n, T level, bool lower, T value) = nullptr;
    // Correlations of a width x height region (see the bodies); strides in elements.
    int (*rowCorrelation)(const T* source, std::int64_t sourceStride, T* destination, std::uint64_t width,
                          std::uint64_t height, const T* kernel, std::int64_t length, std::int64_t anchor) = nullptr;
    int (*columnCorrelation)(const T* source, std::int64_t sourceStride, T* destination, std::uint64_t width,
                             std::uint64_t height, const T* kernel, std::int64_t length, std::int64_t anchor) = nullptr;
    int (*planeCorrelation)(const T* source, std::int64_t sourceStride, T* destination, std::uint64_t width,
                            std::uint64_t height, const T* kernel, std::int64_t kernelWidth, std::int64_t kernelHeight,
                            std::int64_t anchorX, std::int64_t anchorY) = nullptr;
    // One pass of the maximum: n elements to ceil(n / maxPassChunk).
    int (*maxPass)(const T* source, std::uint64_t n, T* destination) = nullptr;
};

struct OwnImageKernelLaunchers {
    int (*toFloat)(const double* source, float* destination, std::uint64_t n) = nullptr;
    int (*fromFloat)(const float* source, double* destination, std::uint64_t n) = nullptr;
    int (*dilate)(const float* source, float* destination, std::uint64_t width, std::uint64_t height,
                  const unsigned char* mask, std::uint64_t maskWidth, std::uint64_t maskHeight, std::uint64_t anchorX,
                  std::uint64_t anchorY) = nullptr;
};

template <typename T>
OwnKernelLaunchers<T>& ownKernelLaunchers();
OwnImageKernelLaunchers& ownImageKernelLaunchers();

// Calls the launcher, or answers "no device" when none is installed.
template <typename Launcher, typename... Arguments>
int launchOwnKernel(Launcher launcher, Arguments... arguments)
{
    return launcher ? launcher(arguments...) : cudaStatusNoDevice;
}
