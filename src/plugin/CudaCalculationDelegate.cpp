#include "plugin/CudaCalculationDelegate.h"

#include "interface/Complex.h"
#include "interface/GpuCalls.h"
#include "interface/ITransmitter.h"
#include "interface/RawImage.h"

namespace {

const std::uint64_t cacheThreshold = 1073741824;  // 1 GiB of free physical memory
const std::uint64_t fixedDeviceNeed = 125829120;  // 120 MiB
const std::uint64_t smallJobExtra = 157286400;    // 150 MiB
const std::uint64_t smallJobBound = 79691776;

}  // namespace

template <typename T>
CudaCalculationDelegate<T>::CudaCalculationDelegate(ITransmitter* transmitter) : transmitter(transmitter)
{
    RawImage<T>::setUseGpu(false);
    RawImage<Complex<T>>::setUseGpu(false);
    pointEngines(false);
    publishSmartImageEngines();
}

template <typename T>
CudaCalculationDelegate<T>::~CudaCalculationDelegate()
{
    withdrawSmartImageEngines();
}

template <typename T>
ICacheEngine<T>* CudaCalculationDelegate<T>::cacheEngine()
{
    return nullptr;
}

template <typename T>
ISolveEngine<T>* CudaCalculationDelegate<T>::solveEngine()
{
    return nullptr;
}

template <typename T>
IWindowsEngine<T>* CudaCalculationDelegate<T>::windowsEngine()
{
    return nullptr;
}

template <typename T>
void CudaCalculationDelegate<T>::pointEngines(bool)
{
}

template <typename T>
void CudaCalculationDelegate<T>::setUseGpu(bool useGpu)
{
    RawImage<T>::setUseGpu(useGpu);
    RawImage<Complex<T>>::setUseGpu(useGpu);
    pointEngines(useGpu);
    publishSmartImageEngines();
}

template <typename T>
void CudaCalculationDelegate<T>::chooseDeviceForSize(std::uint64_t n)
{
    if (!gpuAllowed) {
        setUseGpu(false);
        return;
    }
    std::uint64_t need = 11 * n + fixedDeviceNeed;
    if (n < smallJobBound) need += smallJobExtra;
    if (gpuFreeMemory() > need) {
        setUseGpu(true);
    } else {
        transmitter->gpuWarning(3);
        setUseGpu(false);
    }
}

template <typename T>
void CudaCalculationDelegate<T>::publishSmartImageEngines()
{
}

template <typename T>
void CudaCalculationDelegate<T>::withdrawSmartImageEngines()
{
}

template class CudaCalculationDelegate<float>;
template class CudaCalculationDelegate<double>;
