#include "cuda/CudaMathEngine.h"

template <typename T>
CudaMathEngine<T>::CudaMathEngine() = default;

template <typename T>
CudaMathEngine<T>::~CudaMathEngine() = default;

template class CudaMathEngine<float>;
template class CudaMathEngine<double>;
