#pragma once
// Whole-image element loops are split over the OpenMP team; window-sized ones
// stay on the calling thread, where tile workers run many at a time. Each
// element is computed alike either way, so results do not change.

#include <cstddef>

inline bool worthForking(std::size_t elements)
{
    return elements >= (std::size_t(1) << 20);
}
