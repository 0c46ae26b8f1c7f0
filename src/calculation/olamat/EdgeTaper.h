#pragma once
// Fourier work treats an image as periodic, so its hard border acts as a
// strong edge. taperImageEdges multiplies a border band, half the (odd) PSF
// wide, by the window of the given kind (0 ones, 1 Bartlett-Hann, 2 zeros) cut
// at its centre row and column and pulled apart to the image size; the inside
// keeps its values.

#include <cstddef>

#include "calculation/engines/ICalculationStepsDelegate.h"
#include "interface/GeneralSize.h"
#include "interface/RawImage.h"

// Changes `image` in place and returns an image sharing its buffer. An image
// narrower (or lower) than the odd window gets bands of at most half its side.
template <typename T>
RawImage<T> taperImageEdges(ICalculationStepsDelegate<T>* delegate, RawImage<T>& image,
                            const GeneralSize<std::size_t>& psfSize, int windowKind);
