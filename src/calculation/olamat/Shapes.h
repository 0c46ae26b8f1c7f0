#pragma once
// Convolution shapes: 0 valid part, 1 same size as the input, 2 full.

#include <cstddef>

#include "interface/GeneralSize.h"

// The size to which a window tile is extended for a shape.
GeneralSize<std::size_t> shape2size(const GeneralSize<std::size_t>& size, int shape,
                                    const GeneralSize<std::size_t>& psfSize);
// Where, in a window's full convolution, the part that belongs to the output
// begins: psfSize - 1, floor(psfSize / 2) or (0, 0).
GeneralSize<std::size_t> shape2offset(int shape, const GeneralSize<std::size_t>& psfSize);
