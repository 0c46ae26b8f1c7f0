/*
 * Declares the CPU implementation of the resize interface: padding, cropping and resampling of
 * single images, image lists and patch grids. Sources come in by const reference and results go
 * back by value, so a call has no output argument to prepare.
 */
#pragma once
// CPU resize engine: stateless, calls no sibling engine (its list and grid
// forms call its own slots), takes no lock; any number of threads may call it.

#include "calculation/engines/IResizeEngine.h"

template <typename T>
class IPPResizeEngine : public IResizeEngine<T> {
public:
    using Size = typename IResizeEngine<T>::Size;

    RawImage<T> padImage(const RawImage<T>& image, const Size& size, const Size& offset) const override;
    RawImage<T> padImageReplicate(const RawImage<T>& image, const std::uint64_t& padHeight,
                                  const std::uint64_t& padWidth, const int& shape) const override;
    std::deque<ImageGrid<T>> resizePatchGrids(const std::deque<ImageGrid<T>>& grids, const Size& size,
                                              int mode) const override;
    ImageGrid<T> resizePatches(const ImageGrid<T>& grid, const Size& size, int mode) const override;
    std::deque<RawImage<T>> resizeImages(const std::deque<RawImage<T>>& images, const Size& size,
                                         int mode) const override;
    RawImage<T> resize(const RawImage<T>& image, const Size& size, int mode) const override;
    RawImage<T> cutImageChannels(const RawImage<T>& image, const Size& size, const Size& offset) const override;
    // The count comes before the first index, and both have the same type, so swapped arguments
    // still compile.
    RawImage<T> cutVector(const RawImage<T>& vector, const std::uint64_t& count,
                          const std::uint64_t& first) const override;
    RawImage<T> cutImage(const RawImage<T>& image, const Size& size, const Size& offset) const override;
};

// Suppresses implicit instantiation in including files; the members for float and double must come
// from one explicit instantiation elsewhere.
extern template class IPPResizeEngine<float>;
extern template class IPPResizeEngine<double>;
