/*
 * Stands in for the GPU engine in a test: the work runs with real results, and afterwards the test
 * can read how it was split into batches. Each of the four overrides notes the table's start and
 * the batch size, then passes its arguments on unchanged to CudaPatchEngine.
 */
#pragma once
// The GPU patch engine, recording which windows each batch call handles.

#include <cstdint>
#include <vector>

#include "cuda/CudaPatchEngine.h"

// A batch whose table starts at 8 and that handles 4 windows gives {8, 4}.
struct BatchCall {
    std::uint64_t firstWindow;
    int count;
};

template <typename T>
class RecordingPatchEngine : public CudaPatchEngine<T> {
public:
    using Size = GeneralSize<std::size_t>;
    // Both cutting calls write here, in call order. Nothing in this class empties either list, so
    // a test that reuses an engine clears them itself.
    std::vector<BatchCall> cuts;
    std::vector<BatchCall> adds;

    void addPatchToImage(RawImage<T>& image, const BatchImage<std::uint64_t>& table, const Size& offset,
                         const Size& step, const int& n, const BatchImage<T>& patches) override
    {
        // Noted before the base call, so the entry is there even when that call throws.
        adds.push_back({table.start, n});
        CudaPatchEngine<T>::addPatchToImage(image, table, offset, step, n, patches);
    }
    void cutImagePatchesAndMultiply(const RawImage<T>& image, const BatchImage<std::uint64_t>& table, const Size& grid,
                                    const Size& step, const int& n, const BatchImage<T>& weights,
                                    BatchImage<T>& out) override
    {
        cuts.push_back({table.start, n});
        CudaPatchEngine<T>::cutImagePatchesAndMultiply(image, table, grid, step, n, weights, out);
    }
    void cutImagePatchesAndPad(const RawImage<T>& image, const BatchImage<std::uint64_t>& table, const Size& window,
                               const Size& step, const int& n, const Size& padOffset, BatchImage<T>& out) override
    {
        cuts.push_back({table.start, n});
        CudaPatchEngine<T>::cutImagePatchesAndPad(image, table, window, step, n, padOffset, out);
    }
    void multiplyAddPatchesToImage(const BatchImage<T>& patches, const BatchImage<T>& weights,
                                   const BatchImage<std::uint64_t>& table, const Size& grid, const Size& step,
                                   const int& n, RawImage<T>& image) override
    {
        adds.push_back({table.start, n});
        CudaPatchEngine<T>::multiplyAddPatchesToImage(patches, weights, table, grid, step, n, image);
    }
};
