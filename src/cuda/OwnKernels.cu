#include <cuda_runtime.h>

#include "cuda/OwnKernelBodies.h"
#include "cuda/OwnKernels.h"

namespace {

constexpr unsigned lineBlock = 256;
constexpr unsigned planeBlock = 16;

__device__ std::uint64_t lineIndex()
{
    return static_cast<std::uint64_t>(blockIdx.x) * blockDim.x + threadIdx.x;
}
__device__ std::uint64_t planeX()
{
    return static_cast<std::uint64_t>(blockIdx.x) * blockDim.x + threadIdx.x;
}
__device__ std::uint64_t planeY()
{
    return static_cast<std::uint64_t>(blockIdx.y) * blockDim.y + threadIdx.y;
}

int launched()
{
    const cudaError_t status = cudaGetLastError();
    return status;
}

dim3 lineGrid(std::uint64_t n)
{
    return dim3(static_cast<unsigned>((n + lineBlock - 1) / lineBlock));
}
dim3 planeGrid(std::uint64_t width, std::uint64_t height)
{
    return dim3(static_cast<unsigned>((width + planeBlock - 1) / planeBlock),
                static_cast<unsigned>((height + planeBlock - 1) / planeBlock));
}

template <typename T>
__global__ void thresholdKernel(const T* source, T* destination, std::uint64_t n, T level, bool lower, T value)
{
    const std::uint64_t i = lineIndex();
    if (i < n) thresholdBody(source, destination, i, level, lower, value);
}

template <typename T>
__global__ void rowKernel(const T* source, std::int64_t stride, T* destination, std::uint64_t width,
                          std::uint64_t height, const T* kernel, std::int64_t length, std::int64_t anchor)
{
    const std::uint64_t x = planeX(), y = planeY();
    if (x < width && y < height) rowCorrelationBody(source, stride, destination, width, kernel, length, anchor, x, y);
}

template <typename T>
__global__ void columnKernel(const T* source, std::int64_t stride, T* destination, std::uint64_t width,
                             std::uint64_t height, const T* kernel, std::int64_t length, std::int64_t anchor)
{
    const std::uint64_t x = planeX(), y = planeY();
    if (x < width && y < height)
        columnCorrelationBody(source, stride, destination, width, kernel, length, anchor, x, y);
}

template <typename T>
__global__ void planeKernel(const T* source, std::int64_t stride, T* destination, std::uint64_t width,
                            std::uint64_t height, const T* kernel, std::int64_t kernelWidth, std::int64_t kernelHeight,
                            std::int64_t anchorX, std::int64_t anchorY)
{
    const std::uint64_t x = planeX(), y = planeY();
    if (x < width && y < height)
        planeCorrelationBody(source, stride, destination, width, kernel, kernelWidth, kernelHeight, anchorX, anchorY, x,
                             y);
}

template <typename T>
__global__ void maxPassKernel(const T* source, std::uint64_t n, T* destination, std::uint64_t outputs)
{
    const std::uint64_t i = lineIndex();
    if (i < outputs) maxPassBody(source, n, destination, i);
}

template <typename From, typename To>
__global__ void convertKernel(const From* source, To* destination, std::uint64_t n)
{
    const std::uint64_t i = lineIndex();
    if (i < n) convertBody(source, destination, i);
}

__global__ void dilateKernel(const float* source, float* destination, std::uint64_t width, std::uint64_t height,
                             const unsigned char* mask, std::uint64_t maskWidth, std::uint64_t maskHeight,
                             std::uint64_t anchorX, std::uint64_t anchorY)
{
    const std::uint64_t x = planeX(), y = planeY();
    if (x < width && y < height)
        dilateReplicateBody(source, destination, static_cast<std::int64_t>(width), static_cast<std::int64_t>(height),
                            mask, static_cast<std::int64_t>(maskWidth), static_cast<std::int64_t>(maskHeight),
                            static_cast<std::int64_t>(anchorX), static_cast<std::int64_t>(anchorY), x, y);
}

template <typename T>
int launchThreshold(const T* source, T* destination, std::uint64_t n, T level, bool lower, T value)
{
    if (n == 0) return 0;
    thresholdKernel<T><<<lineGrid(n), lineBlock>>>(source, destination, n, level, lower, value);
    return launched();
}

template <typename T>
int launchRow(const T* source, std::int64_t stride, T* destination, std::uint64_t width, std::uint64_t height,
              const T* kernel, std::int64_t length, std::int64_t anchor)
{
    if (width == 0 || height == 0) return 0;
    rowKernel<T><<<planeGrid(width, height), dim3(planeBlock, planeBlock)>>>(source, stride, destination, width, height,
                                                                             kernel, length, anchor);
    return launched();
}

template <typename T>
int launchColumn(const T* source, std::int64_t stride, T* destination, std::uint64_t width, std::uint64_t height,
                 const T* kernel, std::int64_t length, std::int64_t anchor)
{
    if (width == 0 || height == 0) return 0;
    columnKernel<T><<<planeGrid(width, height), dim3(planeBlock, planeBlock)>>>(source, stride, destination, width,
                                                                                height, kernel, length, anchor);
    return launched();
}

template <typename T>
int launchPlane(const T* source, std::int64_t stride, T* destination, std::uint64_t width, std::uint64_t height,
                const T* kernel, std::int64_t kernelWidth, std::int64_t kernelHeight, std::int64_t anchorX,
                std::int64_t anchorY)
{
    if (width == 0 || height == 0) return 0;
    planeKernel<T><<<planeGrid(width, height), dim3(planeBlock, planeBlock)>>>(
        source, stride, destination, width, height, kernel, kernelWidth, kernelHeight, anchorX, anchorY);
    return launched();
}

template <typename T>
int launchMaxPass(const T* source, std::uint64_t n, T* destination)
{
    if (n == 0) return 0;
    const std::uint64_t outputs = (n + maxPassChunk - 1) / maxPassChunk;
    maxPassKernel<T><<<lineGrid(outputs), lineBlock>>>(source, n, destination, outputs);
    return launched();
}

template <typename From, typename To>
int launchConvert(const From* source, To* destination, std::uint64_t n)
{
    if (n == 0) return 0;
    convertKernel<From, To><<<lineGrid(n), lineBlock>>>(source, destination, n);
    return launched();
}

int launchDilate(const float* source, float* destination, std::uint64_t width, std::uint64_t height,
                 const unsigned char* mask, std::uint64_t maskWidth, std::uint64_t maskHeight, std::uint64_t anchorX,
                 std::uint64_t anchorY)
{
    if (width == 0 || height == 0) return 0;
    dilateKernel<<<planeGrid(width, height), dim3(planeBlock, planeBlock)>>>(source, destination, width, height, mask,
                                                                             maskWidth, maskHeight, anchorX, anchorY);
    return launched();
}

template <typename T>
OwnKernelLaunchers<T> launchersOf()
{
    OwnKernelLaunchers<T> launchers;
    launchers.threshold = launchThreshold<T>;
    launchers.rowCorrelation = launchRow<T>;
    launchers.columnCorrelation = launchColumn<T>;
    launchers.planeCorrelation = launchPlane<T>;
    launchers.maxPass = launchMaxPass<T>;
    return launchers;
}

}  // namespace

OwnKernelLaunchers<float> deviceOwnKernelLaunchersFloat()
{
    return launchersOf<float>();
}
OwnKernelLaunchers<double> deviceOwnKernelLaunchersDouble()
{
    return launchersOf<double>();
}
OwnImageKernelLaunchers deviceOwnImageKernelLaunchers()
{
    OwnImageKernelLaunchers launchers;
    launchers.toFloat = launchConvert<double, float>;
    launchers.fromFloat = launchConvert<float, double>;
    launchers.dilate = launchDilate;
    return launchers;
}
