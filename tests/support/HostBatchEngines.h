#pragma once
// The batch slots of the patch and math engines as the GPU engines pass them
// to the device kernels (window grid and step, the padding offset moving the
// destination, the second spectrum batch written): the CPU engines with the
// slots they refuse filled in, for testing the overlap-add engine on the
// emulated device. Each patch call is recorded.

#include <cstdint>
#include <vector>

#include "calculation/engines/IPPMathEngine.h"
#include "calculation/engines/IPPPatchEngine.h"
#include "cuda/GpuBatch.h"
#include "cuda/KernelLaunchers.h"

struct BatchCall {
    std::uint64_t firstWindow;
    int count;
};

template <typename T>
class HostBatchPatchEngine : public IPPPatchEngine<T> {
public:
    using Size = GeneralSize<std::size_t>;
    std::vector<BatchCall> cuts;
    std::vector<BatchCall> adds;

    // The weight image of window (column, row): one per window on grids
    // under 3 along an axis, else one of nine by first, inner, last place.
    static std::size_t weightIndex(std::size_t column, std::size_t row, const Size& grid)
    {
        if (grid.width < 3 || grid.height < 3) return row * grid.width + column;
        const auto place = [](std::size_t i, std::size_t n) { return i == 0 ? 0 : (i == n - 1 ? 2 : 1); };
        return 3 * place(row, grid.height) + place(column, grid.width);
    }

    void addPatchToImage(RawImage<T>& image, const BatchImage<std::uint64_t>& table, const Size& offset,
                         const Size& step, const int& n, const BatchImage<T>& patches) override
    {
        adds.push_back({table.start, n});
        launcher.launchAddPatchesToImageKernel<T>(batchStart(patches), patches.width, patches.height, offset.width,
                                                  offset.height, batchStart(table), step.width, step.height,
                                                  std::uint32_t(n), image.width(), image.height(), image.deviceData());
    }

    void cutImagePatchesAndMultiply(const RawImage<T>& image, const BatchImage<std::uint64_t>& table, const Size& grid,
                                    const Size& step, const int& n, const BatchImage<T>& weights,
                                    BatchImage<T>& out) override
    {
        cuts.push_back({table.start, n});
        launcher.launchCutImagePatchesAndMultiplyKernel<T>(
            image.deviceData(), image.width(), image.height(), out.width, out.height, batchStart(table), grid.width,
            grid.height, step.width, step.height, std::uint32_t(n), batchStart(weights), batchStart(out));
    }

    void cutImagePatchesAndPad(const RawImage<T>& image, const BatchImage<std::uint64_t>& table, const Size& window,
                               const Size& step, const int& n, const Size& padOffset, BatchImage<T>& out) override
    {
        cuts.push_back({table.start, n});
        launcher.launchCutImagePatchesAndPadKernel<T>(image.deviceData(), image.width(), image.height(),
                                                      batchStart(table), step.width, step.height, std::uint32_t(n),
                                                      window.width, window.height, out.width, out.height,
                                                      batchStart(out) + padOffset.height * out.width + padOffset.width);
    }

    void multiplyAddPatchesToImage(const BatchImage<T>& patches, const BatchImage<T>& weights,
                                   const BatchImage<std::uint64_t>& table, const Size& grid, const Size& step,
                                   const int& n, RawImage<T>& image) override
    {
        adds.push_back({table.start, n});
        launcher.launchMultiplyAddPatchesToImageKernel<T>(
            batchStart(patches), patches.width, patches.height, batchStart(weights), weights.width, weights.height,
            batchStart(table), grid.width, grid.height, step.width, step.height, std::uint32_t(n), image.width(),
            image.height(), image.deviceData());
    }

private:
    PatchEngineLauncher launcher;
};

// multiplyInplaceBatch and multiplyConjugatedBatch write their second batch.
template <typename T>
class HostBatchMathEngine : public IPPMathEngine<T> {
public:
    using ComplexBatch = BatchImage<Complex<T>>;

    void multiplyInplaceBatch(ComplexBatch& factors, const ComplexBatch& target) override
    {
        launcher.launchMultiplyKernel<T>(batchStart(factors), valuesFromStart(target), batchStart(target));
    }
    void multiplyConjugatedBatch(ComplexBatch& factors, const ComplexBatch& target) override
    {
        launcher.launchMultiplyConjugatedKernel<T>(batchStart(factors), valuesFromStart(target), batchStart(target));
    }

private:
    static std::uint64_t valuesFromStart(const ComplexBatch& batch)
    {
        return batch.elementCount - batch.start * batch.width * batch.height;
    }
    MathEngineLauncher launcher;
};
