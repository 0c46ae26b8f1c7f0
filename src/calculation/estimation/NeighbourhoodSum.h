#pragma once
// The neighbourhood-sum operator of the structure measures: one flat window
// over a tile and one PSF-size kernel of ones, so F x is the sum of x over
// the PSF-sized neighbourhood of every pixel (same size as x). Its product is
// const and runs inline on a tile worker, so tile bodies may share one.

#include <cstddef>

#include "calculation/olamat/OverlapAddMatrix.h"

template <typename T>
OverlapAddConst<T> neighbourhoodSum(ICalculationStepsDelegate<T>* delegate, const GeneralSize<std::size_t>& tileSize,
                                    const GeneralSize<std::size_t>& psfSize, ITransmitter* transmitter)
{
    const Windows<T> window(delegate, tileSize, GeneralSize<std::size_t>{1, 1}, 0, 0.0);
    const ImageGrid<T> ones(RawImage<T>(psfSize, T(1)), GeneralSize<std::size_t>{1, 1});
    return OverlapAddConst<T>(delegate, ones, 1, 0, window, transmitter, RawImage<T>(), false);
}
