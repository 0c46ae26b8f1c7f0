#include "cuda/CudaKernels.h"

#include "platform/CudaRuntime.h"

#ifdef VELK_HAVE_CUDA
#include "cuda/InitializeKernels.h"
#include "cuda/OwnKernels.h"
#endif

void installCudaKernels()
{
#ifdef VELK_HAVE_CUDA
    CudaFillLaunchers launchers;
    launchers.fillFloat = [](float* block, std::size_t n, float value) {
        return launchInitializeKernel(block, n, value);
    };
    launchers.fillDouble = [](double* block, std::size_t n, double value) {
        return launchInitializeKernel(block, n, value);
    };
    launchers.fillIndexes = [](std::uint64_t* block, std::size_t width, std::size_t height) {
        return launchInitializeIndexesKernel(block, width, height);
    };
    setCudaFillLaunchers(launchers);
    // Tables a test's emulated device filled first stay as they are.
    if (!ownKernelLaunchers<float>().threshold) ownKernelLaunchers<float>() = deviceOwnKernelLaunchersFloat();
    if (!ownKernelLaunchers<double>().threshold) ownKernelLaunchers<double>() = deviceOwnKernelLaunchersDouble();
    if (!ownImageKernelLaunchers().toFloat) ownImageKernelLaunchers() = deviceOwnImageKernelLaunchers();
#endif
}
