#include "cuda/CudaMiscEngine.h"

template <typename T>
CudaMiscEngine<T>::CudaMiscEngine(ICalculationStepsDelegate<T>* delegate) : twin(delegate)
{
}

template <typename T>
CudaMiscEngine<T>::~CudaMiscEngine() = default;

template class CudaMiscEngine<float>;
template class CudaMiscEngine<double>;
