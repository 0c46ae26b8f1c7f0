#pragma once
// Thresholds, comparison masks (elements 1 or 0), selection by mask and
// removal of one value from every row. An operation covers the first
// width x height elements of the buffer, row-major, unless it says
// otherwise. The virtual operations stay in this order: the GPU engine
// overrides the same slots. No virtual destructor: engines live by value in
// the engine set.

#include <cstddef>
#include <cstdint>

#include "interface/GeneralSize.h"
#include "interface/ImageGrid.h"
#include "interface/RawImage.h"

template <typename T>
class IMaskEngine {
public:
    using Size = GeneralSize<std::size_t>;

    // Comparison kinds of compare and compareInplace: the mask is 1 where
    // `element relation threshold` holds.
    enum Comparison { lower = 0, lowerEqual = 1, equal = 2, notEqual = 3, greaterEqual = 4, greater = 5 };
    // Threshold side 1 acts on values below the level; any other side on
    // values above it.
    static constexpr int belowSide = 1;

    // 0: elements below 0 set to 0 in a's buffer; returns a copy sharing it.
    virtual RawImage<T> clipNegatives(RawImage<T>& a) = 0;
    // 1: the same over all elementsPerPixel x width x height elements.
    virtual RawImage<T> clipNegativesChannels(RawImage<T>& a) = 0;
    // 2: a replaced by its mask; a kind outside 0-5 leaves a unchanged.
    virtual RawImage<T> compareInplace(RawImage<T>& a, T threshold, int kind) = 0;
    // 3: a new mask of a's size.
    virtual RawImage<T> compare(const RawImage<T>& a, T threshold, int kind) = 0;
    // 4: zero-filled row of values' element count whose first `count`
    // elements are the values where mask == key, in buffer order.
    virtual RawImage<T> select(const RawImage<T>& values, const RawImage<T>& mask, T key, std::uint64_t& count) = 0;
    // 5: each row without the elements equal to stripValue (NaNs when it is
    // NaN); every row must keep the same number.
    virtual RawImage<T> stripElements(const RawImage<T>& image, T stripValue) = 0;
    // 6: a new grid (index -1) of thresholdToValue applied to each patch.
    virtual ImageGrid<T> thresholdToValuePatches(const ImageGrid<T>& grid, T level, int side, T value) = 0;
    // 7: thresholdToValue applied to each patch in its own buffer.
    virtual void thresholdToValuePatchesInplace(ImageGrid<T>& grid, T level, int side, T value) = 0;
    // 8: destination = source with the values beyond level (by side) set to
    // value; destination must have source's size and may be source.
    virtual void thresholdToValue(const RawImage<T>& source, RawImage<T>& destination, T level, int side, T value) = 0;
    // 9: thresholdToValue with the level as the value.
    virtual void threshold(const RawImage<T>& source, RawImage<T>& destination, T level, int side) = 0;
    // 10
    virtual bool isNaN(T value) = 0;
};
