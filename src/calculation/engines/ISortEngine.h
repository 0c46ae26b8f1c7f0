#pragma once
// Sorting, distinct values, first differences, maxima and minmod of images.
// An operation covers the first width x height elements of the buffer,
// row-major, unless it says otherwise. The maxima pass over NaNs unless
// every element is NaN. The virtual operations stay in this order: the GPU
// engine overrides the same slots. No virtual destructor: engines live by
// value in the engine set.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "interface/GeneralSize.h"
#include "interface/RawImage.h"

template <typename T>
class ISortEngine {
public:
    using Size = GeneralSize<std::size_t>;

    // 0: sorts the first n elements in place (all when n is 0); decreasing
    // when order is 1, else increasing. NaNs go after every number.
    virtual void sort(RawImage<T>& image, int order, std::uint64_t n) = 0;
    // 1: row vector of the distinct values in order of first appearance.
    virtual RawImage<T> unique(const RawImage<T>& image) = 0;
    // 2: row vector of v[i + 1] - v[i] of a row vector v.
    virtual RawImage<T> diff(const RawImage<T>& vector) = 0;
    // 3: the largest of 0 and each image's signed element of largest magnitude.
    virtual T maxOfImages(const std::vector<RawImage<T>>& images) = 0;
    // 4: the first element of largest magnitude, with its sign.
    virtual T maxMagnitudeValue(const RawImage<T>& image) = 0;
    // 5: the largest of all elementsPerPixel x width x height elements.
    virtual T maxAllChannels(const RawImage<T>& image) = 0;
    // 6: the largest element.
    virtual T max(const RawImage<T>& image) = 0;
    // 7: (column, row) of the first largest element.
    virtual Size maxPosition(const RawImage<T>& image) = 0;
    // 8: 0 where a and b differ in sign, else the smaller magnitude.
    virtual RawImage<T> minmod(const RawImage<T>& a, const RawImage<T>& b) = 0;
};
