#pragma once
// The neighbourhood-sum operator of the structure measures: one flat window
// over a tile and one PSF-size kernel of ones, so F x is the sum of x over
// the PSF-sized neighbourhood of every pixel (same size as x). Its product is
// const and runs inline on a tile worker, so tile bodies may share one.

#include <cstddef>
#include <vector>

#include "calculation/olamat/OverlapAddMatrix.h"
#include "calculation/olamat/TileGeometry.h"

template <typename T>
OverlapAddConst<T> neighbourhoodSum(ICalculationStepsDelegate<T>* delegate, const GeneralSize<std::size_t>& tileSize,
                                    const GeneralSize<std::size_t>& psfSize, ITransmitter* transmitter)
{
    const Windows<T> window(delegate, tileSize, GeneralSize<std::size_t>{1, 1}, 0, 0.0);
    const ImageGrid<T> ones(RawImage<T>(psfSize, T(1)), GeneralSize<std::size_t>{1, 1});
    return OverlapAddConst<T>(delegate, ones, 1, 0, window, transmitter, RawImage<T>(), false);
}

// The same sums over a whole image, cut into flat, non-overlapping windows
// that each fit the engines' largest tile: overlap-add of the windows' full
// products gives the one-window result, but the windows run in parallel on
// small transforms instead of one image-sized transform on one thread.
template <typename T>
OverlapAddConst<T> tiledNeighbourhoodSum(ICalculationStepsDelegate<T>* delegate,
                                         const GeneralSize<std::size_t>& imageSize,
                                         const GeneralSize<std::size_t>& psfSize, ITransmitter* transmitter)
{
    const GeneralSize<std::size_t> grid = windowGridSize<T>(imageSize, psfSize, T(0));
    const Windows<T> windows(delegate, imageSize, grid, 0, 0.0);
    const ImageGrid<T> ones(std::vector<RawImage<T>>(grid.area(), RawImage<T>(psfSize, T(1))), grid);
    return OverlapAddConst<T>(delegate, ones, 1, 0, windows, transmitter, RawImage<T>(), false);
}
