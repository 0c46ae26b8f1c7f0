#include "cuda/CudaPatchEngine.h"

template <typename T>
CudaPatchEngine<T>::CudaPatchEngine() = default;

template <typename T>
CudaPatchEngine<T>::~CudaPatchEngine() = default;

template class CudaPatchEngine<float>;
template class CudaPatchEngine<double>;
