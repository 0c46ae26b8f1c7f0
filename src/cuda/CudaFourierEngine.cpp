#include "cuda/CudaFourierEngine.h"

template <typename T>
CudaFourierEngine<T>::CudaFourierEngine() = default;

template <typename T>
CudaFourierEngine<T>::~CudaFourierEngine() = default;

template class CudaFourierEngine<float>;
template class CudaFourierEngine<double>;
