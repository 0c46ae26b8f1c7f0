#pragma once
// The engine set: owns a CPU engine of every family and a GPU engine of the
// twelve switchable ones, and hands out the engines of its current mode.
// Built, switched and deleted on the thread that runs the workflow operation;
// the getters may be called from tile workers while no switch happens.

#include <cstdint>

#include "calculation/engines/ICalculationStepsDelegate.h"
#include "calculation/engines/IPPCacheEngine.h"
#include "calculation/engines/IPPDeconvolutionEngine.h"
#include "calculation/engines/IPPFilterEngine.h"
#include "calculation/engines/IPPFourierEngine.h"
#include "calculation/engines/IPPImageEngine.h"
#include "calculation/engines/IPPMaskEngine.h"
#include "calculation/engines/IPPMathEngine.h"
#include "calculation/engines/IPPMiscEngine.h"
#include "calculation/engines/IPPParallelEngine.h"
#include "calculation/engines/IPPPatchEngine.h"
#include "calculation/engines/IPPResizeEngine.h"
#include "calculation/engines/IPPSolveEngine.h"
#include "calculation/engines/IPPSortEngine.h"
#include "calculation/olamat/IPPOlamatEngine.h"
#include "calculation/olamat/IPPWindowsEngine.h"
#include "cuda/CudaDeconvolutionEngine.h"
#include "cuda/CudaFilterEngine.h"
#include "cuda/CudaFourierEngine.h"
#include "cuda/CudaImageEngine.h"
#include "cuda/CudaMaskEngine.h"
#include "cuda/CudaMathEngine.h"
#include "cuda/CudaMiscEngine.h"
#include "cuda/CudaParallelEngine.h"
#include "cuda/CudaPatchEngine.h"
#include "cuda/CudaResizeEngine.h"
#include "cuda/CudaSortEngine.h"
#include "cuda/GpuOlamatEngine.h"

class ITransmitter;

template <typename T>
class CudaCalculationDelegate final : public ICalculationStepsDelegate<T> {
public:
    // Starts in CPU mode. The transmitter is not owned.
    explicit CudaCalculationDelegate(ITransmitter* transmitter);
    ~CudaCalculationDelegate() override = default;
    CudaCalculationDelegate(const CudaCalculationDelegate&) = delete;
    CudaCalculationDelegate& operator=(const CudaCalculationDelegate&) = delete;

    IFilterEngine<T>* filterEngine() override { return currentEngines.filter; }
    IMathEngine<T>* mathEngine() override { return currentEngines.math; }
    IParallelEngine<T>* parallelEngine() override { return currentEngines.parallel; }
    ICacheEngine<T>* cacheEngine() override { return &ippCache; }
    IImageEngine<T>* imageEngine() override { return currentEngines.image; }
    ISolveEngine<T>* solveEngine() override { return &ippSolve; }
    IFourierEngine<T>* fourierEngine() override { return currentEngines.fourier; }
    IResizeEngine<T>* resizeEngine() override { return currentEngines.resize; }
    IPatchEngine<T>* patchEngine() override { return currentEngines.patch; }
    IWindowsEngine<T>* windowsEngine() override { return &ippWindows; }
    IMaskEngine<T>* maskEngine() override { return currentEngines.mask; }
    ISortEngine<T>* sortEngine() override { return currentEngines.sort; }
    IMiscEngine<T>* miscEngine() override { return currentEngines.misc; }
    IOlamatEngine<T>* olamatEngine() override { return currentEngines.olamat; }
    IDeconvolutionEngine<T>* deconvolutionEngine() override { return currentEngines.deconvolution; }

    // Switches to the GPU only when the host allows it and the device has
    // more free memory than a job of size n needs; warns when it has not.
    // A failing device query means no GPU: CPU engines and one warning 4.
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

    ITransmitter* transmitter;

    // Built in this order; the Fourier engine is the one without the set.
    CudaFilterEngine<T> cudaFilter{this};
    CudaMathEngine<T> cudaMath;
    CudaParallelEngine<T> cudaParallel{this};
    CudaImageEngine<T> cudaImage{this};
    CudaFourierEngine<T> cudaFourier;
    CudaResizeEngine<T> cudaResize;
    CudaPatchEngine<T> cudaPatch;
    CudaMaskEngine<T> cudaMask{this};
    CudaSortEngine<T> cudaSort;
    CudaMiscEngine<T> cudaMisc{this};
    GpuOlamatEngine<T> gpuOlamat{this};
    CudaDeconvolutionEngine<T> cudaDeconvolution{this};

    IPPFilterEngine<T> ippFilter{this};
    IPPMathEngine<T> ippMath;
    IPPParallelEngine<T> ippParallel{this};
    IPPCacheEngine<T> ippCache;
    IPPImageEngine<T> ippImage{this};
    IPPSolveEngine<T> ippSolve;
    IPPFourierEngine<T> ippFourier;
    IPPResizeEngine<T> ippResize;
    IPPPatchEngine<T> ippPatch;
    IPPWindowsEngine<T> ippWindows{this};
    IPPMaskEngine<T> ippMask{this};
    IPPSortEngine<T> ippSort;
    IPPMiscEngine<T> ippMisc{this};
    IPPOlamatEngine<T> ippOlamat{this};
    IPPDeconvolutionEngine<T> ippDeconvolution{this};

    CurrentEngines currentEngines;
    bool gpuAllowed = false;
    // The device query failed once: the no-GPU warning has been sent.
    bool noGpuWarned = false;
};

extern template class CudaCalculationDelegate<float>;
extern template class CudaCalculationDelegate<double>;
