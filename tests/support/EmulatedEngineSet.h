/*
 * One delegate holds two tables of engine pointers; setUseGpu copies one of them into the active
 * pointers and sets the GPU flag for images of T and of Complex<T>. The engine set inherits the
 * CPU engines, owns the GPU ones, fills both tables in its constructor, and starts and ends in CPU
 * mode. To keep a family on its CPU engine, a test overwrites that pointer in gpuEngines before it
 * calls setUseGpu(true), since pointers are copied only at the switch.
 */
#pragma once
// An engine set that switches, as the plug-in's does, between the CPU engines
// and the GPU engines on the emulated device. A test may keep some families
// on their CPU engines in GPU mode (their bodies read device images back).
// Bound for SmartImage on the thread that builds it.

#include <functional>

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
#include "interface/Complex.h"
#include "support/CpuEngineSet.h"

template <typename T>
class SwitchingDelegate : public StubStepsDelegate<T> {
public:
    // EmulatedEngineSet fills this by position, so a field added or moved here must be added or
    // moved in both of its lists; one left off the end would stay null.
    struct Engines {
        IFilterEngine<T>* filter;
        IMathEngine<T>* math;
        IParallelEngine<T>* parallel;
        IImageEngine<T>* image;
        IFourierEngine<T>* fourier;
        IResizeEngine<T>* resize;
        IPatchEngine<T>* patch;
        IMaskEngine<T>* mask;
        ISortEngine<T>* sort;
        IMiscEngine<T>* misc;
        IOlamatEngine<T>* olamat;
        IDeconvolutionEngine<T>* deconvolution;
    };
    Engines cpuEngines{};
    Engines gpuEngines{};

    // The size plays no part: the answer is gpuAllowed, so a test decides the device up front.
    void chooseDeviceForSize(std::uint64_t) override { setUseGpu(this->gpuAllowed); }
    void setUseGpu(bool value) override
    {
        this->useGpu = value;
        RawImage<T>::setUseGpu(value);
        RawImage<Complex<T>>::setUseGpu(value);
        const Engines& e = value ? gpuEngines : cpuEngines;
        this->filter = e.filter;
        this->math = e.math;
        this->parallel = e.parallel;
        this->image = e.image;
        this->fourier = e.fourier;
        this->resize = e.resize;
        this->patch = e.patch;
        this->mask = e.mask;
        this->sort = e.sort;
        this->misc = e.misc;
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
        // Counted before the hook runs, so the hook sees 1 on the first batch, and a batch that
        // the hook stops by throwing still counts.
        ++batchTransforms;
        if (beforeBatch) beforeBatch();
        CudaFourierEngine<T>::forwardBatchFFT(in, size, out);
    }
};

template <typename T>
struct EmulatedEngineSet : CpuEngines<T, SwitchingDelegate<T>> {
    using Base = CpuEngines<T, SwitchingDelegate<T>>;
    using Base::delegate;

    CudaFilterEngine<T> gpuFilter{&delegate};
    CudaMathEngine<T> gpuMath;
    CudaParallelEngine<T> gpuParallel{&delegate};
    CudaImageEngine<T> gpuImage{&delegate};
    HookedFourier<T> gpuFourier;
    CudaResizeEngine<T> gpuResize;
    CudaPatchEngine<T> gpuPatch;
    CudaMaskEngine<T> gpuMask{&delegate};
    CudaSortEngine<T> gpuSort;
    CudaMiscEngine<T> gpuMisc{&delegate};
    GpuOlamatEngine<T> gpuOlamat{&delegate};
    CudaDeconvolutionEngine<T> gpuDeconvolution{&delegate};

    explicit EmulatedEngineSet(bool gpuAllowed)
    {
        // Same order as the fields of Engines, as for the GPU list below.
        delegate.cpuEngines = {&this->filter,  &this->math,   &this->parallel, &this->image,
                               &this->fourier, &this->resize, &this->patch,    &this->mask,
                               &this->sort,    &this->misc,   &this->olamat,   &this->deconvolution};
        delegate.gpuEngines = {&gpuFilter, &gpuMath, &gpuParallel, &gpuImage, &gpuFourier, &gpuResize,
                               &gpuPatch,  &gpuMask, &gpuSort,     &gpuMisc,  &gpuOlamat,  &gpuDeconvolution};
        delegate.cache = &this->cache;
        delegate.windows = &this->windows;
        delegate.solve = &this->solve;
        delegate.gpuAllowed = gpuAllowed;
        // Comes after the tables are filled: the switch copies from cpuEngines, which holds only
        // nulls until then.
        delegate.setUseGpu(false);
    }
    // Runs before the GPU engines are destroyed, so the delegate no longer points at them and the
    // image flags are back on the host for the next test.
    ~EmulatedEngineSet() { delegate.setUseGpu(false); }
    EmulatedEngineSet(const EmulatedEngineSet&) = delete;
    EmulatedEngineSet& operator=(const EmulatedEngineSet&) = delete;

private:
    // Declared last, so it is destroyed first, while the engines and the delegate still exist.
    EngineSetBinding<T> binding{&delegate};
};
