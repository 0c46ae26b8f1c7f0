#include "cuda/CudaFilterEngine.h"

template <typename T>
CudaFilterEngine<T>::CudaFilterEngine(ICalculationStepsDelegate<T>* delegate) : delegate(delegate),
                                                                                twin(delegate)
{
}

template <typename T>
CudaFilterEngine<T>::~CudaFilterEngine() = default;

template class CudaFilterEngine<float>;
template class CudaFilterEngine<double>;
