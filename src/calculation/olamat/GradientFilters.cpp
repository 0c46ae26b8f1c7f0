/*
 * Builds the two-tap gradient in two forms: as half spectra for work in the frequency domain, and
 * as spatial filters with their transpose. The prior spectrum is composed from the two kernel
 * spectra, while the spatial derivative and gradientAdjoint work directly on pixels. The free
 * functions need the SmartImage engines published first; directionalDerivative uses the delegate
 * bound to its object.
 */
#include "calculation/olamat/GradientFilters.h"

#include "calculation/engines/IFilterEngine.h"
#include "calculation/engines/IMathEngine.h"
#include "interface/Status.h"

// Any direction other than 0 gives the column kernel; nothing is thrown here, unlike in
// directionalDerivative.
template <typename T>
SmartImage<Complex<T>> derivativeKernelSpectrum(const GeneralSize<std::size_t>& fftSize, int direction)
{
    const GeneralSize<std::size_t> size =
        direction == 0 ? GeneralSize<std::size_t>{2, 1} : GeneralSize<std::size_t>{1, 2};
    RawImage<T> taps(size);
    // Two samples lie consecutively in either shape, so the same writes fill a row or a column.
    taps.data()[0] = gradientTap<T>;
    taps.data()[1] = -gradientTap<T>;
    return SmartImage<T>(taps).fft(fftSize);
}

template <typename T>
SmartImage<Complex<T>> squaredMagnitudeSum(const SmartImage<Complex<T>>& a, const SmartImage<Complex<T>>& b)
{
    SmartImage<Complex<T>>::checkDelegate();
    IMathEngine<T>* math = SmartImage<T>::checkDelegate().math;
    const RawImage<Complex<T>> aa = math->multiplyConjugated(a.imageRef(), a.imageRef());
    const RawImage<Complex<T>> bb = math->multiplyConjugated(b.imageRef(), b.imageRef());
    return SmartImage<Complex<T>>(math->addComplex(aa, bb));
}

// The taps sum to 0, so this spectrum is 0 at zero frequency: a divisor built from it needs
// another term there.
template <typename T>
SmartImage<Complex<T>> gradientPriorSpectrum(const GeneralSize<std::size_t>& fftSize)
{
    return squaredMagnitudeSum<T>(derivativeKernelSpectrum<T>(fftSize, 0), derivativeKernelSpectrum<T>(fftSize, 1));
}

template <typename T>
RawImage<T> gradientAdjoint(const RawImage<T>& wx, const RawImage<T>& wy)
{
    using Size = GeneralSize<std::size_t>;
    if (wx.size() != wy.size()) throw Status("Size mismatch", "gradientAdjoint: images must have the same size", 0);
    IMathEngine<T>* math = SmartImage<T>::checkDelegate().math;
    RawImage<T> r = math->add(wx, wy);
    // Negate before the shifted additions, which must keep their plus sign. For one row wx = (3,
    // 5) with wy = 0: (-3, -5), then (-3, -2), then times c.
    math->scaleInplace(r, T(-1));
    const Size size = wx.size();
    // At width 1 no left neighbour exists, and at 0 the unsigned width - 1 would wrap.
    if (size.width > 1) math->addRegionsInplace(r, {1, 0}, wx, {0, 0}, {size.width - 1, size.height});
    if (size.height > 1) math->addRegionsInplace(r, {0, 1}, wy, {0, 0}, {size.width, size.height - 1});
    math->scaleInplace(r, gradientTap<T>);
    return r;
}

// For a row u = (2, 5), direction 0 gives (3c, -5c).
template <typename T>
RawImage<T> GradientFilters<T>::directionalDerivative(const RawImage<T>& u, int direction) const
{
    IFilterEngine<T>* filter = delegate->filterEngine();
    switch (direction) {
    case 0:
    case 1: {
        // Convolution with (c, -c) anchored at 1: c u[x+1] - c u[x].
        RawImage<T> taps(direction == 0 ? Size{2, 1} : Size{1, 2});
        taps.data()[0] = gradientTap<T>;
        taps.data()[1] = -gradientTap<T>;
        return direction == 0 ? filter->rowFilter(u, taps) : filter->columnFilter(u, taps);
    }
    case 2:
    case 3: return filter->derivativeFilter(u, direction);
    default: throw Status("Incorrect parameters", "directionalDerivative: unknown direction", 0);
    }
}

// The templates are defined in this source file, so each element type used elsewhere needs a line
// below.
#define INSTANTIATE(T)                                                                                 \
    template SmartImage<Complex<T>> derivativeKernelSpectrum<T>(const GeneralSize<std::size_t>&, int); \
    template SmartImage<Complex<T>> squaredMagnitudeSum<T>(const SmartImage<Complex<T>>&,              \
                                                           const SmartImage<Complex<T>>&);             \
    template SmartImage<Complex<T>> gradientPriorSpectrum<T>(const GeneralSize<std::size_t>&);         \
    template RawImage<T> gradientAdjoint<T>(const RawImage<T>&, const RawImage<T>&);                   \
    template class GradientFilters<T>;
INSTANTIATE(float)
INSTANTIATE(double)
