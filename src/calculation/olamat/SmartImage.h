#pragma once
// An image plus a "use the conjugate" flag, with arithmetic that runs on the
// current engines of the engine set bound on the calling thread for its
// precision (EngineSetBinding: a workflow binds its own for each operation,
// the tile runner carries it to its workers). Copies share pixels.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "calculation/engines/ICalculationStepsDelegate.h"
#include "interface/Complex.h"
#include "interface/GeneralSize.h"
#include "interface/RawImage.h"

template <typename T>
struct RealOf {
    using type = T;
};
template <typename T>
struct RealOf<Complex<T>> {
    using type = T;
};

template <typename R>
struct SmartImageEngines {
    ICalculationStepsDelegate<R>* delegate = nullptr;
    IMathEngine<R>* math = nullptr;
    IFourierEngine<R>* fourier = nullptr;
    IResizeEngine<R>* resize = nullptr;
    IPatchEngine<R>* patch = nullptr;
    IMaskEngine<R>* mask = nullptr;
    IMiscEngine<R>* misc = nullptr;
    ISortEngine<R>* sort = nullptr;
    IImageEngine<R>* image = nullptr;
    IFilterEngine<R>* filter = nullptr;
};

template <typename T>
class SmartImage {
public:
    using Real = typename RealOf<T>::type;
    using Size = GeneralSize<std::size_t>;
    static constexpr bool isComplex = !std::is_same_v<T, Real>;

    // Set by transposed() only: the right operand of a product is conjugated.
    bool flag = false;

    SmartImage() = default;
    SmartImage(const RawImage<T>& image);
    SmartImage(const SmartImage&) = default;
    SmartImage& operator=(const SmartImage&) = default;

    // The bound engine set and the nine engines it hands out now (math,
    // Fourier, resize, patch, mask, misc, sort, image, filter); all null when
    // none is bound on this thread.
    static SmartImageEngines<Real> engines();
    // engines(), refused with a Status when any of the ten is null.
    static SmartImageEngines<Real> checkDelegate();

    SmartImage transposed() const;
    RawImage<T> image() const { return image_; }
    RawImage<T>& imageRef() { return image_; }
    const RawImage<T>& imageRef() const { return image_; }
    Size size() const { return image_.size(); }

    // New images (flag clear).
    SmartImage operator*(const SmartImage& b) const;
    SmartImage operator*(const T& value) const;
    SmartImage sqr() const requires RealElement<T>;
    SmartImage sqrt() const requires RealElement<T>;
    SmartImage cos() const requires RealElement<T>;
    SmartImage pad(const Size& size, const Size& offset) const requires RealElement<T>;
    SmartImage padReplicate(const Size& padding, int shape) const requires RealElement<T>;
    SmartImage cut(const Size& size) const requires RealElement<T>;
    SmartImage circularShift(const GeneralSize<std::int32_t>& shift) const requires RealElement<T>;
    SmartImage<Complex<Real>> toComplex() const requires RealElement<T>;
    SmartImage<Complex<Real>> fft(const Size& size) const requires RealElement<T>;
    SmartImage<Real> abs() const requires(!RealElement<T>);
    SmartImage<Real> ifft(const Size& size) const requires(!RealElement<T>);

    // In place on the held image; return *this.
    SmartImage& operator+=(const SmartImage& b);
    SmartImage& operator-=(const SmartImage& b) requires RealElement<T>;
    SmartImage& operator*=(const SmartImage& b);
    SmartImage& operator/=(const SmartImage& b) requires(!RealElement<T>);
    SmartImage& operator+=(const T& value);
    SmartImage& scale(const T& value);
    SmartImage& expInplace() requires RealElement<T>;

    // In place, returning a copy of *this (flag kept).
    SmartImage invert() requires RealElement<T>;
    SmartImage gaussianBlur(std::size_t kernelSize, T sigma) requires RealElement<T>;
    SmartImage dilate(const RawImage<unsigned char>& element) requires RealElement<T>;
    // In place, returning a view of the held image (flag clear).
    SmartImage threshold(T level, int side) requires RealElement<T>;
    SmartImage thresholdToValue(T level, int side, T value) requires RealElement<T>;
    SmartImage addPatch(const Size& position, const SmartImage& patch) requires RealElement<T>;

    T max() const requires RealElement<T>;
    T maxMagnitude() const requires RealElement<T>;

private:
    // Wraps an engine result without a second check.
    static SmartImage wrap(const RawImage<T>& image);

    RawImage<T> image_;
};

template <typename T>
SmartImage<T> operator+(const SmartImage<T>& a, const SmartImage<T>& b) requires RealElement<T>;
template <typename T>
SmartImage<T> operator-(const SmartImage<T>& a, const SmartImage<T>& b) requires RealElement<T>;
template <typename T>
SmartImage<T> logFlaggedImage(const SmartImage<T>& a) requires RealElement<T>;
// a /= b in a's own buffer.
template <typename T>
SmartImage<T>& divideFlaggedImage(SmartImage<T>& a, const SmartImage<T>& b) requires RealElement<T>;
// An image of size filled with value (flag clear).
template <typename T>
SmartImage<T> makeConstantFlaggedImage(const GeneralSize<std::size_t>& size, T value) requires RealElement<T>;

extern template class SmartImage<float>;
extern template class SmartImage<double>;
extern template class SmartImage<Complex<float>>;
extern template class SmartImage<Complex<double>>;
