// Thresholds (MaskEngine module), row, column and 2-D correlation (FilterEngine
// module), precision conversion, replicate-border dilation and the maximum
// pass (MiscEngine module): the kernels that stand in for image primitives.

#include "cuda/DeviceLaunch.cuh"
#include "cuda/KernelLaunchTable.h"
#include "cuda/KernelModules.h"
#include "cuda/PrimitiveBodies.h"

template <typename T>
__global__ void thresholdKernel(const T* source, T* destination, u64 n, T level, bool lower, T value)
{
    const u64 i = threadX();
    if (i < n) thresholdBody(source, destination, i, level, lower, value);
}

template <typename T>
__global__ void rowCorrelationKernel(const T* source, std::int64_t stride, T* destination, u64 width, u64 height,
                                     const T* kernel, std::int64_t length, std::int64_t anchor)
{
    const u64 x = threadX(), y = threadY();
    if (x < width && y < height) rowCorrelationBody(source, stride, destination, width, kernel, length, anchor, x, y);
}

template <typename T>
__global__ void columnCorrelationKernel(const T* source, std::int64_t stride, T* destination, u64 width, u64 height,
                                        const T* kernel, std::int64_t length, std::int64_t anchor)
{
    const u64 x = threadX(), y = threadY();
    if (x < width && y < height)
        columnCorrelationBody(source, stride, destination, width, kernel, length, anchor, x, y);
}

template <typename T>
__global__ void planeCorrelationKernel(const T* source, std::int64_t stride, T* destination, u64 width, u64 height,
                                       const T* kernel, std::int64_t kernelWidth, std::int64_t kernelHeight,
                                       std::int64_t anchorX, std::int64_t anchorY)
{
    const u64 x = threadX(), y = threadY();
    if (x < width && y < height)
        planeCorrelationBody(source, stride, destination, width, kernel, kernelWidth, kernelHeight, anchorX, anchorY, x,
                             y);
}

template <typename T>
__global__ void maxPassKernel(const T* source, u64 n, T* destination, u64 outputs)
{
    const u64 i = threadX();
    if (i < outputs) maxPassBody(source, n, destination, i);
}

template <typename From, typename To>
__global__ void convertKernel(const From* source, To* destination, u64 n)
{
    const u64 i = threadX();
    if (i < n) convertBody(source, destination, i);
}

__global__ void dilateKernel(const float* source, float* destination, u64 width, u64 height, const unsigned char* mask,
                             u64 maskWidth, u64 maskHeight, u64 anchorX, u64 anchorY)
{
    const u64 x = threadX(), y = threadY();
    if (x < width && y < height)
        dilateReplicateBody(source, destination, static_cast<std::int64_t>(width), static_cast<std::int64_t>(height),
                            mask, static_cast<std::int64_t>(maskWidth), static_cast<std::int64_t>(maskHeight),
                            static_cast<std::int64_t>(anchorX), static_cast<std::int64_t>(anchorY), x, y);
}

namespace {

template <typename T>
int launchThreshold(const T* source, T* destination, u64 n, T level, bool lower, T value)
{
    return launchKernel(linearLaunch(n), thresholdKernel<T>, source, destination, n, level, lower, value);
}

template <typename T>
int launchRow(const T* source, std::int64_t stride, T* destination, u64 width, u64 height, const T* kernel,
              std::int64_t length, std::int64_t anchor)
{
    return launchKernel(planeLaunch(width, height), rowCorrelationKernel<T>, source, stride, destination, width, height,
                        kernel, length, anchor);
}

template <typename T>
int launchColumn(const T* source, std::int64_t stride, T* destination, u64 width, u64 height, const T* kernel,
                 std::int64_t length, std::int64_t anchor)
{
    return launchKernel(planeLaunch(width, height), columnCorrelationKernel<T>, source, stride, destination, width,
                        height, kernel, length, anchor);
}

template <typename T>
int launchPlane(const T* source, std::int64_t stride, T* destination, u64 width, u64 height, const T* kernel,
                std::int64_t kernelWidth, std::int64_t kernelHeight, std::int64_t anchorX, std::int64_t anchorY)
{
    return launchKernel(planeLaunch(width, height), planeCorrelationKernel<T>, source, stride, destination, width,
                        height, kernel, kernelWidth, kernelHeight, anchorX, anchorY);
}

template <typename T>
int launchMaxPass(const T* source, u64 n, T* destination)
{
    const u64 outputs = (n + maxPassChunk - 1) / maxPassChunk;
    return launchKernel(linearLaunch(outputs), maxPassKernel<T>, source, n, destination, outputs);
}

template <typename From, typename To>
int launchConvert(const From* source, To* destination, u64 n)
{
    return launchKernel(linearLaunch(n), convertKernel<From, To>, source, destination, n);
}

int launchDilate(const float* source, float* destination, u64 width, u64 height, const unsigned char* mask,
                 u64 maskWidth, u64 maskHeight, u64 anchorX, u64 anchorY)
{
    return launchKernel(planeLaunch(width, height), dilateKernel, source, destination, width, height, mask, maskWidth,
                        maskHeight, anchorX, anchorY);
}

template <typename T>
void addModules(ModuleLaunches<T>& m)
{
    m.mask.threshold = launchThreshold<T>;
    m.filter.rowCorrelation = launchRow<T>;
    m.filter.columnCorrelation = launchColumn<T>;
    m.filter.planeCorrelation = launchPlane<T>;
    m.misc.maxPass = launchMaxPass<T>;
}

}  // namespace

void addPrimitiveKernels(KernelLaunchTable& table)
{
    addModules(table.floats);
    addModules(table.doubles);
    table.toFloat = launchConvert<double, float>;
    table.fromFloat = launchConvert<float, double>;
    table.dilate = launchDilate;
}
