#include "cuda/CudaResizeEngine.h"

template <typename T>
CudaResizeEngine<T>::CudaResizeEngine() = default;

template <typename T>
CudaResizeEngine<T>::~CudaResizeEngine() = default;

template class CudaResizeEngine<float>;
template class CudaResizeEngine<double>;
