#include "calculation/olamat/SmartImage.h"

#include "calculation/engines/IFilterEngine.h"
#include "calculation/engines/IFourierEngine.h"
#include "calculation/engines/IImageEngine.h"
#include "calculation/engines/IMaskEngine.h"
#include "calculation/engines/IMathEngine.h"
#include "calculation/engines/IMiscEngine.h"
#include "calculation/engines/IPatchEngine.h"
#include "calculation/engines/IResizeEngine.h"
#include "calculation/engines/ISortEngine.h"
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
SmartImage<T> SmartImage<T>::wrap(const RawImage<T>& image)
{
    SmartImage result;
    result.image_ = image;
    return result;
}

template <typename T>
SmartImage<T> SmartImage<T>::transposed() const
{
    SmartImage copy(*this);
    copy.flag = true;
    return copy;
}

template <typename T>
SmartImage<T> SmartImage<T>::operator*(const SmartImage& b) const
{
    checkDelegate();
    auto* math = engines.math;
    if constexpr (isComplex)
        return wrap(b.flag ? math->multiplyConjugated(image_, b.image_) : math->multiplyComplex(image_, b.image_));
    else
        return wrap(b.flag ? math->multiplyConjugatedReal(image_, b.image_) : math->multiply(image_, b.image_));
}

template <typename T>
SmartImage<T> SmartImage<T>::operator*(const T& value) const
{
    checkDelegate();
    if constexpr (isComplex)
        return wrap(engines.math->multiplyComplexConst(image_, value));
    else
        return wrap(engines.math->multiplyConst(image_, value));
}

template <typename T>
SmartImage<T> SmartImage<T>::sqr() const requires RealElement<T>
{
    checkDelegate();
    return wrap(engines.math->sqr(image_));
}

template <typename T>
SmartImage<T> SmartImage<T>::sqrt() const requires RealElement<T>
{
    checkDelegate();
    return wrap(engines.math->sqrt(image_));
}

template <typename T>
SmartImage<T> SmartImage<T>::cos() const requires RealElement<T>
{
    checkDelegate();
    return wrap(engines.math->cos(image_));
}

template <typename T>
SmartImage<T> SmartImage<T>::pad(const Size& size, const Size& offset) const requires RealElement<T>
{
    checkDelegate();
    return wrap(engines.resize->padImage(image_, size, offset));
}

template <typename T>
SmartImage<T> SmartImage<T>::padReplicate(const Size& padding, int shape) const requires RealElement<T>
{
    checkDelegate();
    return wrap(engines.resize->padImageReplicate(image_, padding.height, padding.width, shape));
}

template <typename T>
SmartImage<T> SmartImage<T>::cut(const Size& size) const requires RealElement<T>
{
    checkDelegate();
    return wrap(engines.resize->cutImage(image_, size, Size{0, 0}));
}

template <typename T>
SmartImage<T> SmartImage<T>::circularShift(const GeneralSize<std::int32_t>& shift) const requires RealElement<T>
{
    checkDelegate();
    return wrap(engines.misc->circularShift(image_, shift));
}

template <typename T>
SmartImage<Complex<typename SmartImage<T>::Real>> SmartImage<T>::toComplex() const requires RealElement<T>
{
    checkDelegate();
    return SmartImage<Complex<Real>>(engines.misc->toComplex(image_));
}

template <typename T>
SmartImage<Complex<typename SmartImage<T>::Real>> SmartImage<T>::fft(const Size& size) const requires RealElement<T>
{
    checkDelegate();
    return SmartImage<Complex<Real>>(engines.fourier->forwardFFT(image_, size));
}

template <typename T>
SmartImage<typename SmartImage<T>::Real> SmartImage<T>::abs() const requires(!RealElement<T>)
{
    checkDelegate();
    return SmartImage<Real>(engines.math->absComplex(image_));
}

template <typename T>
SmartImage<typename SmartImage<T>::Real> SmartImage<T>::ifft(const Size& size) const requires(!RealElement<T>)
{
    checkDelegate();
    return SmartImage<Real>(engines.fourier->backwardFFT(image_, size));
}

template <typename T>
SmartImage<T>& SmartImage<T>::operator+=(const SmartImage& b)
{
    checkDelegate();
    if constexpr (isComplex)
        engines.math->addInplaceComplex(image_, b.image_);
    else
        engines.math->addInplace(image_, b.image_);
    return *this;
}

template <typename T>
SmartImage<T>& SmartImage<T>::operator-=(const SmartImage& b) requires RealElement<T>
{
    checkDelegate();
    engines.math->subInplace(image_, b.image_);
    return *this;
}

template <typename T>
SmartImage<T>& SmartImage<T>::operator*=(const SmartImage& b)
{
    checkDelegate();
    auto* math = engines.math;
    if constexpr (isComplex) {
        if (b.flag)
            math->multiplyConjugatedInplace(image_, b.image_);
        else
            math->multiplyInplaceComplex(image_, b.image_);
    } else {
        if (b.flag)
            math->multiplyConjugatedRealInplace(image_, b.image_);
        else
            math->multiplyInplace(image_, b.image_);
    }
    return *this;
}

template <typename T>
SmartImage<T>& SmartImage<T>::operator/=(const SmartImage& b) requires(!RealElement<T>)
{
    checkDelegate();
    engines.math->divideInplaceComplex(image_, b.image_);
    return *this;
}

template <typename T>
SmartImage<T>& SmartImage<T>::operator+=(const T& value)
{
    checkDelegate();
    if constexpr (isComplex)
        engines.math->addComplexConstInplace(image_, value);
    else
        engines.math->addConstInplace(image_, value);
    return *this;
}

template <typename T>
SmartImage<T>& SmartImage<T>::scale(const T& value)
{
    checkDelegate();
    if constexpr (isComplex)
        engines.math->multiplyComplexConstInplace(image_, value);
    else
        engines.math->multiplyConstInplace(image_, value);
    return *this;
}

template <typename T>
SmartImage<T>& SmartImage<T>::expInplace() requires RealElement<T>
{
    checkDelegate();
    engines.math->expInplace(image_);
    return *this;
}

template <typename T>
SmartImage<T> SmartImage<T>::invert() requires RealElement<T>
{
    checkDelegate();
    engines.math->invert(image_);
    return *this;
}

template <typename T>
SmartImage<T> SmartImage<T>::gaussianBlur(std::size_t kernelSize, T sigma) requires RealElement<T>
{
    checkDelegate();
    engines.filter->gaussianBlurShared(image_, kernelSize, sigma);
    return *this;
}

template <typename T>
SmartImage<T> SmartImage<T>::dilate(const RawImage<unsigned char>& element) requires RealElement<T>
{
    checkDelegate();
    engines.image->dilateInplace(image_, element);
    return *this;
}

template <typename T>
SmartImage<T> SmartImage<T>::threshold(T level, int side) requires RealElement<T>
{
    checkDelegate();
    engines.mask->threshold(image_, image_, level, side);
    return wrap(image_);
}

template <typename T>
SmartImage<T> SmartImage<T>::thresholdToValue(T level, int side, T value) requires RealElement<T>
{
    checkDelegate();
    engines.mask->thresholdToValue(image_, image_, level, side, value);
    return wrap(image_);
}

template <typename T>
SmartImage<T> SmartImage<T>::addPatch(const Size& position, const SmartImage& patch) requires RealElement<T>
{
    checkDelegate();
    const int x = static_cast<int>(position.width);
    const int y = static_cast<int>(position.height);
    engines.patch->addPatch(image_, x, y, patch.image_);
    return wrap(image_);
}

template <typename T>
T SmartImage<T>::max() const requires RealElement<T>
{
    checkDelegate();
    return engines.sort->max(image_);
}

template <typename T>
T SmartImage<T>::maxMagnitude() const requires RealElement<T>
{
    checkDelegate();
    return engines.sort->maxMagnitudeValue(image_);
}

template <typename T>
SmartImage<T> operator+(const SmartImage<T>& a, const SmartImage<T>& b) requires RealElement<T>
{
    SmartImage<T>::checkDelegate();
    return SmartImage<T>(SmartImage<T>::engines.math->add(a.imageRef(), b.imageRef()));
}

template <typename T>
SmartImage<T> operator-(const SmartImage<T>& a, const SmartImage<T>& b) requires RealElement<T>
{
    SmartImage<T>::checkDelegate();
    return SmartImage<T>(SmartImage<T>::engines.math->subtract(a.imageRef(), b.imageRef()));
}

template <typename T>
SmartImage<T> logFlaggedImage(const SmartImage<T>& a) requires RealElement<T>
{
    SmartImage<T>::checkDelegate();
    return SmartImage<T>(SmartImage<T>::engines.math->ln(a.imageRef()));
}

template <typename T>
SmartImage<T>& divideFlaggedImage(SmartImage<T>& a, const SmartImage<T>& b) requires RealElement<T>
{
    SmartImage<T>::checkDelegate();
    SmartImage<T>::engines.math->divideInplace(a.imageRef(), b.imageRef());
    return a;
}

template <typename T>
SmartImage<T> makeConstantFlaggedImage(const GeneralSize<std::size_t>& size, T value) requires RealElement<T>
{
    SmartImage<T>::checkDelegate();
    return SmartImage<T>(SmartImage<T>::engines.misc->createFilled(size, value));
}

template class SmartImage<float>;
template class SmartImage<double>;
template class SmartImage<Complex<float>>;
template class SmartImage<Complex<double>>;

#define VELK_SMART_IMAGE_FREE(T)                                                      \
    template SmartImage<T> operator+(const SmartImage<T>&, const SmartImage<T>&);     \
    template SmartImage<T> operator-(const SmartImage<T>&, const SmartImage<T>&);     \
    template SmartImage<T> logFlaggedImage(const SmartImage<T>&);                     \
    template SmartImage<T>& divideFlaggedImage(SmartImage<T>&, const SmartImage<T>&); \
    template SmartImage<T> makeConstantFlaggedImage(const GeneralSize<std::size_t>&, T);
VELK_SMART_IMAGE_FREE(float)
VELK_SMART_IMAGE_FREE(double)
#undef VELK_SMART_IMAGE_FREE
