#pragma once
// Assorted array operations: centre of mass, cyclic shifts, complex
// conversion, filled images and one value per sorted row.

#include <cstddef>
#include <cstdint>
#include <utility>

#include "interface/Complex.h"
#include "interface/GeneralSize.h"
#include "interface/ImageGrid.h"
#include "interface/RawImage.h"

template <typename T>
class IMiscEngine {
public:
    // (x, y) in 1-based pixel coordinates; (0, 0) for an all-zero image.
    // binarize counts every positive value as 1.
    virtual std::pair<T, T> centerOfMass(const RawImage<T>& image, bool binarize) = 0;
    // Every patch shifted by circularShift; the result's index is -1.
    virtual ImageGrid<T> circularShiftPatches(const ImageGrid<T>& grid, const GeneralSize<std::int32_t>& shift) = 0;
    // out(x, y) = in((x - shift.width) mod w, (y - shift.height) mod h); any shift.
    virtual RawImage<T> circularShift(const RawImage<T>& image, const GeneralSize<std::int32_t>& shift) = 0;
    virtual RawImage<Complex<T>> toComplex(const RawImage<T>& image) = 0;
    virtual void fill(T* data, std::uint32_t count, T value) = 0;
    virtual RawImage<T> createFilled(const GeneralSize<std::size_t>& size, T value) = 0;
    // One value per row (width 1, same height): the median of the row.
    virtual RawImage<T> rowMedians(const RawImage<T>& image) = 0;
};
