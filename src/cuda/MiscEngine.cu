#include "cuda/DeviceLaunch.cuh"
#include "cuda/KernelLaunchTable.h"
#include "cuda/KernelModules.h"
#include "cuda/MiscEngineBodies.h"

template <typename T>
__global__ void initializeKernel(T* ptr, u64 n, T value)
{
    initializeBody(threadX(), ptr, n, value);
}

__global__ void initializeIndexesKernel(u64* table, u64 cols, u64 rows)
{
    initializeIndexesBody(threadX(), threadY(), table, cols, rows);
}

// Registered with the module; nothing launches them.
template __global__ void initializeKernel<Complex<float>>(Complex<float>*, u64, Complex<float>);
template __global__ void initializeKernel<Complex<double>>(Complex<double>*, u64, Complex<double>);

namespace {

template <typename T>
int launchInitialize(T* ptr, u64 n, T value)
{
    return launchKernel(linearLaunch(n), initializeKernel<T>, ptr, n, value);
}

int launchInitializeIndexes(u64* table, u64 cols, u64 rows)
{
    return launchKernel(planeLaunch(cols, rows), initializeIndexesKernel, table, cols, rows);
}

}  // namespace

void addMiscEngineKernels(KernelLaunchTable& table)
{
    table.floats.misc.initialize = launchInitialize<float>;
    table.doubles.misc.initialize = launchInitialize<double>;
    table.initializeIndexes = launchInitializeIndexes;
}
