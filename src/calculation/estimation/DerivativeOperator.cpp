/*
 * Differentiates an image by running short one-dimensional kernels through the engine set's filter
 * engine. The direction code picks the taps, kernelOf lays them out as a row or column image, and
 * codes other than 0 and 1 feed a row pass into a column pass. Kernels and engine pointer are
 * obtained anew on each call, so calls share no state here.
 */
#include "calculation/estimation/DerivativeOperator.h"

#include <cstddef>

#include "calculation/engines/IFilterEngine.h"

namespace {
using Size = GeneralSize<std::size_t>;

// Taps are written by linear index, so one body fills a row (2, 1) or a column (1, 2); size must
// hold at least two pixels.
template <typename T>
RawImage<T> kernelOf(const Size& size, const T (&taps)[2])
{
    RawImage<T> k(size);
    k.data()[0] = taps[0];
    k.data()[1] = taps[1];
    return k;
}

template <typename T>
RawImage<T> kernelOf(const Size& size, const T (&taps)[5])
{
    RawImage<T> k(size);
    for (std::size_t i = 0; i < 5; ++i) k.data()[i] = taps[i];
    return k;
}

// Two-tap difference and the five-tap smoothing/derivative pair of Farid and
// Simoncelli, held in T.
template <typename T>
struct Taps {
    static constexpr T c = static_cast<T>(0.707106781186548);
    static constexpr T difference[2] = {c, -c};
    // These taps sum to 0.999999, so smoothing practically keeps the brightness level.
    static constexpr T smoothing[5] = {static_cast<T>(0.037659), static_cast<T>(0.249153), static_cast<T>(0.426375),
                                       static_cast<T>(0.249153), static_cast<T>(0.037659)};
    // Antisymmetric taps sum to 0, so a constant image yields no gradient.
    static constexpr T derivative[5] = {static_cast<T>(-0.109604), static_cast<T>(-0.276691), T(0),
                                        static_cast<T>(0.276691), static_cast<T>(0.109604)};
};
}  // namespace

template <typename T>
RawImage<T> DerivativeOperator<T>::directionalDerivative(const RawImage<T>& image, int direction) const
{
    IFilterEngine<T>* filter = delegate->filterEngine();
    using K = Taps<T>;
    switch (direction) {
    case 0: return filter->rowFilter(image, kernelOf<T>(Size(2, 1), K::difference));
    case 1: return filter->columnFilter(image, kernelOf<T>(Size(1, 2), K::difference));
    case 3:
        return filter->columnFilter(filter->rowFilter(image, kernelOf<T>(Size(5, 1), K::smoothing)),
                                    kernelOf<T>(Size(1, 5), K::derivative));
    default:
        // Codes 2 and above (and, as the filters know no other, below 0).
        return filter->columnFilter(filter->rowFilter(image, kernelOf<T>(Size(5, 1), K::derivative)),
                                    kernelOf<T>(Size(1, 5), K::smoothing));
    }
}

template class DerivativeOperator<float>;
template class DerivativeOperator<double>;
