#pragma once
// Padding, cutting and resampling of images. Every operation returns a new
// image with a buffer of its own and leaves its arguments' pixels unchanged.

#include <cstddef>
#include <cstdint>
#include <deque>

#include "interface/GeneralSize.h"
#include "interface/ImageGrid.h"
#include "interface/RawImage.h"

template <typename T>
class IResizeEngine {
public:
    using Size = GeneralSize<std::size_t>;

    // Slot 0: the source on a zero background of at least size, its top-left
    // pixel at offset.
    virtual RawImage<T> padImage(const RawImage<T>& image, const Size& size, const Size& offset) const = 0;
    // Slot 1: padHeight rows and padWidth columns that repeat the edge
    // values, placed as shape says (0 and unknown shapes: centred).
    virtual RawImage<T> padImageReplicate(const RawImage<T>& image, const std::uint64_t& padHeight,
                                          const std::uint64_t& padWidth, const int& shape) const = 0;
    // Slots 2 to 5: resampling to size; mode 0 cubic, mode 1 linear.
    virtual std::deque<ImageGrid<T>> resizePatchGrids(const std::deque<ImageGrid<T>>& grids, const Size& size,
                                                      int mode) const = 0;
    virtual ImageGrid<T> resizePatches(const ImageGrid<T>& grid, const Size& size, int mode) const = 0;
    virtual std::deque<RawImage<T>> resizeImages(const std::deque<RawImage<T>>& images, const Size& size,
                                                 int mode) const = 0;
    virtual RawImage<T> resize(const RawImage<T>& image, const Size& size, int mode) const = 0;
    // Slot 6: as cutImage, keeping elementsPerPixel.
    virtual RawImage<T> cutImageChannels(const RawImage<T>& image, const Size& size, const Size& offset) const = 0;
    // Slot 7: count values from first of a row or column vector, as a row.
    virtual RawImage<T> cutVector(const RawImage<T>& vector, const std::uint64_t& count,
                                  const std::uint64_t& first) const = 0;
    // Slot 8: the size region of the source at offset.
    virtual RawImage<T> cutImage(const RawImage<T>& image, const Size& size, const Size& offset) const = 0;
};
