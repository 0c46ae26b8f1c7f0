#pragma once
// Rectangular copies and additions between images, row and column
// selection, and the batch forms that only the GPU engine runs. Images are
// read and written through their host copies; slots 1, 2, 4, 5, 6 and 11 to
// 14 count one element per pixel (row stride = width).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "interface/BatchImage.h"
#include "interface/GeneralSize.h"
#include "interface/RawImage.h"

template <typename T>
class IPatchEngine {
public:
    using Size = GeneralSize<std::size_t>;

    // Slot 0: like copyRegion, but a row is width × elementsPerPixel elements.
    virtual void copyRegionChannels(RawImage<T>& destination, const Size& dstOffset, const RawImage<T>& source,
                                    const Size& srcOffset, const Size& size) = 0;
    // Slot 1: copies the size region of source at srcOffset to destination at
    // dstOffset; both regions must lie inside their images.
    virtual void copyRegion(RawImage<T>& destination, const Size& dstOffset, const RawImage<T>& source,
                            const Size& srcOffset, const Size& size) = 0;
    // Slot 2: the region of source at (x, y) into destination's top-left
    // corner; the caller guarantees that both fit.
    virtual void copyRegionUnchecked(const RawImage<T>& source, const std::uint64_t& x, const std::uint64_t& y,
                                     RawImage<T>& destination, const Size& size) = 0;
    // Slot 3: a deep copy keeping elementsPerPixel.
    virtual RawImage<T> copyAllChannels(const RawImage<T>& image) = 0;
    // Slot 4: a deep copy of the first width × height values.
    virtual RawImage<T> copy(const RawImage<T>& image) = 0;
    // Slot 5: adds patch with its anchor pixel on (x, y), clipped to image.
    virtual void addPatchAnchored(RawImage<T>& image, const int& x, const int& y, const RawImage<T>& patch,
                                  const Size& anchor) = 0;
    // Slot 6: adds patch with its top-left pixel on (x, y), clipped to image.
    virtual void addPatch(RawImage<T>& image, const int& x, const int& y, const RawImage<T>& patch) = 0;

    // Slots 7 to 10: batch forms over `count` windows from the index table's
    // start (window (column, row) at column * step.width, row * step.height);
    // the CPU engine refuses them.
    // Each patch added whole at its window origin minus offset, clipped to the image.
    virtual void addPatchToImage(RawImage<T>& image, const BatchImage<std::uint64_t>& positions, const Size& offset,
                                 const Size& step, const int& count, const BatchImage<T>& patches) = 0;
    // Patch i = the window (patches' image size) of the image times weight image i.
    virtual void cutImagePatchesAndMultiply(const RawImage<T>& image, const BatchImage<std::uint64_t>& positions,
                                            const Size& grid, const Size& step, const int& count,
                                            const BatchImage<T>& factors, BatchImage<T>& patches) = 0;
    // The window of windowSize into each patch at padOffset; the rest of a patch keeps its contents.
    virtual void cutImagePatchesAndPad(const RawImage<T>& image, const BatchImage<std::uint64_t>& positions,
                                       const Size& windowSize, const Size& step, const int& count,
                                       const Size& padOffset, BatchImage<T>& patches) = 0;
    // The window-size top-left of each patch times its weight image, added at the window origin.
    virtual void multiplyAddPatchesToImage(const BatchImage<T>& patches, const BatchImage<T>& factors,
                                           const BatchImage<std::uint64_t>& positions, const Size& grid,
                                           const Size& step, const int& count, RawImage<T>& image) = 0;

    // Slot 11: a new image whose row i is image row rows[i].
    virtual RawImage<T> selectRows(const RawImage<T>& image, const std::vector<int>& rows) = 0;
    // Slot 12: a new image of rows first .. first + count - 1.
    virtual RawImage<T> selectRowRange(const RawImage<T>& image, int first, int count) = 0;
    // Slot 13: a new image whose column i is image column columns[i].
    virtual RawImage<T> selectColumns(const RawImage<T>& image, const std::vector<int>& columns) = 0;
    // Slot 14: overwrites image row `row` with the one-row rowImage.
    virtual void insertRow(RawImage<T>& image, const RawImage<T>& rowImage, int row) = 0;
};
