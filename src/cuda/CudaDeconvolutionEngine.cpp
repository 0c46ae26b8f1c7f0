#include "cuda/CudaDeconvolutionEngine.h"

template <typename T>
CudaDeconvolutionEngine<T>::CudaDeconvolutionEngine(ICalculationStepsDelegate<T>* delegate)
    : delegate(delegate),
      cpuEngine(delegate)
{
}

template <typename T>
CudaDeconvolutionEngine<T>::~CudaDeconvolutionEngine() = default;

template class CudaDeconvolutionEngine<float>;
template class CudaDeconvolutionEngine<double>;
