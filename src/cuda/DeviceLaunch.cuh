#pragma once
// nvcc only: the thread's 64-bit position and the one way a module's launch
// functions start a kernel.

#include <cuda_runtime.h>

#include "cuda/DeviceCode.h"
#include "cuda/LaunchGeometry.h"
#include "platform/Complex.h"

// 64-bit, so a 1-D launch over more than 2^32 elements does not wrap.
__device__ inline u64 threadX()
{
    return static_cast<u64>(blockIdx.x) * blockDim.x + threadIdx.x;
}
__device__ inline u64 threadY()
{
    return static_cast<u64>(blockIdx.y) * blockDim.y + threadIdx.y;
}
__device__ inline u64 threadZ()
{
    return static_cast<u64>(blockIdx.z) * blockDim.z + threadIdx.z;
}

// Default stream, no dynamic shared memory. Nothing to do is no error; a grid
// past the runtime's limits is refused here rather than truncated.
template <typename... P, typename... A>
int launchKernel(const LaunchGeometry& geometry, void (*kernel)(P...), A... arguments)
{
    if (geometry.empty()) return cudaSuccess;
    if (!geometry.fits()) return cudaErrorInvalidConfiguration;
    const dim3 grid(static_cast<unsigned>(geometry.grid[0]), static_cast<unsigned>(geometry.grid[1]),
                    static_cast<unsigned>(geometry.grid[2]));
    const dim3 block(geometry.block[0], geometry.block[1], geometry.block[2]);
    kernel<<<grid, block, 0, 0>>>(arguments...);
    return cudaGetLastError();
}

template <typename T>
struct DevicePair;
template <>
struct DevicePair<float> {
    using type = float2;
};
template <>
struct DevicePair<double> {
    using type = double2;
};
