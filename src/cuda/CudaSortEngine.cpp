#include "cuda/CudaSortEngine.h"

template <typename T>
CudaSortEngine<T>::CudaSortEngine() = default;

template <typename T>
CudaSortEngine<T>::~CudaSortEngine() = default;

template class CudaSortEngine<float>;
template class CudaSortEngine<double>;
