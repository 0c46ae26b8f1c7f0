#pragma once
// The GPU deconvolution step engine: each step is one pass of an own kernel
// over the operands' device copies, in place.

#include "calculation/engines/ICalculationStepsDelegate.h"
#include "calculation/engines/IDeconvolutionEngine.h"
#include "cuda/KernelLaunchers.h"

template <typename T>
class CudaDeconvolutionEngine : public IDeconvolutionEngine<T> {
public:
    explicit CudaDeconvolutionEngine(ICalculationStepsDelegate<T>* delegate);
    ~CudaDeconvolutionEngine();
    CudaDeconvolutionEngine(const CudaDeconvolutionEngine&) = delete;
    CudaDeconvolutionEngine& operator=(const CudaDeconvolutionEngine&) = delete;

    // xPrev takes x's entry values in its own buffer.
    void lucyRichardsonIterativeStep(RawImage<T>& xPrev, RawImage<T>& x, T alpha) override;
    RawImage<T>& gradTvPrior(RawImage<T>& prior, RawImage<T>& image, T lambda) override;

private:
    // Not owned: the engine set that holds this engine; the steps need no other engine.
    ICalculationStepsDelegate<T>* delegate;
    DeconvolutionEngineLauncher launcher;
};

extern template class CudaDeconvolutionEngine<float>;
extern template class CudaDeconvolutionEngine<double>;
