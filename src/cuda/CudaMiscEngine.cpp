#include "cuda/CudaMiscEngine.h"

template <typename T>
CudaMiscEngine<T>::CudaMiscEngine(ICalculationStepsDelegate<T>* delegate) : IPPMiscEngine<T>(delegate)
{
}

template <typename T>
RawImage<T> CudaMiscEngine<T>::createFilled(const GeneralSize<std::size_t>& size, T value)
{
    // In GPU mode the constructor clears or fills the device block.
    return RawImage<T>(size, value);
}

template class CudaMiscEngine<float>;
template class CudaMiscEngine<double>;
