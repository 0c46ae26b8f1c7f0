#pragma once
// The GPU resize engine. No slot runs on the device yet: each one forwards to
// the CPU twin, which reaches pixels through the host accessors.

#include "calculation/engines/IPPResizeEngine.h"
#include "calculation/engines/IResizeEngine.h"

template <typename T>
class CudaResizeEngine : public IResizeEngine<T> {
public:
    using typename IResizeEngine<T>::Size;

    CudaResizeEngine();
    ~CudaResizeEngine();
    CudaResizeEngine(const CudaResizeEngine&) = delete;
    CudaResizeEngine& operator=(const CudaResizeEngine&) = delete;

    RawImage<T> padImage(const RawImage<T>& image, const Size& size, const Size& offset) const override
    {
        return twin.padImage(image, size, offset);
    }
    RawImage<T> padImageReplicate(const RawImage<T>& image, const std::uint64_t& padHeight,
                                  const std::uint64_t& padWidth, const int& shape) const override
    {
        return twin.padImageReplicate(image, padHeight, padWidth, shape);
    }
    std::deque<ImageGrid<T>> resizePatchGrids(const std::deque<ImageGrid<T>>& grids, const Size& size,
                                              int mode) const override
    {
        return twin.resizePatchGrids(grids, size, mode);
    }
    ImageGrid<T> resizePatches(const ImageGrid<T>& grid, const Size& size, int mode) const override
    {
        return twin.resizePatches(grid, size, mode);
    }
    std::deque<RawImage<T>> resizeImages(const std::deque<RawImage<T>>& images, const Size& size,
                                         int mode) const override
    {
        return twin.resizeImages(images, size, mode);
    }
    RawImage<T> resize(const RawImage<T>& image, const Size& size, int mode) const override
    {
        return twin.resize(image, size, mode);
    }
    RawImage<T> cutImageChannels(const RawImage<T>& image, const Size& size, const Size& offset) const override
    {
        return twin.cutImageChannels(image, size, offset);
    }
    RawImage<T> cutVector(const RawImage<T>& vector, const std::uint64_t& count,
                          const std::uint64_t& first) const override
    {
        return twin.cutVector(vector, count, first);
    }
    RawImage<T> cutImage(const RawImage<T>& image, const Size& size, const Size& offset) const override
    {
        return twin.cutImage(image, size, offset);
    }

private:
    IPPResizeEngine<T> twin;
};

extern template class CudaResizeEngine<float>;
extern template class CudaResizeEngine<double>;
