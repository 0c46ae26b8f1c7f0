#pragma once
// The GPU patch engine. No slot runs on the device yet: each one forwards to
// the CPU twin, which reaches pixels through the host accessors.

#include "calculation/engines/IPPPatchEngine.h"
#include "calculation/engines/IPatchEngine.h"

template <typename T>
class CudaPatchEngine : public IPatchEngine<T> {
public:
    using typename IPatchEngine<T>::Size;

    CudaPatchEngine();
    ~CudaPatchEngine();
    CudaPatchEngine(const CudaPatchEngine&) = delete;
    CudaPatchEngine& operator=(const CudaPatchEngine&) = delete;

    void copyRegionChannels(RawImage<T>& destination, const Size& dstOffset, const RawImage<T>& source,
                            const Size& srcOffset, const Size& size) override
    {
        twin.copyRegionChannels(destination, dstOffset, source, srcOffset, size);
    }
    void copyRegion(RawImage<T>& destination, const Size& dstOffset, const RawImage<T>& source, const Size& srcOffset,
                    const Size& size) override
    {
        twin.copyRegion(destination, dstOffset, source, srcOffset, size);
    }
    void copyRegionUnchecked(const RawImage<T>& source, const std::uint64_t& x, const std::uint64_t& y,
                             RawImage<T>& destination, const Size& size) override
    {
        twin.copyRegionUnchecked(source, x, y, destination, size);
    }
    RawImage<T> copyAllChannels(const RawImage<T>& image) override { return twin.copyAllChannels(image); }
    RawImage<T> copy(const RawImage<T>& image) override { return twin.copy(image); }
    void addPatchAnchored(RawImage<T>& image, const int& x, const int& y, const RawImage<T>& patch,
                          const Size& anchor) override
    {
        twin.addPatchAnchored(image, x, y, patch, anchor);
    }
    void addPatch(RawImage<T>& image, const int& x, const int& y, const RawImage<T>& patch) override
    {
        twin.addPatch(image, x, y, patch);
    }
    void addPatchToImage(RawImage<T>& image, const BatchImage<std::uint64_t>& positions, const Size& imageSize,
                         const Size& patchSize, const int& count, const BatchImage<T>& patches) override
    {
        twin.addPatchToImage(image, positions, imageSize, patchSize, count, patches);
    }
    void cutImagePatchesAndMultiply(const RawImage<T>& image, const BatchImage<std::uint64_t>& positions,
                                    const Size& imageSize, const Size& patchSize, const int& count,
                                    const BatchImage<T>& factors, BatchImage<T>& patches) override
    {
        twin.cutImagePatchesAndMultiply(image, positions, imageSize, patchSize, count, factors, patches);
    }
    void cutImagePatchesAndPad(const RawImage<T>& image, const BatchImage<std::uint64_t>& positions,
                               const Size& imageSize, const Size& patchSize, const int& count, const Size& offset,
                               BatchImage<T>& patches) override
    {
        twin.cutImagePatchesAndPad(image, positions, imageSize, patchSize, count, offset, patches);
    }
    void multiplyAddPatchesToImage(const BatchImage<T>& patches, const BatchImage<T>& factors,
                                   const BatchImage<std::uint64_t>& positions, const Size& imageSize,
                                   const Size& patchSize, const int& count, RawImage<T>& image) override
    {
        twin.multiplyAddPatchesToImage(patches, factors, positions, imageSize, patchSize, count, image);
    }
    RawImage<T> selectRows(const RawImage<T>& image, const std::vector<int>& rows) override
    {
        return twin.selectRows(image, rows);
    }
    RawImage<T> selectRowRange(const RawImage<T>& image, int first, int count) override
    {
        return twin.selectRowRange(image, first, count);
    }
    RawImage<T> selectColumns(const RawImage<T>& image, const std::vector<int>& columns) override
    {
        return twin.selectColumns(image, columns);
    }
    void insertRow(RawImage<T>& image, const RawImage<T>& rowImage, int row) override
    {
        twin.insertRow(image, rowImage, row);
    }

private:
    IPPPatchEngine<T> twin;
};

extern template class CudaPatchEngine<float>;
extern template class CudaPatchEngine<double>;
