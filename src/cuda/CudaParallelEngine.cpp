#include "cuda/CudaParallelEngine.h"

template <typename T>
CudaParallelEngine<T>::CudaParallelEngine(ICalculationStepsDelegate<T>* delegate) : delegate(delegate),
                                                                                    twin(delegate)
{
}

template <typename T>
CudaParallelEngine<T>::~CudaParallelEngine() = default;

template class CudaParallelEngine<float>;
template class CudaParallelEngine<double>;
