#include "calculation/olamat/SmartImage.h"

#include "interface/Status.h"

template <typename T>
void SmartImage<T>::publishEngines(ICalculationStepsDelegate<Real>* delegate)
{
    engines.delegate = delegate;
    engines.math = delegate->mathEngine();
    engines.fourier = delegate->fourierEngine();
    engines.resize = delegate->resizeEngine();
    engines.patch = delegate->patchEngine();
    engines.mask = delegate->maskEngine();
    engines.misc = delegate->miscEngine();
    engines.sort = delegate->sortEngine();
    engines.image = delegate->imageEngine();
    engines.filter = delegate->filterEngine();
}

template <typename T>
void SmartImage<T>::checkDelegate()
{
    const auto& e = engines;
    if (!e.delegate || !e.math || !e.fourier || !e.resize || !e.patch || !e.mask || !e.misc || !e.sort || !e.image ||
        !e.filter)
        throw Status("Calculation error occurred", "Calculation delegate was not set for SmartImage", 0);
}

template <typename T>
SmartImage<T>::SmartImage(const RawImage<T>& image) : image_(image)
{
    checkDelegate();
}

template <typename T>
SmartImage<T> SmartImage<T>::transposed() const
{
    SmartImage copy(*this);
    copy.flag = true;
    return copy;
}

template class SmartImage<float>;
template class SmartImage<double>;
template class SmartImage<Complex<float>>;
template class SmartImage<Complex<double>>;
