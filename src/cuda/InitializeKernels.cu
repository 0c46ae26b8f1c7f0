#include "cuda/InitializeKernels.h"

#include <cuda_runtime.h>

namespace {

constexpr unsigned fillBlock = 256;
constexpr unsigned indexBlockX = 16;
constexpr unsigned indexBlockY = 16;

template <typename T>
__global__ void initializeKernel(T* block, std::size_t n, T value)
{
    std::size_t i = static_cast<std::size_t>(blockIdx.x) * blockDim.x + threadIdx.x;
    if (i < n) block[i] = value;
}

__global__ void initializeIndexesKernel(std::uint64_t* block, std::size_t width, std::size_t height)
{
    std::size_t x = static_cast<std::size_t>(blockIdx.x) * blockDim.x + threadIdx.x;
    std::size_t y = static_cast<std::size_t>(blockIdx.y) * blockDim.y + threadIdx.y;
    if (x < width && y < height) block[y * width + x] = y * width + x;
}

template <typename T>
int launchFill(T* block, std::size_t n, T value)
{
    unsigned blocks = static_cast<unsigned>((n - 1) / fillBlock + 1);
    initializeKernel<T><<<blocks, fillBlock>>>(block, n, value);
    cudaError_t configuration = cudaPeekAtLastError();
    if (configuration != cudaSuccess) return configuration;
    return cudaGetLastError();
}

}  // namespace

int launchInitializeKernel(float* block, std::size_t n, float value)
{
    return launchFill(block, n, value);
}
int launchInitializeKernel(double* block, std::size_t n, double value)
{
    return launchFill(block, n, value);
}

int launchInitializeIndexesKernel(std::uint64_t* block, std::size_t width, std::size_t height)
{
    dim3 threads(indexBlockX, indexBlockY);
    dim3 blocks(static_cast<unsigned>((width - 1) / indexBlockX + 1),
                static_cast<unsigned>((height - 1) / indexBlockY + 1));
    initializeIndexesKernel<<<blocks, threads>>>(block, width, height);
    cudaError_t configuration = cudaPeekAtLastError();
    if (configuration != cudaSuccess) return configuration;
    return cudaGetLastError();
}
