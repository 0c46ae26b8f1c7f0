/*
 * Runs two deconvolution steps on the GPU. Each checks that its two images match in size, then
 * hands their device pointers and the element count to the launcher.
 */
#include "cuda/CudaDeconvolutionEngine.h"

#include "interface/Status.h"

namespace {

// Refused with the CPU engine's words, before either operand changes.
template <typename T>
void checkSameSize(const RawImage<T>& a, const RawImage<T>& b, const char* message)
{
    // The kernels receive only an element count, so a difference in shape has to be caught here.
    if (a.size() != b.size()) throw Status("Size mismatch", message, 0);
}

}  // namespace

template <typename T>
CudaDeconvolutionEngine<T>::CudaDeconvolutionEngine(ICalculationStepsDelegate<T>* delegate) : delegate(delegate)
{
}

template <typename T>
CudaDeconvolutionEngine<T>::~CudaDeconvolutionEngine() = default;

template <typename T>
void CudaDeconvolutionEngine<T>::lucyRichardsonIterativeStep(RawImage<T>& xPrev, RawImage<T>& x, T alpha)
{
    checkSameSize(x, xPrev, "subInplace: size of values must be the same");
    // Fetched in its own statement, which fixes the order: C++ leaves open which argument of a
    // call is evaluated first.
    T* previous = xPrev.deviceData();
    launcher.launchLucyRichardsonIterativeStepKernel(previous, x.deviceData(), x.size().area(), alpha);
}

template <typename T>
RawImage<T>& CudaDeconvolutionEngine<T>::gradTvPrior(RawImage<T>& prior, RawImage<T>& image, T lambda)
{
    checkSameSize(image, prior, "divideInplace: size of values must be the same");
    T* divisor = prior.deviceData();
    launcher.launchGradTvPriorKernel(divisor, image.deviceData(), prior.size().area(), lambda);
    // This is the caller's own image, not a copy.
    return image;
}

// The template bodies are in this source file, so another element type needs its own line here to
// link.
template class CudaDeconvolutionEngine<float>;
template class CudaDeconvolutionEngine<double>;
