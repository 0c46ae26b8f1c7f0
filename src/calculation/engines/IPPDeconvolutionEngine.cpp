#include "calculation/engines/IPPDeconvolutionEngine.h"

#include "calculation/engines/IMaskEngine.h"
#include "calculation/engines/IMathEngine.h"
#include "calculation/engines/IPatchEngine.h"

template <typename T>
void IPPDeconvolutionEngine<T>::lucyRichardsonIterativeStep(RawImage<T>& xPrev, RawImage<T>& x, T alpha)
{
    IPatchEngine<T>* patch = delegate->patchEngine();
    IMathEngine<T>* math = delegate->mathEngine();
    RawImage<T> saved = patch->copy(x);
    // A size mismatch fails here, before x changes.
    math->subInplace(x, xPrev);
    math->multiplyConstInplace(x, alpha);
    math->addInplace(x, saved);
    delegate->maskEngine()->threshold(x, x, T(0), IMaskEngine<T>::belowSide);
    // xPrev lets go of its old buffer (others sharing it keep the old values);
    // the assignment hands that block back to the pool, so a loop of steps
    // strands nothing.
    xPrev = patch->copy(saved);
}

template <typename T>
RawImage<T>& IPPDeconvolutionEngine<T>::gradTvPrior(RawImage<T>& prior, RawImage<T>& image, T lambda)
{
    IMathEngine<T>* math = delegate->mathEngine();
    math->multiplyConstInplace(prior, lambda);
    math->addConstInplace(prior, T(1));
    return math->divideInplace(image, prior);
}

template class IPPDeconvolutionEngine<float>;
template class IPPDeconvolutionEngine<double>;
