#include "cuda/CudaImageEngine.h"

template <typename T>
CudaImageEngine<T>::CudaImageEngine(ICalculationStepsDelegate<T>* delegate) : twin(delegate)
{
}

template <typename T>
CudaImageEngine<T>::~CudaImageEngine() = default;

template class CudaImageEngine<float>;
template class CudaImageEngine<double>;
