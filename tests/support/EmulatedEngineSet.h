#pragma once
// An engine set that switches, as the plug-in's does, between the CPU engines
// and GPU engines on the emulated device: the Fourier, overlap-add,
// deconvolution, patch and math engines. The other families stay the CPU
// engines in both modes (their bodies read device images back). Bound for
// SmartImage on the thread that builds it.

#include <functional>

#include "cuda/CudaDeconvolutionEngine.h"
#include "cuda/CudaFourierEngine.h"
#include "cuda/CudaMathEngine.h"
#include "cuda/CudaPatchEngine.h"
#include "cuda/GpuOlamatEngine.h"
#include "interface/Complex.h"
#include "support/CpuEngineSet.h"

template <typename T>
class SwitchingDelegate : public StubStepsDelegate<T> {
public:
    struct Engines {
        IFourierEngine<T>* fourier;
        IPatchEngine<T>* patch;
        IMathEngine<T>* math;
        IOlamatEngine<T>* olamat;
        IDeconvolutionEngine<T>* deconvolution;
    };
    Engines cpuEngines{};
    Engines gpuEngines{};
    int gpuChoices = 0;

    void chooseDeviceForSize(std::uint64_t) override
    {
        ++gpuChoices;
        setUseGpu(this->gpuAllowed);
    }
    void setUseGpu(bool value) override
    {
        this->useGpu = value;
        RawImage<T>::setUseGpu(value);
        RawImage<Complex<T>>::setUseGpu(value);
        const Engines& e = value ? gpuEngines : cpuEngines;
        this->fourier = e.fourier;
        this->patch = e.patch;
        this->math = e.math;
        this->olamat = e.olamat;
        this->deconvolution = e.deconvolution;
    }
};

// Calls a hook before each batch transform, to fail something mid-run.
template <typename T>
class HookedFourier : public CudaFourierEngine<T> {
public:
    std::function<void()> beforeBatch;
    int batchTransforms = 0;
    void forwardBatchFFT(const BatchImage<T>& in, const GeneralSize<std::size_t>& size,
                         BatchImage<Complex<T>>& out) override
    {
        ++batchTransforms;
        if (beforeBatch) beforeBatch();
        CudaFourierEngine<T>::forwardBatchFFT(in, size, out);
    }
};

template <typename T>
struct EmulatedEngineSet {
    SwitchingDelegate<T> delegate;
    IPPMathEngine<T> math;
    IPPFourierEngine<T> fourier;
    IPPResizeEngine<T> resize;
    IPPPatchEngine<T> patch;
    IPPSortEngine<T> sort;
    IPPMiscEngine<T> misc{&delegate};
    IPPCacheEngine<T> cache;
    IPPParallelEngine<T> parallel{&delegate};
    IPPWindowsEngine<T> windows{&delegate};
    IPPOlamatEngine<T> olamat{&delegate};
    IPPMaskEngine<T> mask{&delegate};
    IPPImageEngine<T> image{&delegate};
    IPPFilterEngine<T> filter{&delegate};
    IPPSolveEngine<T> solve;
    IPPDeconvolutionEngine<T> deconvolution{&delegate};

    HookedFourier<T> gpuFourier;
    CudaPatchEngine<T> gpuPatch;
    CudaMathEngine<T> gpuMath;
    GpuOlamatEngine<T> gpuOlamat{&delegate};
    CudaDeconvolutionEngine<T> gpuDeconvolution{&delegate};

    explicit EmulatedEngineSet(bool gpuAllowed)
    {
        delegate.cpuEngines = {&fourier, &patch, &math, &olamat, &deconvolution};
        delegate.gpuEngines = {&gpuFourier, &gpuPatch, &gpuMath, &gpuOlamat, &gpuDeconvolution};
        delegate.sort = &sort;
        delegate.resize = &resize;
        delegate.misc = &misc;
        delegate.cache = &cache;
        delegate.parallel = &parallel;
        delegate.windows = &windows;
        delegate.mask = &mask;
        delegate.image = &image;
        delegate.filter = &filter;
        delegate.solve = &solve;
        delegate.gpuAllowed = gpuAllowed;
        delegate.setUseGpu(false);
    }
    ~EmulatedEngineSet() { delegate.setUseGpu(false); }
    EmulatedEngineSet(const EmulatedEngineSet&) = delete;
    EmulatedEngineSet& operator=(const EmulatedEngineSet&) = delete;

private:
    EngineSetBinding<T> binding{&delegate};
};
