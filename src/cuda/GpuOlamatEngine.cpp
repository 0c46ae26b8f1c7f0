#include "cuda/GpuOlamatEngine.h"

template <typename T>
GpuOlamatEngine<T>::GpuOlamatEngine(ICalculationStepsDelegate<T>* delegate) : delegate(delegate),
                                                                              cpuEngine(delegate)
{
}

template <typename T>
GpuOlamatEngine<T>::~GpuOlamatEngine() = default;

template class GpuOlamatEngine<float>;
template class GpuOlamatEngine<double>;
