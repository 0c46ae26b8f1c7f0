#include "cuda/DeviceLaunch.cuh"
#include "cuda/FilterEngineBodies.h"
#include "cuda/KernelLaunchTable.h"
#include "cuda/KernelModules.h"

template <typename T>
__global__ void GaussianKernel(u64 size, u64 centre, T coefficient, T* out, T* sum)
{
    gaussianBody(threadX(), threadY(), size, centre, coefficient, out, sum);
}

namespace {

template <typename T>
int launchGaussian(u64 size, u64 centre, T coefficient, T* out, T* sum)
{
    return launchKernel(planeLaunch(size, size), GaussianKernel<T>, size, centre, coefficient, out, sum);
}

}  // namespace

void addFilterEngineKernels(KernelLaunchTable& table)
{
    table.floats.filter.gaussian = launchGaussian<float>;
    table.doubles.filter.gaussian = launchGaussian<double>;
}
