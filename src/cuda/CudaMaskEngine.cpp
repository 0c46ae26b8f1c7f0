#include "cuda/CudaMaskEngine.h"

template <typename T>
CudaMaskEngine<T>::CudaMaskEngine(ICalculationStepsDelegate<T>* delegate) : delegate(delegate),
                                                                            twin(delegate)
{
}

template <typename T>
CudaMaskEngine<T>::~CudaMaskEngine() = default;

template class CudaMaskEngine<float>;
template class CudaMaskEngine<double>;
