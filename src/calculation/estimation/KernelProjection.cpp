/*
 * Re-estimates a grid of kernels by treating their elements as scattered samples and regressing
 * them. projectKernels drives the rest: it gathers the samples, drops the NaN rows, builds the
 * queries, measures the search box, runs kernelRegression and cuts the returned column back into
 * kernels. The steps share one slot layout, so a row number alone tells which cell and element a
 * value belongs to; packing, gathering and unpacking have to change together. Gathering has to
 * come before the input grid is cleared, and stripping before the box is measured.
 */
#include "calculation/estimation/KernelProjection.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <vector>

#include "calculation/engines/IParallelEngine.h"
#include "calculation/estimation/KernelRegression.h"
#include "interface/Status.h"

namespace {

using Size = GeneralSize<std::size_t>;

// Both gathering passes end here when the grids disagree, before a task has indexed one of them.
[[noreturn]] void geometryMismatch()
{
    throw Status("Incorrect parameters", "geometry size is not equal to kernelArray size");
}

// Runs body(cell) for every cell of the grid as one task each; the tasks
// return nothing to a consumer.
template <typename T, typename Body>
void forEachCell(ICalculationStepsDelegate<T>* delegate, const Size& grid, Body body)
{
    // The callers read the buffers that body fills as soon as this returns, and body is captured
    // by reference, so the run has to be finished by then. The empty image only satisfies the
    // task's return type.
    delegate->parallelEngine()->runTilesParallel(
        [&body](const Size& cell, typename IParallelEngine<T>::TileCutter) {
            body(cell);
            return RawImage<T>();
        },
        [](const RawImage<T>&, const Size&) {}, grid, Size{0, 0}, Size{0, 0});
}

// The grid holds `cells` images of `area` values each.
template <typename T>
bool fits(const ImageGrid<T>& grid, std::size_t cells, std::size_t area)
{
    // Once counts and areas agree, the tasks index cells and elements without checks of their own.
    // Only the element count of an image is compared, not its width and height.
    if (grid.kernels.size() != cells) return false;
    for (const RawImage<T>& image : grid.kernels)
        if (image.elementCount() != area) return false;
    return true;
}

// Decides whether a cell contributes samples or NaN rows. The sum is kept in double, so small
// float values lose less to rounding.
template <typename T>
bool isUsable(const RawImage<T>& kernel)
{
    const T* k = kernel.data();
    double sum = 0;
    for (std::size_t e = 0; e < kernel.elementCount(); ++e) sum += k[e];
    return sum > 0;  // false for NaN too
}

// The three coordinates of a cell's samples into rows slot * a ... of an
// N x 3 matrix, element (i, j) at position i * kh + j.
template <typename T>
void packCoordinates(const KernelSampleGrids<T>& coordinates, std::size_t g, std::size_t slot, const Size& kernel,
                     T* rows)
{
    // g is the cell's row-major index into the grids, slot its column-major place among the output
    // rows; the two differ as soon as the grid has more than one row and column.
    const T* sources[3] = {coordinates.radialOffset.kernels[g].data(), coordinates.tangentialOffset.kernels[g].data(),
                           coordinates.radius.kernels[g].data()};
    const std::size_t a = kernel.area();
    for (std::size_t i = 0; i < kernel.width; ++i)
        for (std::size_t j = 0; j < kernel.height; ++j) {
            // For a 3 x 3 kernel in slot 2, element i = 2, j = 0 goes to row 2 * 9 + 6 = 24, so to
            // value 72 onwards, and is read from source position 2.
            T* row = rows + (slot * a + i * kernel.height + j) * 3;
            for (std::size_t m = 0; m < 3; ++m) row[m] = sources[m][j * kernel.width + i];
        }
}

// The samples whose rows hold no NaN, in their order.
template <typename T>
KernelSamples<T> stripUnusable(const KernelSamples<T>& all)
{
    const std::size_t n = all.values.height();
    const T* p = all.points.data();
    const T* v = all.values.data();
    std::vector<std::size_t> keep;
    keep.reserve(n);
    // One NaN drops the whole row, value and coordinates together, so points and values stay
    // paired by row number.
    for (std::size_t r = 0; r < n; ++r)
        if (!std::isnan(v[r]) && !std::isnan(p[3 * r]) && !std::isnan(p[3 * r + 1]) && !std::isnan(p[3 * r + 2]))
            keep.push_back(r);
    KernelSamples<T> out;
    // Sized by the rows kept, which can be none; projectKernels tests for that before it measures
    // the box.
    out.points = RawImage<T>(Size{3, keep.size()});
    out.values = RawImage<T>(Size{1, keep.size()});
    T* po = out.points.data();
    T* vo = out.values.data();
    for (std::size_t r = 0; r < keep.size(); ++r) {
        std::copy_n(p + 3 * keep[r], 3, po + 3 * r);
        vo[r] = v[keep[r]];
    }
    return out;
}

}  // namespace

// Expects samples without NaN: one NaN offset would make its deviation NaN, and NaN radii have no
// valid order for the sort. The result is in pixels, not in Gaussian widths; kernelRegression does
// the scaling.
template <typename T>
RawImage<T> projectionBoxHalfWidths(const RawImage<T>& points, const RawImage<T>& queries)
{
    const std::size_t n = points.height();
    // Without samples there is no spread to measure.
    if (n == 0 || points.width() != 3) throw Status("projectKernels", "neighborhood size is less then 3");
    const T* p = points.data();
    RawImage<T> h(Size{3, 1});
    T* ph = h.data();
    // Dividing by n rather than n - 1 keeps a single sample valid, with deviation 0. Offsets -1, 0
    // and 1 have mean 0 and give sqrt(2 / 3), about 0.82.
    for (std::size_t m = 0; m < 2; ++m) {
        double mean = 0;
        for (std::size_t r = 0; r < n; ++r) mean += p[3 * r + m];
        mean /= double(n);
        double squares = 0;
        for (std::size_t r = 0; r < n; ++r) squares += (p[3 * r + m] - mean) * (p[3 * r + m] - mean);
        ph[m] = T(std::sqrt(squares / double(n)));
    }

    T largest = 0;
    const T* q = queries.data();
    for (std::size_t r = 0; r < queries.height(); ++r) largest = std::max(largest, q[3 * r + 2]);
    std::vector<T> radii(n);
    for (std::size_t r = 0; r < n; ++r) radii[r] = p[3 * r + 2];
    // All elements of a window carry the same radius, so duplicates have to go after sorting; what
    // remains is one entry per distinct radius, and neighbouring entries differ by the true gaps.
    std::sort(radii.begin(), radii.end());
    radii.erase(std::unique(radii.begin(), radii.end()), radii.end());
    T gap = 0;
    for (std::size_t r = 1; r < radii.size(); ++r) gap = std::max(gap, radii[r] - radii[r - 1]);
    // These two limits cover queries inside the smallest and beyond the largest sampled radius.
    // Radii 10, 40 and 60 with a largest query of 100 give gap 30, which exceeds 10 but is raised
    // to 100 - 60 = 40, so the query at 100 still reaches the samples at 60.
    if (gap < radii.front()) gap = radii.front();
    if (gap < largest - radii.back()) gap = largest - radii.back();
    ph[2] = gap;
    return h;
}

// Lays every cell out at a fixed slot, so the tasks need no shared write position and the row
// order does not depend on their timing. Unusable cells keep their slot as NaN rows and raise the
// flag that tells projectKernels to strip them.
template <typename T>
KernelSamples<T> gatherKernelSamples(ICalculationStepsDelegate<T>* delegate, const ImageGrid<T>& kernels,
                                     const KernelSampleGrids<T>& coordinates)
{
    const Size grid = kernels.gridSize;
    const Size kernel = kernels.kernels.empty() ? Size{} : kernels.kernels.front().size();
    const std::size_t a = kernel.area();
    const std::size_t n = grid.area();
    if (!fits(kernels, n, a) || !fits(coordinates.radialOffset, n, a) || !fits(coordinates.tangentialOffset, n, a) ||
        !fits(coordinates.radius, n, a))
        geometryMismatch();
    KernelSamples<T> samples;
    samples.points = RawImage<T>(Size{3, n * a});
    samples.values = RawImage<T>(Size{1, n * a});
    T* points = samples.points.data();
    T* values = samples.values.data();
    // Guards samples.anyUnusable, the one value every task may write.
    std::mutex flagLock;
    forEachCell(delegate, grid, [&](const Size& cell) {
        // In a grid 3 wide and 2 high, cell (1, 1) is image 1 + 3 * 1 = 4 but slot 2 * 1 + 1 = 3.
        // Both formulas give each cell its own number, so no two tasks touch the same rows.
        const std::size_t g = cell.width + grid.width * cell.height;
        const std::size_t slot = grid.height * cell.width + cell.height;
        const RawImage<T>& k = kernels.kernels[g];
        if (!isUsable(k)) {
            const T nan = std::numeric_limits<T>::quiet_NaN();
            // The coordinates become NaN along with the values, so no row of this cell can pass
            // for a sample.
            std::fill_n(points + slot * a * 3, a * 3, nan);
            std::fill_n(values + slot * a, a, nan);
            std::lock_guard lock(flagLock);
            samples.anyUnusable = true;
            return;
        }
        packCoordinates(coordinates, g, slot, kernel, points);
        const T* pk = k.data();
        // Has to walk the elements exactly as packCoordinates does, or values would be paired with
        // the coordinates of other elements.
        for (std::size_t i = 0; i < kernel.width; ++i)
            for (std::size_t j = 0; j < kernel.height; ++j)
                values[slot * a + i * kernel.height + j] = pk[j * kernel.width + i];
    });
    return samples;
}

// Uses the slot order of gatherKernelSamples but never looks at the kernels, so cells without
// samples get queries too. The regressed column follows these rows, which is what lets
// unpackProjectedKernels find each cell again.
template <typename T>
RawImage<T> gatherWindowCoordinates(ICalculationStepsDelegate<T>* delegate, const KernelSampleGrids<T>& coordinates,
                                    const GeneralSize<std::size_t>& gridSize)
{
    const Size kernel =
        coordinates.radialOffset.kernels.empty() ? Size{} : coordinates.radialOffset.kernels.front().size();
    const std::size_t n = gridSize.area(), a = kernel.area();
    if (!fits(coordinates.radialOffset, n, a) || !fits(coordinates.tangentialOffset, n, a) ||
        !fits(coordinates.radius, n, a))
        geometryMismatch();
    RawImage<T> queries(Size{3, n * a});
    T* rows = queries.data();
    forEachCell(delegate, gridSize, [&](const Size& cell) {
        packCoordinates(coordinates, cell.width + gridSize.width * cell.height,
                        gridSize.height * cell.width + cell.height, kernel, rows);
    });
    return queries;
}

// Reads the column as one row of kernel values per slot, then undoes both reorderings: element
// order within a kernel, and slot order back to row-major cells.
template <typename T>
ImageGrid<T> unpackProjectedKernels(ICalculationStepsDelegate<T>* delegate, const RawImage<T>& values,
                                    const GeneralSize<std::size_t>& gridSize,
                                    const GeneralSize<std::size_t>& kernelSize)
{
    const std::size_t a = kernelSize.area();
    // A view whose counts disagree keeps the column's own shape: refuse it
    // rather than cut kernels of the wrong size out of it.
    const RawImage<T> matrix(values, Size{a, gridSize.area()});
    if (matrix.size() != Size{a, gridSize.area()} || values.elementsPerPixel() > 1)
        throw Status("projectKernels", "regressed values do not fit the kernel grid");
    const T* rows = matrix.data();

    std::vector<RawImage<T>> kernels(gridSize.area());
    delegate->parallelEngine()->runTilesParallel(
        [&](const Size& cell, typename IParallelEngine<T>::TileCutter) {
            const T* row = rows + (gridSize.height * cell.width + cell.height) * a;
            RawImage<T> kernel(kernelSize);
            T* pk = kernel.data();
            double sum = 0;
            for (std::size_t i = 0; i < kernelSize.width; ++i)
                for (std::size_t j = 0; j < kernelSize.height; ++j) {
                    // The inverse of the packing step: position i * height + j of the row returns
                    // to pixel (i, j).
                    pk[j * kernelSize.width + i] = row[i * kernelSize.height + j];
                    sum += row[i * kernelSize.height + j];
                }
            // Written as a negation so that a NaN sum is caught as well; the cell then gets zeros
            // instead of a division.
            if (!(sum > 0)) return RawImage<T>(kernelSize, T(0));
            const T divisor = T(sum);
            for (std::size_t e = 0; e < a; ++e) pk[e] /= divisor;
            return kernel;
        },
        [&kernels, &gridSize](const RawImage<T>& kernel, const Size& cell) {
            // The image lands at its row-major index, so the order in which cells finish does not
            // affect the grid.
            kernels[cell.width + gridSize.width * cell.height] = kernel;
        },
        gridSize, Size{0, 0}, Size{0, 0});
    return ImageGrid<T>(kernels, gridSize);
}

template <typename T>
ImageGrid<T> projectKernels(ICalculationStepsDelegate<T>* delegate, ImageGrid<T>& kernels,
                            const KernelSampleGrids<T>& coordinates, const CalculationParameters<T>& params)
{
    // Grid and kernel size are copied now because kernels is cleared below, while both are still
    // needed for the queries and for unpacking.
    const Size grid = kernels.gridSize;
    const std::size_t n = grid.area();
    const Size kernel = kernels.kernels.empty() ? Size{} : kernels.kernels.front().size();
    // Gathering refuses a mismatched geometry before the grid is touched.
    KernelSamples<T> samples = gatherKernelSamples(delegate, kernels, coordinates);
    kernels.clear();
    // Stripping must precede the box measurement, which NaN rows would spoil. It is skipped when
    // every cell was usable, since it copies all samples.
    if (samples.anyUnusable) samples = stripUnusable(samples);
    RawImage<T> queries = gatherWindowCoordinates(delegate, coordinates, grid);

    if (samples.values.height() == 0) {
        // No window gave a kernel: nothing to regress, every cell gets zeros
        // (its own buffer each, as the regressed kernels have).
        std::vector<RawImage<T>> zeros;
        zeros.reserve(n);
        for (std::size_t c = 0; c < n; ++c) zeros.emplace_back(kernel, T(0));
        return ImageGrid<T>(zeros, grid);
    }

    RawImage<T> halfWidths = projectionBoxHalfWidths(samples.points, queries);
    RawImage<T> scales(Size{3, 1});
    for (std::size_t m = 0; m < 3; ++m) scales.data()[m] = T(projectionScales[m]);
    // Kernel type 1 applies the Gaussian to all three columns. Scales and half-widths both go in
    // as pixels: a radius half-width of 300 at scale 150 becomes 2 widths inside the regression.
    RawImage<T> values =
        kernelRegression(delegate, samples.points, samples.values, scales, queries, halfWidths, 1, params);
    // Samples and queries are no longer needed, so they are let go before the new kernels are
    // allocated.
    samples = KernelSamples<T>();
    queries.clear();
    return unpackProjectedKernels(delegate, values, grid, kernel);
}

// The templates are defined in this source file, so other sources can link only against the
// element types instantiated here; a new function template needs a line in the macro.
#define VELK_INSTANTIATE(T)                                                                                         \
    template KernelSamples<T> gatherKernelSamples(ICalculationStepsDelegate<T>*, const ImageGrid<T>&,               \
                                                  const KernelSampleGrids<T>&);                                     \
    template RawImage<T> gatherWindowCoordinates(ICalculationStepsDelegate<T>*, const KernelSampleGrids<T>&,        \
                                                 const GeneralSize<std::size_t>&);                                  \
    template ImageGrid<T> unpackProjectedKernels(ICalculationStepsDelegate<T>*, const RawImage<T>&,                 \
                                                 const GeneralSize<std::size_t>&, const GeneralSize<std::size_t>&); \
    template RawImage<T> projectionBoxHalfWidths(const RawImage<T>&, const RawImage<T>&);                           \
    template ImageGrid<T> projectKernels(ICalculationStepsDelegate<T>*, ImageGrid<T>&, const KernelSampleGrids<T>&, \
                                         const CalculationParameters<T>&);
VELK_INSTANTIATE(float)
VELK_INSTANTIATE(double)
#undef VELK_INSTANTIATE
