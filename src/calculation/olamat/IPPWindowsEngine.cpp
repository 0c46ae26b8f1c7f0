/*
 * Builds the tapering windows that let overlapping image tiles blend without seams, and cuts
 * images into such tiles and adds them back. Cutting and adding share one layout: row by row, with
 * tile (c, r) starting at (c * step.width, r * step.height). The weights rely on this: the raw
 * window is summed over the grid, the sum is cut into tiles again, and the window is divided by
 * each of them, so overlapping weights add up to one. Pixel copying, adding and padding go through
 * the engines that the delegate hands out.
 */
#include "calculation/olamat/IPPWindowsEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include <vector>

#include "calculation/engines/IPatchEngine.h"
#include "calculation/engines/IResizeEngine.h"
#include "calculation/olamat/SmartImage.h"
#include "interface/Status.h"
#include "platform/Forking.h"

namespace {
// Bartlett-Hann samples over n points, p running from -0.5 to 0.5. Float
// keeps the cosine term in double, so both types sample the same curve.
template <typename T>
std::vector<T> bartlettHann(std::size_t n)
{
    // The curve is symmetric and falls to about zero at both ends: n = 5 gives p = -0.5, -0.25, 0,
    // 0.25, 0.5 and samples of about 0, 0.5, 1, 0.5, 0.
    std::vector<T> w(n);
    for (std::size_t i = 0; i < n; ++i) {
        // One sample has no position; it is the window's centre.
        if constexpr (std::is_same_v<T, float>) {
            float p = n == 1 ? 0.0f : static_cast<float>(i) / static_cast<float>(n - 1) - 0.5f;
            float linear = 0.62f - 0.48f * std::fabs(p);
            double cosine = 0.38 * std::cos(6.283185307179586 * static_cast<double>(p));
            w[i] = static_cast<float>(static_cast<double>(linear) + cosine);
        } else {
            double p = n == 1 ? 0.0 : static_cast<double>(i) / static_cast<double>(n - 1) - 0.5;
            w[i] = 0.62 - 0.48 * std::fabs(p) + 0.38 * std::cos(6.283185307179586 * p);
        }
    }
    return w;
}

// Rows on the team for a whole image (a maximum does not depend on the order
// it is taken in).
template <typename T>
void separableWindow(T* out, const std::vector<T>& wx, const std::vector<T>& wy)
{
    const std::size_t width = wx.size();
    const auto rows = static_cast<std::ptrdiff_t>(wy.size());
    const bool fork = worthForking(width * wy.size());
    // One slot per row lets the rows run in parallel without a lock; the slots are reduced to one
    // maximum after the loop.
    std::vector<T> rowMax(wy.size());
    forIndices(rows, fork, [&](std::ptrdiff_t y) {
        T m = -std::numeric_limits<T>::infinity();
        T* row = out + static_cast<std::size_t>(y) * width;
        for (std::size_t x = 0; x < width; ++x) {
            row[x] = wx[x] * wy[static_cast<std::size_t>(y)];
            m = std::max(m, row[x]);
        }
        rowMax[static_cast<std::size_t>(y)] = m;
    });
    // With an even number of points no sample falls on the centre, so the product peaks below 1 (n
    // = 4 reaches about 0.73 per axis); dividing by m brings the peak to 1. Neither axis may be
    // empty here, which windowFunction checks before calling.
    const T m = *std::max_element(rowMax.begin(), rowMax.end());
    const T eps = std::numeric_limits<T>::epsilon();
    forIndices(rows, fork, [&](std::ptrdiff_t y) {
        T* row = out + static_cast<std::size_t>(y) * width;
        // The floor keeps the border samples above zero. At the outer edge of a grid a single
        // window covers the pixel, and normalizedWindows would otherwise divide zero by zero
        // there; with eps it gets eps / eps = 1.
        for (std::size_t x = 0; x < width; ++x) row[x] = std::max(row[x] / m, eps);
    });
}

// d[k] = window[k] / d[k].
template <typename T>
void divideInto(const T* window, T* d, std::size_t n)
{
    forIndices(static_cast<std::ptrdiff_t>(n), worthForking(n), [&](std::ptrdiff_t k) { d[k] = window[k] / d[k]; });
}
}  // namespace

template <typename T>
ImageGrid<T> IPPWindowsEngine<T>::chopImage(const RawImage<T>& image, const Size& count, const Size& patchSize,
                                            const Size& step)
{
    if (image.isEmpty()) throw Status("Incorrect parameter", "chopImage: Source image cannot be empty", 0);
    if (count.isEmpty()) throw Status("Incorrect parameter", "chopImage: Patches count cannot be zero", 0);
    if (patchSize.isEmpty()) throw Status("Incorrect parameter", "chopImage: Patch size cannot be zero", 0);
    if (step.isEmpty()) throw Status("Incorrect parameter", "chopImage: Offset cannot be zero", 0);
    const Size overlap = patchSize - step;
    // This equals the start of the last patch plus one patch: 3 patches of width 6 at step 4 need
    // 3 * 4 + 2 = 14 pixels, the last one covering 8 to 13.
    const Size required{count.width * step.width + overlap.width, count.height * step.height + overlap.height};

    // Short on either axis: pad, so no patch reads outside the image.
    RawImage<T> source = image;
    if (image.width() < required.width || image.height() < required.height) {
        // An axis that is already long enough keeps its length, so only the short one grows.
        const Size padded{std::max(image.width(), required.width), std::max(image.height(), required.height)};
        source = delegate->resizeEngine()->padImage(image, padded, Size{0, 0});
    }

    IPatchEngine<T>* patch = delegate->patchEngine();
    std::vector<RawImage<T>> patches;
    patches.reserve(count.area());
    for (std::size_t r = 0; r < count.height; ++r)
        for (std::size_t c = 0; c < count.width; ++c) {
            RawImage<T> p(patchSize);
            // The unchecked copy depends on the padding above for its bounds.
            patch->copyRegionUnchecked(source, c * step.width, r * step.height, p, patchSize);
            patches.push_back(p);
        }
    return ImageGrid<T>(patches, count);
}

template <typename T>
RawImage<T> IPPWindowsEngine<T>::stitchPatches(const ImageGrid<T>& grid, const Size& step)
{
    const Size extent = grid.gridSize - Size{1, 1};
    if (grid.kernels.size() != grid.gridSize.area())
        throw Status("Size mismatch", "stitchPatches: grid does not hold one patch per cell", 0);
    const Size size0 = grid.kernels.front().size();
    // Zero filled because patches are accumulated into it. The first patch sets the size for the
    // whole grid, and the extent matches what chopImage requires for the same count and step.
    RawImage<T> result(Size{size0.width + extent.width * step.width, size0.height + extent.height * step.height}, T(0));
    IPatchEngine<T>* patch = delegate->patchEngine();
    std::size_t c = 0, r = 0;
    for (const auto& p : grid.kernels) {
        const int x = static_cast<int>(c * step.width);
        const int y = static_cast<int>(r * step.height);
        patch->addPatch(result, x, y, p);
        if (++c == grid.gridSize.width) {
            c = 0;
            ++r;
        }
    }
    return result;
}

template <typename T>
RawImage<T> IPPWindowsEngine<T>::windowFunction(const int& kind, const Size& size)
{
    // Kind 0 weighs every pixel equally, 1 is the tapered window scaled to a peak of 1, and 2 is
    // all zeros.
    switch (kind) {
    case 0: return RawImage<T>(size, T(1));
    case 2: return RawImage<T>(size, T(0));
    case 1: {
        RawImage<T> window(size);
        if (!size.isEmpty()) separableWindow(window.data(), bartlettHann<T>(size.width), bartlettHann<T>(size.height));
        return window;
    }
    default: throw Status("Unknown windowFunction", "", 0);
    }
}

template <typename T>
ImageGrid<T> IPPWindowsEngine<T>::normalizedWindows(const int& kind, const Size& count, const Size& windowSize,
                                                    const Size& step)
{
    const RawImage<T> window = this->windowFunction(kind, windowSize);
    // Beyond twice the step a window meets more than its neighbours, and the
    // 3 x 3 representatives would no longer sum to one over the full grid.
    const bool onlyNeighbours = windowSize.width <= 2 * step.width && windowSize.height <= 2 * step.height;
    // With neighbours alone overlapping, a cell's weights depend just on whether it is first,
    // inner or last on each axis. A 10 x 8 grid of 64-pixel windows at step 32 therefore reduces
    // to 3 x 3, while step 30 keeps all 80 cells. The returned grid can thus be smaller than
    // count.
    const Size reduced = count.width >= 3 && count.height >= 3 && onlyNeighbours ? Size{3, 3} : count;

    const ImageGrid<T> layout(window, reduced);
    const RawImage<T> sum = this->stitchPatches(layout, step);
    // The sum has exactly the extent chopImage needs, so nothing is padded and each patch holds
    // the total window weight at its own pixels.
    ImageGrid<T> weights = this->chopImage(sum, reduced, windowSize, step);
    const T* w = window.data();
    // Each patch enters as the divisor and leaves as the weight, overwritten in place.
    for (auto& p : weights.kernels) divideInto(w, p.data(), windowSize.area());
    return weights;
}

template <typename T>
ImageGrid<T> IPPWindowsEngine<T>::averagePatches(const ImageGrid<T>& grid)
{
    const std::size_t n = grid.gridSize.area();
    if (n == 0 || grid.kernels.size() < n)
        throw Status("Size mismatch", "averagePatches: grid does not hold one patch per cell", 0);
    // Accumulate into a copy: the caller's first patch stays as it was.
    SmartImage<T> accumulator(delegate->patchEngine()->copy(grid.kernels.front()));
    // Starts at 1 because the accumulator already holds patch 0; kernels beyond the cell count are
    // ignored.
    for (std::size_t k = 1; k < n; ++k) accumulator += SmartImage<T>(grid.kernels[k]);
    accumulator.scale(static_cast<T>(1.0 / static_cast<double>(n)));
    return ImageGrid<T>(accumulator.image(), grid.gridSize);
}

// The member templates are defined in this source file, so other sources can link against just the
// types instantiated here.
template class IPPWindowsEngine<float>;
template class IPPWindowsEngine<double>;
