#pragma once
// Overlapping patch grids and the window weights of the overlap-add operator.
// Window kinds: 0 all ones, 1 separable Bartlett-Hann (peak 1), 2 all zeros.

#include <cstddef>

#include "interface/GeneralSize.h"
#include "interface/ImageGrid.h"
#include "interface/RawImage.h"

template <typename T>
class IWindowsEngine {
public:
    using Size = GeneralSize<std::size_t>;

    virtual ImageGrid<T> chopImage(const RawImage<T>& image, const Size& count, const Size& patchSize,
                                   const Size& step) = 0;
    virtual RawImage<T> stitchPatches(const ImageGrid<T>& grid, const Size& step) = 0;
    virtual RawImage<T> windowFunction(const int& kind, const Size& size) = 0;
    virtual ImageGrid<T> normalizedWindows(const int& kind, const Size& count, const Size& windowSize,
                                           const Size& step) = 0;
    virtual ImageGrid<T> averagePatches(const ImageGrid<T>& grid) = 0;
};
