/*
 * Lets a test build the delegate an engine asks for its fellow engines. The test stores pointers
 * in the public slots, and the getters read them at the moment of the call. No device is chosen
 * here: the two GPU setters only store their value.
 */
#pragma once
// An engine set for tests: each getter returns whatever engine the test put
// in its slot (null by default), so an engine can be tested with only the
// engines it really calls.

#include "calculation/engines/ICalculationStepsDelegate.h"

template <typename T>
class StubStepsDelegate : public ICalculationStepsDelegate<T> {
public:
    // The class deletes none of these, so the test keeps an engine alive for as long as it can be
    // reached through here. A slot may be filled after the delegate was handed out, which suits
    // engines that take the delegate in their constructor.
    IFilterEngine<T>* filter = nullptr;
    IMathEngine<T>* math = nullptr;
    IParallelEngine<T>* parallel = nullptr;
    ICacheEngine<T>* cache = nullptr;
    IImageEngine<T>* image = nullptr;
    ISolveEngine<T>* solve = nullptr;
    IFourierEngine<T>* fourier = nullptr;
    IResizeEngine<T>* resize = nullptr;
    IPatchEngine<T>* patch = nullptr;
    IWindowsEngine<T>* windows = nullptr;
    IMaskEngine<T>* mask = nullptr;
    ISortEngine<T>* sort = nullptr;
    IMiscEngine<T>* misc = nullptr;
    IOlamatEngine<T>* olamat = nullptr;
    IDeconvolutionEngine<T>* deconvolution = nullptr;
    // Neither flag affects a getter: the same engine comes back whatever they hold.
    bool gpuAllowed = false;
    bool useGpu = false;

    IFilterEngine<T>* filterEngine() override { return filter; }
    IMathEngine<T>* mathEngine() override { return math; }
    IParallelEngine<T>* parallelEngine() override { return parallel; }
    ICacheEngine<T>* cacheEngine() override { return cache; }
    IImageEngine<T>* imageEngine() override { return image; }
    ISolveEngine<T>* solveEngine() override { return solve; }
    IFourierEngine<T>* fourierEngine() override { return fourier; }
    IResizeEngine<T>* resizeEngine() override { return resize; }
    IPatchEngine<T>* patchEngine() override { return patch; }
    IWindowsEngine<T>* windowsEngine() override { return windows; }
    IMaskEngine<T>* maskEngine() override { return mask; }
    ISortEngine<T>* sortEngine() override { return sort; }
    IMiscEngine<T>* miscEngine() override { return misc; }
    IOlamatEngine<T>* olamatEngine() override { return olamat; }
    IDeconvolutionEngine<T>* deconvolutionEngine() override { return deconvolution; }
    // Ignores the size, so useGpu keeps what the test or the last setUseGpu call gave it.
    void chooseDeviceForSize(std::uint64_t) override {}
    void setUseGpu(bool value) override { useGpu = value; }
    void setGpuAllowed(bool allowed) override { gpuAllowed = allowed; }
};
