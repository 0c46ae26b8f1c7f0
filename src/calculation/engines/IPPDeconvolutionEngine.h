#pragma once
// The deconvolution update steps, composed from the math, mask and patch
// engines of the engine set that built this one, fetched at every call.

#include "calculation/engines/ICalculationStepsDelegate.h"
#include "calculation/engines/IDeconvolutionEngine.h"

template <typename T>
class IPPDeconvolutionEngine : public IDeconvolutionEngine<T> {
public:
    explicit IPPDeconvolutionEngine(ICalculationStepsDelegate<T>* delegate) : delegate(delegate) {}

    void lucyRichardsonIterativeStep(RawImage<T>& xPrev, RawImage<T>& x, T alpha) override;
    RawImage<T>& gradTvPrior(RawImage<T>& prior, RawImage<T>& image, T lambda) override;

private:
    ICalculationStepsDelegate<T>* delegate;  // not owned
};

extern template class IPPDeconvolutionEngine<float>;
extern template class IPPDeconvolutionEngine<double>;
