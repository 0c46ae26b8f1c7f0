#pragma once
// The engine set: every numerical step reaches the engine of another family
// through it, at the moment of use, so a CPU/GPU switch reaches every caller.
// Getters may be called from tile workers while no switch happens.

#include <cstdint>

template <typename T>
class IFilterEngine;
template <typename T>
class IMathEngine;
template <typename T>
class IParallelEngine;
template <typename T>
class ICacheEngine;
template <typename T>
class IImageEngine;
template <typename T>
class ISolveEngine;
template <typename T>
class IFourierEngine;
template <typename T>
class IResizeEngine;
template <typename T>
class IPatchEngine;
template <typename T>
class IWindowsEngine;
template <typename T>
class IMaskEngine;
template <typename T>
class ISortEngine;
template <typename T>
class IMiscEngine;
template <typename T>
class IOlamatEngine;
template <typename T>
class IDeconvolutionEngine;

template <typename T>
class ICalculationStepsDelegate {
public:
    virtual IFilterEngine<T>* filterEngine() = 0;
    virtual IMathEngine<T>* mathEngine() = 0;
    virtual IParallelEngine<T>* parallelEngine() = 0;
    virtual ICacheEngine<T>* cacheEngine() = 0;
    virtual IImageEngine<T>* imageEngine() = 0;
    virtual ISolveEngine<T>* solveEngine() = 0;
    virtual IFourierEngine<T>* fourierEngine() = 0;
    virtual IResizeEngine<T>* resizeEngine() = 0;
    virtual IPatchEngine<T>* patchEngine() = 0;
    virtual IWindowsEngine<T>* windowsEngine() = 0;
    virtual IMaskEngine<T>* maskEngine() = 0;
    virtual ISortEngine<T>* sortEngine() = 0;
    virtual IMiscEngine<T>* miscEngine() = 0;
    virtual IOlamatEngine<T>* olamatEngine() = 0;
    virtual IDeconvolutionEngine<T>* deconvolutionEngine() = 0;
    virtual void chooseDeviceForSize(std::uint64_t n) = 0;
    virtual void setUseGpu(bool useGpu) = 0;
    virtual void setGpuAllowed(bool allowed) = 0;
    virtual ~ICalculationStepsDelegate() = default;
};
