#pragma once
// The two-tap gradient (c, -c), c = 1/sqrt(2), that the deconvolutions
// share: its half spectra, the prior spectrum |F(d0)|^2 + |F(d1)|^2 and its
// transpose. The free functions run on the engines published for
// SmartImage; GradientFilters binds the engine set for the filter engine.

#include <cstddef>

#include "calculation/engines/ICalculationStepsDelegate.h"
#include "calculation/olamat/SmartImage.h"
#include "interface/Complex.h"
#include "interface/GeneralSize.h"
#include "interface/RawImage.h"

template <typename T>
constexpr T gradientTap = T(0.707106781186548);

// Half spectrum at fftSize of the taps as a 2 x 1 row (direction 0) or a
// 1 x 2 column (direction 1) at the top-left of a zero frame.
template <typename T>
SmartImage<Complex<T>> derivativeKernelSpectrum(const GeneralSize<std::size_t>& fftSize, int direction);
// a conj(a) + b conj(b), element by element.
template <typename T>
SmartImage<Complex<T>> squaredMagnitudeSum(const SmartImage<Complex<T>>& a, const SmartImage<Complex<T>>& b);
template <typename T>
SmartImage<Complex<T>> gradientPriorSpectrum(const GeneralSize<std::size_t>& fftSize);
// r[i, j] = c (wx[i-1, j] - wx[i, j] + wy[i, j-1] - wy[i, j]), terms at -1 taken as 0.
template <typename T>
RawImage<T> gradientAdjoint(const RawImage<T>& wx, const RawImage<T>& wy);

template <typename T>
class GradientFilters {
public:
    using Size = GeneralSize<std::size_t>;

    explicit GradientFilters(ICalculationStepsDelegate<T>* delegate) : delegate(delegate) {}

    // Direction 0: d[x, y] = c (u[x+1, y] - u[x, y]); 1: the same down the
    // columns; u is 0 beyond the right and bottom edges. 2 and 3: the filter
    // engine's five-tap derivative along x and y.
    RawImage<T> directionalDerivative(const RawImage<T>& u, int direction) const;
    SmartImage<Complex<T>> derivativeKernelSpectrum(const Size& fftSize, int direction) const
    {
        return ::derivativeKernelSpectrum<T>(fftSize, direction);
    }
    SmartImage<Complex<T>> gradientPriorSpectrum(const Size& fftSize) const
    {
        return ::gradientPriorSpectrum<T>(fftSize);
    }
    RawImage<T> gradientAdjoint(const RawImage<T>& wx, const RawImage<T>& wy) const
    {
        return ::gradientAdjoint<T>(wx, wy);
    }

private:
    ICalculationStepsDelegate<T>* delegate;
};

extern template class GradientFilters<float>;
extern template class GradientFilters<double>;
