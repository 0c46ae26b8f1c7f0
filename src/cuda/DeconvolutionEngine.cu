#include "cuda/DeconvolutionEngineBodies.h"
#include "cuda/DeviceLaunch.cuh"
#include "cuda/KernelLaunchTable.h"
#include "cuda/KernelModules.h"

template <typename T>
__global__ void LucyRichardsonIterativeStepKernel(T* xPrev, T* x, u64 n, T alpha, T floor)
{
    lucyRichardsonIterativeStepBody(threadX(), xPrev, x, n, alpha, floor);
}
template <typename T>
__global__ void gradTvPriorKernel(T* prior, T* image, u64 n, T lambda)
{
    gradTvPriorBody(threadX(), prior, image, n, lambda);
}

namespace {

template <typename T>
int launchStep(T* xPrev, T* x, u64 n, T alpha, T floor)
{
    return launchKernel(linearLaunch(n), LucyRichardsonIterativeStepKernel<T>, xPrev, x, n, alpha, floor);
}
template <typename T>
int launchGradTvPrior(T* prior, T* image, u64 n, T lambda)
{
    return launchKernel(linearLaunch(n), gradTvPriorKernel<T>, prior, image, n, lambda);
}

template <typename T>
void addModule(DeconvolutionEngineLaunches<T>& m)
{
    m.lucyRichardsonIterativeStep = launchStep<T>;
    m.gradTvPrior = launchGradTvPrior<T>;
}

}  // namespace

void addDeconvolutionEngineKernels(KernelLaunchTable& table)
{
    addModule(table.floats.deconvolution);
    addModule(table.doubles.deconvolution);
}
