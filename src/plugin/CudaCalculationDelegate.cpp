/*
 * Switches a calculation between two ready-built engine sets by repointing a table of interface
 * pointers. chooseDeviceForSize weighs the job's memory need against the free device memory and
 * passes the verdict to setUseGpu, which changes the image storage mode, cache storing and the
 * pointers together. The image and cache switches are static, so delegates of the same T share
 * them. Pointers obtained from the getters before a switch still lead to the earlier engines.
 */
#include "plugin/CudaCalculationDelegate.h"

#include "cuda/CudaKernels.h"
#include "interface/Complex.h"
#include "interface/GpuCalls.h"
#include "interface/ITransmitter.h"
#include "interface/RawImage.h"

namespace {

const std::uint64_t fixedDeviceNeed = 125829120;  // 120 MiB
const std::uint64_t smallJobExtra = 157286400;    // 150 MiB, for jobs below the bound
const std::uint64_t smallJobBound = 79691776;

}  // namespace

template <typename T>
CudaCalculationDelegate<T>::CudaCalculationDelegate(ITransmitter* transmitter) : transmitter(transmitter)
{
    installCudaKernels();
    RawImage<T>::setUseGpu(false);
    RawImage<Complex<T>>::setUseGpu(false);
    IPPCacheEngine<T>::setCaching(true, IPPCacheEngine<T>::defaultMemoryThreshold);
    pointEngines(false);
}

template <typename T>
void CudaCalculationDelegate<T>::pointEngines(bool gpu)
{
    CurrentEngines& e = currentEngines;
    if (gpu) {
        // Filled by position, so both lists must follow the field order of CurrentEngines.
        e = {&cudaFilter, &cudaMath, &cudaParallel, &cudaImage, &cudaFourier, &cudaResize,
             &cudaPatch,  &cudaMask, &cudaSort,     &cudaMisc,  &gpuOlamat,   &cudaDeconvolution};
    } else {
        e = {&ippFilter, &ippMath, &ippParallel, &ippImage, &ippFourier, &ippResize,
             &ippPatch,  &ippMask, &ippSort,     &ippMisc,  &ippOlamat,  &ippDeconvolution};
    }
}

template <typename T>
void CudaCalculationDelegate<T>::setUseGpu(bool useGpu)
{
    RawImage<T>::setUseGpu(useGpu);
    RawImage<Complex<T>>::setUseGpu(useGpu);
    // Stores happen in CPU mode only; what is cached stays readable.
    IPPCacheEngine<T>::setCaching(!useGpu, IPPCacheEngine<T>::defaultMemoryThreshold);
    pointEngines(useGpu);
}

template <typename T>
void CudaCalculationDelegate<T>::chooseDeviceForSize(std::uint64_t n)
{
    if (!gpuAllowed) {
        setUseGpu(false);
        return;
    }
    // For n = 10,000,000 this gives 110,000,000 + 125,829,120 = 235,829,120 bytes; being below
    // smallJobBound, the job also gets smallJobExtra, 393,115,520 in all. Exactly that much free
    // memory is still refused.
    std::uint64_t need = 11 * n + fixedDeviceNeed;
    if (n < smallJobBound) need += smallJobExtra;
    std::size_t freeBytes = 0;
    try {
        freeBytes = gpuFreeMemory();
    } catch (...) {
        // A runtime without a usable device: the job runs on the CPU engines.
        if (!noGpuWarned) transmitter->gpuWarning(4);
        noGpuWarned = true;
        setUseGpu(false);
        return;
    }
    if (freeBytes > need) {
        setUseGpu(true);
    } else {
        transmitter->gpuWarning(3);
        setUseGpu(false);
    }
}

template class CudaCalculationDelegate<float>;
template class CudaCalculationDelegate<double>;
