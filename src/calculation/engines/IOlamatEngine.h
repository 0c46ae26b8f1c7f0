#pragma once
// Tiled overlap-add convolution with one PSF per window, and its transpose.
// PSF spectra are cached in the image cache under (cacheKey, tile index):
// one key must stand for one PSF grid at one FFT size.

#include <cstddef>
#include <cstdint>

#include "interface/GeneralSize.h"
#include "interface/ImageGrid.h"
#include "interface/RawImage.h"

template <typename T>
class IWindows;

template <typename T>
class IOlamatEngine {
public:
    using Size = GeneralSize<std::size_t>;

    virtual RawImage<T> convolve(const RawImage<T>& image, const Size& outputSize, const Size& anchor,
                                 const Size& psfSize, const ImageGrid<T>& psfs, const IWindows<T>& windows,
                                 const RawImage<T>& windowWeights, bool useWindowWeights, std::uint64_t cacheKey) = 0;
    virtual RawImage<T> convolveTransposed(const RawImage<T>& image, const Size& outputSize, const Size& psfSize,
                                           const ImageGrid<T>& psfs, const IWindows<T>& windows,
                                           const RawImage<T>& windowWeights, bool useWindowWeights, int shape,
                                           const Size& offset, std::uint64_t cacheKey) = 0;
    // Device buffer management of the GPU engine; no effect on the CPU. The
    // uploads write the grid's index: the place of its device copy.
    virtual void prepare(ImageGrid<T>& psfs, const IWindows<T>& windows, const Size& size, const Size& offset) = 0;
    virtual void uploadPsfArray(ImageGrid<T>& psfs, bool fromHost) = 0;
    virtual void releaseBuffers() = 0;
};
