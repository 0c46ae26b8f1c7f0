#pragma once
// The GPU deconvolution step engine. Its device slots are not built yet; until they are,
// a private CPU engine does the work so the engine set stays usable in GPU
// mode. It is not a twin: the device slots will replace it.

#include "calculation/engines/ICalculationStepsDelegate.h"
#include "calculation/engines/IDeconvolutionEngine.h"
#include "calculation/engines/IPPDeconvolutionEngine.h"

template <typename T>
class CudaDeconvolutionEngine : public IDeconvolutionEngine<T> {
public:
    explicit CudaDeconvolutionEngine(ICalculationStepsDelegate<T>* delegate);
    ~CudaDeconvolutionEngine();
    CudaDeconvolutionEngine(const CudaDeconvolutionEngine&) = delete;
    CudaDeconvolutionEngine& operator=(const CudaDeconvolutionEngine&) = delete;

    void lucyRichardsonIterativeStep(RawImage<T>& xPrev, RawImage<T>& x, T alpha) override
    {
        cpuEngine.lucyRichardsonIterativeStep(xPrev, x, alpha);
    }
    RawImage<T>& gradTvPrior(RawImage<T>& prior, RawImage<T>& image, T lambda) override
    {
        return cpuEngine.gradTvPrior(prior, image, lambda);
    }

private:
    // Not owned: the engine set that holds this engine.
    ICalculationStepsDelegate<T>* delegate;
    IPPDeconvolutionEngine<T> cpuEngine;
};

extern template class CudaDeconvolutionEngine<float>;
extern template class CudaDeconvolutionEngine<double>;
