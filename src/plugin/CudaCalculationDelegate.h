#pragma once
// The engine set: owns a CPU engine of every family and a GPU engine of the
// twelve switchable ones, and hands out the engines of its current mode.
// Built, switched and deleted on the thread that runs the workflow operation;
// the getters may be called from tile workers while no switch happens.

#include <cstdint>

#include "plugin/ICalculationStepsDelegate.h"

class ITransmitter;

template <typename T>
class CudaCalculationDelegate final : public ICalculationStepsDelegate<T> {
public:
    // Stays on the CPU until told otherwise. The transmitter is not owned.
    explicit CudaCalculationDelegate(ITransmitter* transmitter);
    ~CudaCalculationDelegate() override;
    CudaCalculationDelegate(const CudaCalculationDelegate&) = delete;
    CudaCalculationDelegate& operator=(const CudaCalculationDelegate&) = delete;

    IFilterEngine<T>* filterEngine() override { return currentEngines.filter; }
    IMathEngine<T>* mathEngine() override { return currentEngines.math; }
    IParallelEngine<T>* parallelEngine() override { return currentEngines.parallel; }
    ICacheEngine<T>* cacheEngine() override;
    IImageEngine<T>* imageEngine() override { return currentEngines.image; }
    ISolveEngine<T>* solveEngine() override;
    IFourierEngine<T>* fourierEngine() override { return currentEngines.fourier; }
    IResizeEngine<T>* resizeEngine() override { return currentEngines.resize; }
    IPatchEngine<T>* patchEngine() override { return currentEngines.patch; }
    IWindowsEngine<T>* windowsEngine() override;
    IMaskEngine<T>* maskEngine() override { return currentEngines.mask; }
    ISortEngine<T>* sortEngine() override { return currentEngines.sort; }
    IMiscEngine<T>* miscEngine() override { return currentEngines.misc; }
    IOlamatEngine<T>* olamatEngine() override { return currentEngines.olamat; }
    IDeconvolutionEngine<T>* deconvolutionEngine() override { return currentEngines.deconvolution; }

    void chooseDeviceForSize(std::uint64_t n) override;
    void setUseGpu(bool useGpu) override;
    void setGpuAllowed(bool allowed) override { gpuAllowed = allowed; }

    bool isGpuAllowed() const { return gpuAllowed; }

private:
    // All twelve point the same way: at the GPU engines or at the CPU ones.
    struct CurrentEngines {
        IFilterEngine<T>* filter = nullptr;
        IMathEngine<T>* math = nullptr;
        IParallelEngine<T>* parallel = nullptr;
        IImageEngine<T>* image = nullptr;
        IFourierEngine<T>* fourier = nullptr;
        IResizeEngine<T>* resize = nullptr;
        IPatchEngine<T>* patch = nullptr;
        IMaskEngine<T>* mask = nullptr;
        ISortEngine<T>* sort = nullptr;
        IMiscEngine<T>* misc = nullptr;
        IOlamatEngine<T>* olamat = nullptr;
        IDeconvolutionEngine<T>* deconvolution = nullptr;
    };

    void pointEngines(bool gpu);
    void publishSmartImageEngines();
    void withdrawSmartImageEngines();

    ITransmitter* transmitter;
    CurrentEngines currentEngines;
    bool gpuAllowed = false;
};
