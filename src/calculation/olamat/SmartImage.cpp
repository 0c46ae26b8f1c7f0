/*
 * Forwards image arithmetic to the engine set bound on the calling thread; no pixel loop runs
 * here. An arithmetic call first takes checked engine pointers from checkDelegate(), then calls
 * one engine and either wraps the image it produced or hands back the operand it changed. A set
 * must therefore be bound before such a call, and before an image is built from raw pixels.
 * Conjugation is deferred: transposed() raises a flag that the two image products read from their
 * right operand.
 */
#include "calculation/olamat/SmartImage.h"

#include "calculation/engines/EngineSetBinding.h"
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
SmartImageEngines<typename SmartImage<T>::Real> SmartImage<T>::engines()
{
    SmartImageEngines<Real> e;
    // Looked up on every call instead of being stored in the image, so an image made under one
    // binding computes with whatever set is bound when it is used.
    ICalculationStepsDelegate<Real>* set = boundEngineSet<Real>();
    if (!set) return e;
    e.delegate = set;
    e.math = set->mathEngine();
    e.fourier = set->fourierEngine();
    e.resize = set->resizeEngine();
    e.patch = set->patchEngine();
    e.mask = set->maskEngine();
    e.misc = set->miscEngine();
    e.sort = set->sortEngine();
    e.image = set->imageEngine();
    e.filter = set->filterEngine();
    return e;
}

template <typename T>
SmartImageEngines<typename SmartImage<T>::Real> SmartImage<T>::checkDelegate()
{
    // The same snapshot is tested and returned, so the pointers a caller uses are exactly those
    // that passed the test.
    const SmartImageEngines<Real> e = engines();
    // The whole set is required whatever the operation: a set without a sort engine makes even an
    // addition throw.
    if (!e.delegate || !e.math || !e.fourier || !e.resize || !e.patch || !e.mask || !e.misc || !e.sort || !e.image ||
        !e.filter)
        throw Status("Calculation error occurred", "Calculation delegate was not set for SmartImage", 0);
    return e;
}

template <typename T>
SmartImage<T>::SmartImage(const RawImage<T>& image) : image_(image)
{
    // The returned engines are dropped; the call is here so that a missing set is reported at
    // construction and not at the first operation.
    checkDelegate();
}

template <typename T>
SmartImage<T> SmartImage<T>::wrap(const RawImage<T>& image)
{
    // Starting from the default constructor leaves the flag false, whatever the operands of the
    // operation carried.
    SmartImage result;
    result.image_ = image;
    return result;
}

template <typename T>
SmartImage<T> SmartImage<T>::transposed() const
{
    // Costs no pixel work, but the copy refers to the same pixels, so an in-place operation on
    // either one shows in both.
    SmartImage copy(*this);
    // Set, not toggled: transposing twice still leaves the conjugation on.
    copy.flag = true;
    return copy;
}

// Reads the flag of b alone, so a.transposed() * b gives the same product as a * b. The conjugated
// operand has to stand on the right.
template <typename T>
SmartImage<T> SmartImage<T>::operator*(const SmartImage& b) const
{
    const SmartImageEngines<Real> e = checkDelegate();
    auto* math = e.math;
    // For complex elements 1+2i and 3+4i the plain product is -5+10i; with b flagged it is
    // (1+2i)(3-4i) = 11+2i.
    if constexpr (isComplex)
        return wrap(b.flag ? math->multiplyConjugated(image_, b.image_) : math->multiplyComplex(image_, b.image_));
    else
        return wrap(b.flag ? math->multiplyConjugatedReal(image_, b.image_) : math->multiply(image_, b.image_));
}

// A pending conjugation on this image is neither applied nor passed on to the result.
template <typename T>
SmartImage<T> SmartImage<T>::operator*(const T& value) const
{
    const SmartImageEngines<Real> e = checkDelegate();
    if constexpr (isComplex)
        return wrap(e.math->multiplyComplexConst(image_, value));
    else
        return wrap(e.math->multiplyConst(image_, value));
}

template <typename T>
SmartImage<T> SmartImage<T>::sqr() const requires RealElement<T>
{
    const SmartImageEngines<Real> e = checkDelegate();
    return wrap(e.math->sqr(image_));
}

template <typename T>
SmartImage<T> SmartImage<T>::sqrt() const requires RealElement<T>
{
    const SmartImageEngines<Real> e = checkDelegate();
    return wrap(e.math->sqrt(image_));
}

template <typename T>
SmartImage<T> SmartImage<T>::cos() const requires RealElement<T>
{
    const SmartImageEngines<Real> e = checkDelegate();
    return wrap(e.math->cos(image_));
}

template <typename T>
SmartImage<T> SmartImage<T>::pad(const Size& size, const Size& offset) const requires RealElement<T>
{
    const SmartImageEngines<Real> e = checkDelegate();
    return wrap(e.resize->padImage(image_, size, offset));
}

// The engine takes height before width, the reverse of the order in Size. Both are integers, so a
// swap would compile and pad the wrong axes.
template <typename T>
SmartImage<T> SmartImage<T>::padReplicate(const Size& padding, int shape) const requires RealElement<T>
{
    const SmartImageEngines<Real> e = checkDelegate();
    return wrap(e.resize->padImageReplicate(image_, padding.height, padding.width, shape));
}

// The offset is fixed at (0, 0), so the kept part starts at the first pixel. Content wanted from
// elsewhere must be moved there beforehand, for instance with circularShift().
template <typename T>
SmartImage<T> SmartImage<T>::cut(const Size& size) const requires RealElement<T>
{
    const SmartImageEngines<Real> e = checkDelegate();
    return wrap(e.resize->cutImage(image_, size, Size{0, 0}));
}

template <typename T>
SmartImage<T> SmartImage<T>::circularShift(const GeneralSize<std::int32_t>& shift) const requires RealElement<T>
{
    const SmartImageEngines<Real> e = checkDelegate();
    return wrap(e.misc->circularShift(image_, shift));
}

// The element type changes, so wrap(), which builds a SmartImage of T, cannot be used. The public
// constructor takes the result and repeats the engine check.
template <typename T>
SmartImage<Complex<typename SmartImage<T>::Real>> SmartImage<T>::toComplex() const requires RealElement<T>
{
    const SmartImageEngines<Real> e = checkDelegate();
    return SmartImage<Complex<Real>>(e.misc->toComplex(image_));
}

// Spectra that are to be multiplied together should be made with the same size, so that their
// elements correspond.
template <typename T>
SmartImage<Complex<typename SmartImage<T>::Real>> SmartImage<T>::fft(const Size& size) const requires RealElement<T>
{
    const SmartImageEngines<Real> e = checkDelegate();
    return SmartImage<Complex<Real>>(e.fourier->forwardFFT(image_, size));
}

template <typename T>
SmartImage<typename SmartImage<T>::Real> SmartImage<T>::abs() const requires(!RealElement<T>)
{
    const SmartImageEngines<Real> e = checkDelegate();
    return SmartImage<Real>(e.math->absComplex(image_));
}

// Transforms the held pixels as they are: a flag set by transposed() is not consulted here, only
// in products.
template <typename T>
SmartImage<typename SmartImage<T>::Real> SmartImage<T>::ifft(const Size& size) const requires(!RealElement<T>)
{
    const SmartImageEngines<Real> e = checkDelegate();
    return SmartImage<Real>(e.fourier->backwardFFT(image_, size));
}

// Writes into the held pixels, so other copies of this image see the sum too. The flag of b is
// ignored.
template <typename T>
SmartImage<T>& SmartImage<T>::operator+=(const SmartImage& b)
{
    const SmartImageEngines<Real> e = checkDelegate();
    if constexpr (isComplex)
        e.math->addInplaceComplex(image_, b.image_);
    else
        e.math->addInplace(image_, b.image_);
    return *this;
}

template <typename T>
SmartImage<T>& SmartImage<T>::operator-=(const SmartImage& b) requires RealElement<T>
{
    const SmartImageEngines<Real> e = checkDelegate();
    e.math->subInplace(image_, b.image_);
    return *this;
}

// The left image's own flag is neither read nor cleared; it still takes effect if this image later
// becomes the right operand of a product.
template <typename T>
SmartImage<T>& SmartImage<T>::operator*=(const SmartImage& b)
{
    const SmartImageEngines<Real> e = checkDelegate();
    auto* math = e.math;
    if constexpr (isComplex) {
        if (b.flag)
            math->multiplyConjugatedInplace(image_, b.image_);
        else
            math->multiplyInplaceComplex(image_, b.image_);
    } else {
        // The flag also matters for real elements: it selects a separate engine call, so this test
        // cannot be reduced to the plain product.
        if (b.flag)
            math->multiplyConjugatedRealInplace(image_, b.image_);
        else
            math->multiplyInplace(image_, b.image_);
    }
    return *this;
}

// Limited to complex elements; real images are divided through divideFlaggedImage(). A flag on b
// does not conjugate the divisor.
template <typename T>
SmartImage<T>& SmartImage<T>::operator/=(const SmartImage& b) requires(!RealElement<T>)
{
    const SmartImageEngines<Real> e = checkDelegate();
    e.math->divideInplaceComplex(image_, b.image_);
    return *this;
}

template <typename T>
SmartImage<T>& SmartImage<T>::operator+=(const T& value)
{
    const SmartImageEngines<Real> e = checkDelegate();
    if constexpr (isComplex)
        e.math->addComplexConstInplace(image_, value);
    else
        e.math->addConstInplace(image_, value);
    return *this;
}

// The in-place counterpart of operator* with a constant: copies that share these pixels are scaled
// as well, whereas the operator leaves them alone.
template <typename T>
SmartImage<T>& SmartImage<T>::scale(const T& value)
{
    const SmartImageEngines<Real> e = checkDelegate();
    if constexpr (isComplex)
        e.math->multiplyComplexConstInplace(image_, value);
    else
        e.math->multiplyConstInplace(image_, value);
    return *this;
}

template <typename T>
SmartImage<T>& SmartImage<T>::expInplace() requires RealElement<T>
{
    const SmartImageEngines<Real> e = checkDelegate();
    e.math->expInplace(image_);
    return *this;
}

// Returns by value yet changes the held image: after b = a.invert(), a is inverted too and shares
// its pixels with b.
template <typename T>
SmartImage<T> SmartImage<T>::invert() requires RealElement<T>
{
    const SmartImageEngines<Real> e = checkDelegate();
    e.math->invert(image_);
    return *this;
}

template <typename T>
SmartImage<T> SmartImage<T>::gaussianBlur(std::size_t kernelSize, T sigma) requires RealElement<T>
{
    const SmartImageEngines<Real> e = checkDelegate();
    e.filter->gaussianBlurShared(image_, kernelSize, sigma);
    return *this;
}

template <typename T>
SmartImage<T> SmartImage<T>::dilate(const RawImage<unsigned char>& element) requires RealElement<T>
{
    const SmartImageEngines<Real> e = checkDelegate();
    e.image->dilateInplace(image_, element);
    return *this;
}

// The held image is passed as both source and destination, so the values from before the call are
// lost. Keep a separate result, not a mere copy of this object, if they are needed later.
template <typename T>
SmartImage<T> SmartImage<T>::threshold(T level, int side) requires RealElement<T>
{
    const SmartImageEngines<Real> e = checkDelegate();
    e.mask->threshold(image_, image_, level, side);
    return wrap(image_);
}

template <typename T>
SmartImage<T> SmartImage<T>::thresholdToValue(T level, int side, T value) requires RealElement<T>
{
    const SmartImageEngines<Real> e = checkDelegate();
    e.mask->thresholdToValue(image_, image_, level, side, value);
    return wrap(image_);
}

// Width becomes x and height becomes y. Both are narrowed to int, so a coordinate must not exceed
// 2147483647.
template <typename T>
SmartImage<T> SmartImage<T>::addPatch(const Size& position, const SmartImage& patch) requires RealElement<T>
{
    const SmartImageEngines<Real> e = checkDelegate();
    const int x = static_cast<int>(position.width);
    const int y = static_cast<int>(position.height);
    e.patch->addPatch(image_, x, y, patch.image_);
    return wrap(image_);
}

template <typename T>
T SmartImage<T>::max() const requires RealElement<T>
{
    const SmartImageEngines<Real> e = checkDelegate();
    return e.sort->max(image_);
}

template <typename T>
T SmartImage<T>::maxMagnitude() const requires RealElement<T>
{
    const SmartImageEngines<Real> e = checkDelegate();
    return e.sort->maxMagnitudeValue(image_);
}

// A free function cannot reach the private wrap(), so the result goes through the public
// constructor and the engines are checked a second time.
template <typename T>
SmartImage<T> operator+(const SmartImage<T>& a, const SmartImage<T>& b) requires RealElement<T>
{
    const SmartImageEngines<T> e = SmartImage<T>::checkDelegate();
    return SmartImage<T>(e.math->add(a.imageRef(), b.imageRef()));
}

template <typename T>
SmartImage<T> operator-(const SmartImage<T>& a, const SmartImage<T>& b) requires RealElement<T>
{
    const SmartImageEngines<T> e = SmartImage<T>::checkDelegate();
    return SmartImage<T>(e.math->subtract(a.imageRef(), b.imageRef()));
}

template <typename T>
SmartImage<T> logFlaggedImage(const SmartImage<T>& a) requires RealElement<T>
{
    const SmartImageEngines<T> e = SmartImage<T>::checkDelegate();
    return SmartImage<T>(e.math->ln(a.imageRef()));
}

// Changes a for every copy that shares its pixels, and returns the same object so that calls can
// be chained.
template <typename T>
SmartImage<T>& divideFlaggedImage(SmartImage<T>& a, const SmartImage<T>& b) requires RealElement<T>
{
    const SmartImageEngines<T> e = SmartImage<T>::checkDelegate();
    e.math->divideInplace(a.imageRef(), b.imageRef());
    return a;
}

template <typename T>
SmartImage<T> makeConstantFlaggedImage(const GeneralSize<std::size_t>& size, T value) requires RealElement<T>
{
    const SmartImageEngines<T> e = SmartImage<T>::checkDelegate();
    return SmartImage<T>(e.misc->createFilled(size, value));
}

template class SmartImage<float>;
template class SmartImage<double>;
// Members whose requires clause rejects complex elements are left out of this instantiation, so
// their real-only engine calls are never compiled for it.
template class SmartImage<Complex<float>>;
template class SmartImage<Complex<double>>;

// Instantiating the class does not instantiate the free templates. Without these lines, other
// translation units that use them would fail to link.
#define VELK_SMART_IMAGE_FREE(T)                                                      \
    template SmartImage<T> operator+(const SmartImage<T>&, const SmartImage<T>&);     \
    template SmartImage<T> operator-(const SmartImage<T>&, const SmartImage<T>&);     \
    template SmartImage<T> logFlaggedImage(const SmartImage<T>&);                     \
    template SmartImage<T>& divideFlaggedImage(SmartImage<T>&, const SmartImage<T>&); \
    template SmartImage<T> makeConstantFlaggedImage(const GeneralSize<std::size_t>&, T);
// Real types only, since the constraint on these functions rejects complex elements.
VELK_SMART_IMAGE_FREE(float)
VELK_SMART_IMAGE_FREE(double)
#undef VELK_SMART_IMAGE_FREE
