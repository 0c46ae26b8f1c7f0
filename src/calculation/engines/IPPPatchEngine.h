/*
 * Declares the CPU implementation of patch copying, patch addition and row or column selection
 * behind IPatchEngine. Region and add calls write into an image the caller passes in, while the
 * copy and select calls return a new one. Offsets and sizes are counted in pixels, width before
 * height.
 */
#pragma once
// CPU patch engine: stateless, calls no sibling engine, takes no lock.
// Rows move with one block copy each and additions run one vector loop per
// row, on the images' host buffers in place.

#include "calculation/engines/IPatchEngine.h"

template <typename T>
class IPPPatchEngine : public IPatchEngine<T> {
public:
    using Size = typename IPatchEngine<T>::Size;

    void copyRegionChannels(RawImage<T>& destination, const Size& dstOffset, const RawImage<T>& source,
                            const Size& srcOffset, const Size& size) override;
    void copyRegion(RawImage<T>& destination, const Size& dstOffset, const RawImage<T>& source, const Size& srcOffset,
                    const Size& size) override;
    // Here the source comes first, unlike in the two calls above, and the patch lands at the
    // destination's origin.
    void copyRegionUnchecked(const RawImage<T>& source, const std::uint64_t& x, const std::uint64_t& y,
                             RawImage<T>& destination, const Size& size) override;
    RawImage<T> copyAllChannels(const RawImage<T>& image) override;
    RawImage<T> copy(const RawImage<T>& image) override;
    // x and y say where the patch's anchor lands, so the patch's top left corner falls at position
    // minus anchor; in addPatch they are that corner itself.
    void addPatchAnchored(RawImage<T>& image, const int& x, const int& y, const RawImage<T>& patch,
                          const Size& anchor) override;
    void addPatch(RawImage<T>& image, const int& x, const int& y, const RawImage<T>& patch) override;

    void addPatchToImage(RawImage<T>& image, const BatchImage<std::uint64_t>& positions, const Size& offset,
                         const Size& step, const int& count, const BatchImage<T>& patches) override;
    void cutImagePatchesAndMultiply(const RawImage<T>& image, const BatchImage<std::uint64_t>& positions,
                                    const Size& grid, const Size& step, const int& count, const BatchImage<T>& factors,
                                    BatchImage<T>& patches) override;
    void cutImagePatchesAndPad(const RawImage<T>& image, const BatchImage<std::uint64_t>& positions,
                               const Size& windowSize, const Size& step, const int& count, const Size& padOffset,
                               BatchImage<T>& patches) override;
    void multiplyAddPatchesToImage(const BatchImage<T>& patches, const BatchImage<T>& factors,
                                   const BatchImage<std::uint64_t>& positions, const Size& grid, const Size& step,
                                   const int& count, RawImage<T>& image) override;

    // Indices in the three selections are 0-based, and one out of range throws rather than being
    // clamped.
    RawImage<T> selectRows(const RawImage<T>& image, const std::vector<int>& rows) override;
    RawImage<T> selectRowRange(const RawImage<T>& image, int first, int count) override;
    RawImage<T> selectColumns(const RawImage<T>& image, const std::vector<int>& columns) override;
    void insertRow(RawImage<T>& image, const RawImage<T>& rowImage, int row) override;
};

// Including files do not instantiate the class themselves; the bodies are in the .cpp, so another
// element type needs an instantiation there as well.
extern template class IPPPatchEngine<float>;
extern template class IPPPatchEngine<double>;
