#pragma once
// The batch slots of the patch and math engines done on the host over the
// fake device's blocks, as the device kernels do them: the CPU engines with
// the slots they refuse filled in, for testing the overlap-add engine on the
// emulated device. Each call is recorded.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "calculation/engines/IPPMathEngine.h"
#include "calculation/engines/IPPPatchEngine.h"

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
        T* img = image.deviceData();
        const std::int64_t imgW = image.width(), imgH = image.height();
        for (int z = 0; z < n; ++z) {
            const auto [column, row] = cell(table, z);
            const std::int64_t x0 = std::int64_t(column * step.width) - std::int64_t(offset.width);
            const std::int64_t y0 = std::int64_t(row * step.height) - std::int64_t(offset.height);
            const T* patch = patchAt(patches, z);
            for (std::int64_t y = 0; y < std::int64_t(patches.height); ++y)
                for (std::int64_t x = 0; x < std::int64_t(patches.width); ++x) {
                    const std::int64_t ix = x0 + x, iy = y0 + y;
                    if (ix < 0 || iy < 0 || ix >= imgW || iy >= imgH) continue;
                    img[iy * imgW + ix] += patch[y * patches.width + x];
                }
        }
    }

    void cutImagePatchesAndMultiply(const RawImage<T>& image, const BatchImage<std::uint64_t>& table, const Size& grid,
                                    const Size& step, const int& n, const BatchImage<T>& weights,
                                    BatchImage<T>& out) override
    {
        cuts.push_back({table.start, n});
        for (int z = 0; z < n; ++z) {
            const auto [column, row] = cell(table, z);
            const T* w = weights.data.get() + weightIndex(column, row, grid) * weights.width * weights.height;
            cut(image, column * step.width, row * step.height, out.width, out.height, out.width, patchAt(out, z), w);
        }
    }

    void cutImagePatchesAndPad(const RawImage<T>& image, const BatchImage<std::uint64_t>& table, const Size& window,
                               const Size& step, const int& n, const Size& padOffset, BatchImage<T>& out) override
    {
        cuts.push_back({table.start, n});
        for (int z = 0; z < n; ++z) {
            const auto [column, row] = cell(table, z);
            cut(image, column * step.width, row * step.height, window.width, window.height, out.width,
                patchAt(out, z) + padOffset.height * out.width + padOffset.width, nullptr);
        }
    }

    void multiplyAddPatchesToImage(const BatchImage<T>& patches, const BatchImage<T>& weights,
                                   const BatchImage<std::uint64_t>& table, const Size& grid, const Size& step,
                                   const int& n, RawImage<T>& image) override
    {
        adds.push_back({table.start, n});
        T* img = image.deviceData();
        const std::size_t imgW = image.width(), imgH = image.height();
        for (int z = 0; z < n; ++z) {
            const auto [column, row] = cell(table, z);
            const std::size_t x0 = column * step.width, y0 = row * step.height;
            const T* w = weights.data.get() + weightIndex(column, row, grid) * weights.width * weights.height;
            const T* patch = patchAt(patches, z);
            for (std::size_t y = 0; y < weights.height && y0 + y < imgH; ++y)
                for (std::size_t x = 0; x < weights.width && x0 + x < imgW; ++x)
                    img[(y0 + y) * imgW + x0 + x] += patch[y * patches.width + x] * w[y * weights.width + x];
        }
    }

private:
    static std::pair<std::size_t, std::size_t> cell(const BatchImage<std::uint64_t>& table, int z)
    {
        const std::uint64_t* entry = table.data.get() + 2 * (table.start + z);
        return {entry[0], entry[1]};
    }
    static T* patchAt(const BatchImage<T>& batch, int z)
    {
        return batch.data.get() + (batch.start + z) * batch.width * batch.height;
    }
    // The window's part of the image (times the weights when given) into
    // target rows of `stride`, zeros where it leaves the image.
    static void cut(const RawImage<T>& image, std::size_t x0, std::size_t y0, std::size_t width, std::size_t height,
                    std::size_t stride, T* target, const T* weights)
    {
        const T* img = image.deviceData();
        for (std::size_t y = 0; y < height; ++y)
            for (std::size_t x = 0; x < width; ++x) {
                const bool inside = x0 + x < image.width() && y0 + y < image.height();
                const T v = inside ? img[(y0 + y) * image.width() + x0 + x] : T(0);
                target[y * stride + x] = weights && inside ? v * weights[y * width + x] : v;
            }
    }
};

// multiplyInplaceBatch and multiplyConjugatedBatch write their second batch.
template <typename T>
class HostBatchMathEngine : public IPPMathEngine<T> {
public:
    using ComplexBatch = BatchImage<Complex<T>>;

    void multiplyInplaceBatch(ComplexBatch& factors, const ComplexBatch& target) override
    {
        multiply(factors, target, false);
    }
    void multiplyConjugatedBatch(ComplexBatch& factors, const ComplexBatch& target) override
    {
        multiply(factors, target, true);
    }

private:
    static void multiply(const ComplexBatch& factors, const ComplexBatch& target, bool conjugate)
    {
        const std::size_t skipped = target.start * target.width * target.height;
        const Complex<T>* b = factors.data.get() + factors.start * factors.width * factors.height;
        Complex<T>* a = target.data.get() + skipped;
        for (std::size_t i = 0; i + skipped < target.elementCount; ++i) {
            const T bi = conjugate ? -b[i].im : b[i].im;
            a[i] = {a[i].re * b[i].re - a[i].im * bi, a[i].re * bi + a[i].im * b[i].re};
        }
    }
};
