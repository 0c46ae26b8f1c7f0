#pragma once
// How many overlap-add windows cover an image so that one window plus its PSF
// support fits the largest tile the engines process, and the guards every
// window-grid builder shares: a geometry that would divide by zero or never
// end its window-count loop is refused with a Status instead.

#include <cstddef>
#include <cstdint>

#include "interface/GeneralSize.h"

// 0 for n <= 0, else the smallest power of two not below n.
std::int32_t nextPowerOfTwo(std::int32_t n);

// Per axis max(1024, the smallest power of two not below 5 * PSF side), in
// 64-bit arithmetic. Throws "Incorrect configuration parameters" for a side
// whose tile would not fit 64 bits.
GeneralSize<std::size_t> maxTileSize(const GeneralSize<std::size_t>& psfSize);

// Windows per axis (columns, rows) for an image, a PSF and an overlap fraction,
// the arithmetic done in T. Throws "Incorrect configuration parameters" for an
// overlap at or above 1, or NaN, and for one so close to 1 that an axis would
// need more windows than it has pixels.
template <typename T>
GeneralSize<std::size_t> windowGridSize(const GeneralSize<std::size_t>& imageSize,
                                        const GeneralSize<std::size_t>& psfSize, T overlap);

// Each throws "Incorrect configuration parameters": an overlap at or above 1,
// or NaN (a negative overlap only widens the step and passes); a grid or a
// step with a zero component.
void checkWindowOverlap(double overlap);
void checkWindowGrid(const GeneralSize<std::size_t>& gridSize);
void checkWindowStep(const GeneralSize<std::size_t>& step);
