#include "cuda/DeviceLaunch.cuh"
#include "cuda/KernelLaunchTable.h"
#include "cuda/KernelModules.h"
#include "cuda/MaskEngineBodies.h"

template <typename T>
__global__ void lowerMaskKernel(const T* src, u64 n, T value, T* dst)
{
    maskBody<maskLower>(threadX(), src, n, value, dst);
}
template <typename T>
__global__ void lowerEqualMaskKernel(const T* src, u64 n, T value, T* dst)
{
    maskBody<maskLowerEqual>(threadX(), src, n, value, dst);
}
template <typename T>
__global__ void equalMaskKernel(const T* src, u64 n, T value, T* dst)
{
    maskBody<maskEqual>(threadX(), src, n, value, dst);
}
template <typename T>
__global__ void notEqualMaskKernel(const T* src, u64 n, T value, T* dst)
{
    maskBody<maskNotEqual>(threadX(), src, n, value, dst);
}
template <typename T>
__global__ void greaterEqualMaskKernel(const T* src, u64 n, T value, T* dst)
{
    maskBody<maskGreaterEqual>(threadX(), src, n, value, dst);
}
template <typename T>
__global__ void greaterMaskKernel(const T* src, u64 n, T value, T* dst)
{
    maskBody<maskGreater>(threadX(), src, n, value, dst);
}

namespace {

template <typename T, void (*Kernel)(const T*, u64, T, T*)>
int launchMask(const T* src, u64 n, T value, T* dst)
{
    return launchKernel(linearLaunch(n), Kernel, src, n, value, dst);
}

template <typename T>
void addModule(MaskEngineLaunches<T>& m)
{
    m.mask[maskLower] = launchMask<T, lowerMaskKernel<T>>;
    m.mask[maskLowerEqual] = launchMask<T, lowerEqualMaskKernel<T>>;
    m.mask[maskEqual] = launchMask<T, equalMaskKernel<T>>;
    m.mask[maskNotEqual] = launchMask<T, notEqualMaskKernel<T>>;
    m.mask[maskGreaterEqual] = launchMask<T, greaterEqualMaskKernel<T>>;
    m.mask[maskGreater] = launchMask<T, greaterMaskKernel<T>>;
}

}  // namespace

void addMaskEngineKernels(KernelLaunchTable& table)
{
    addModule(table.floats.mask);
    addModule(table.doubles.mask);
}
