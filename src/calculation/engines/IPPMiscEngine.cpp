/*
 * Computes centroids, cyclic shifts, row medians and simple fills or conversions on images. The
 * plain loops work directly on host pixels, while the larger operations chain calls to the other
 * engines reached through the delegate. Shifting a patch grid sends each cell through the
 * single-image shift and gathers the results by row-major index. Zero-sized images are handled
 * before any division or element access that depends on a size.
 */
#include "calculation/engines/IPPMiscEngine.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "calculation/engines/IImageEngine.h"
#include "calculation/engines/IMaskEngine.h"
#include "calculation/engines/IMathEngine.h"
#include "calculation/engines/IParallelEngine.h"
#include "calculation/engines/IPatchEngine.h"
#include "calculation/engines/ISortEngine.h"

namespace {

using Size = GeneralSize<std::size_t>;

// A row vector 1, 2, 3, ... counted up in T.
template <typename T>
RawImage<T> ramp(std::size_t length)
{
    // Size is width first, so this is one row of `length` columns, the shape the matrix products
    // in centerOfMass need on their left side.
    RawImage<T> r(Size{length, 1});
    T* out = r.data();
    T value = T(1);
    for (std::size_t i = 0; i < length; ++i, value += T(1)) out[i] = value;
    return r;
}

// The shift folded into [0, side); side fits 32 bits like every engine length.
std::int32_t wrap(std::int32_t shift, std::size_t side)
{
    // The side is made signed first; with an unsigned operand a negative shift would turn into a
    // huge positive number before the modulo. It must not be 0.
    const std::int32_t n = static_cast<std::int32_t>(side);
    // The remainder keeps the sign of the shift: for side 5, a shift of 7 gives 2, while -1 gives
    // -1 and becomes 4 below.
    std::int32_t e = shift % n;
    return e < 0 ? e + n : e;
}

template <typename T>
void toComplexKernel(const T* in, Complex<T>* out, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) out[i] = Complex<T>{in[i], T(0)};
}

}  // namespace

// Returns {x, y} in pixel positions counted from 1, each the sum of position times normalized
// weight. Weights 0, 0.5, 0.5 in a single row give x = 2 * 0.5 + 3 * 0.5 = 2.5 and y = 1.
template <typename T>
std::pair<T, T> IPPMiscEngine<T>::centerOfMass(const RawImage<T>& image, bool binarize)
{
    RawImage<T> work = image;
    if (binarize) {
        RawImage<T> binary(image.size());
        // Side 0: only values above 0 become 1; 0 and negatives stay as they are.
        delegate->maskEngine()->thresholdToValue(image, binary, T(0), 0, T(1));
        // From here on every positive pixel weighs the same, whether it was 0.2 or 7.
        work = binary;
    }
    RawImage<T> n = delegate->imageEngine()->normalizeSum(work);
    IMathEngine<T>* math = delegate->mathEngine();
    // A 1 by h ramp times the h by w image leaves one row of w partial sums, which sum adds up to
    // y. The next line does the same along the width, with the image transposed.
    const T y = math->sum(math->matrixMultiply(ramp<T>(n.height()), n));
    const T x = math->sum(math->matrixMultiplyTransposed(ramp<T>(n.width()), n));
    return {x, y};
}

template <typename T>
ImageGrid<T> IPPMiscEngine<T>::circularShiftPatches(const ImageGrid<T>& grid, const GeneralSize<std::int32_t>& shift)
{
    const std::size_t columns = grid.gridSize.width;
    // Sized up front so that each consumer call fills its own slot, whatever order the cells
    // arrive in.
    std::vector<RawImage<T>> shifted(grid.gridSize.area());
    auto producer = [&](const Size& cell) {
        // Row-major, and the consumer must use the same formula: with 4 columns, cell {1, 2} is
        // patch 9.
        const std::size_t index = cell.width + cell.height * columns;
        // A grid that holds fewer patches than its size promises yields empty cells.
        if (index >= grid.kernels.size()) return RawImage<T>();
        return this->circularShift(grid.kernels[index], shift);
    };
    auto consumer = [&](const RawImage<T>& tile, const Size& cell) {
        shifted[cell.width + cell.height * columns] = tile;
    };
    // Both lambdas refer to locals and `shifted` is read right after, so all cells must be done
    // when this call returns.
    delegate->parallelEngine()->runTiles(producer, consumer, grid.gridSize);
    ImageGrid<T> result(shifted, grid.gridSize);
    result.index = -1;
    return result;
}

// Moves content right and down for positive shifts, in two passes: columns into t, then rows into
// u. A row 0 1 2 3 4 shifted by 2 becomes 3 4 0 1 2.
template <typename T>
RawImage<T> IPPMiscEngine<T>::circularShift(const RawImage<T>& image, const GeneralSize<std::int32_t>& shift)
{
    const std::size_t w = image.width();
    const std::size_t h = image.height();
    // Nothing to move, and the modulo below would divide by zero.
    if (w == 0 || h == 0) return RawImage<T>(image.size());

    // Folding into [0, w) keeps w - ex from wrapping around below; an offset of 0 makes the second
    // copy of the pass zero wide.
    const std::size_t ex = static_cast<std::size_t>(wrap(shift.width, w));
    const std::size_t ey = static_cast<std::size_t>(wrap(shift.height, h));
    IPatchEngine<T>* patch = delegate->patchEngine();
    // Needs no clearing, because the two copies are w - ex and ex columns wide and together cover
    // every pixel.
    RawImage<T> t(Size{w, h});
    patch->copyRegion(t, {ex, 0}, image, {0, 0}, {w - ex, h});
    patch->copyRegion(t, {0, 0}, image, {w - ex, 0}, {ex, h});
    // A second buffer, since moving rows within t would overwrite rows still to be read.
    RawImage<T> u(Size{w, h});
    patch->copyRegion(u, {0, ey}, t, {0, 0}, {w, h - ey});
    patch->copyRegion(u, {0, 0}, t, {0, h - ey}, {w, ey});
    return u;
}

template <typename T>
RawImage<Complex<T>> IPPMiscEngine<T>::toComplex(const RawImage<T>& image)
{
    RawImage<Complex<T>> out(image.size());
    const std::size_t count = image.size().area();
    if (count != 0) toComplexKernel(image.data(), out.data(), count);
    return out;
}

// The caller guarantees room for `count` elements; a count of 0 writes nothing.
template <typename T>
void IPPMiscEngine<T>::fill(T* data, std::uint32_t count, T value)
{
    std::fill_n(data, count, value);
}

template <typename T>
RawImage<T> IPPMiscEngine<T>::createFilled(const GeneralSize<std::size_t>& size, T value)
{
    RawImage<T> out(size);
    if (size.area() != 0) std::fill_n(out.data(), size.area(), value);
    return out;
}

// Gives a column image, 1 wide and h high, with the median of row r at index r.
template <typename T>
RawImage<T> IPPMiscEngine<T>::rowMedians(const RawImage<T>& image)
{
    const std::size_t n = image.width();
    const std::size_t h = image.height();
    RawImage<T> out(Size{1, h});
    if (h == 0) return out;
    T* medians = out.data();
    // A row of no values has no median.
    if (n == 0) {
        std::fill_n(medians, h, std::numeric_limits<T>::quiet_NaN());
        return out;
    }
    IPatchEngine<T>* patch = delegate->patchEngine();
    ISortEngine<T>* sort = delegate->sortEngine();
    for (std::size_t r = 0; r < h; ++r) {
        RawImage<T> row = patch->selectRowRange(image, static_cast<int>(r), 1);
        sort->sort(row, 1, 0);
        const T* sorted = row.data();
        // Odd lengths take the middle element; even ones the mean of the two middle ones.
        medians[r] = n % 2 == 1 ? sorted[n / 2] : T(0.5) * (sorted[n / 2 - 1] + sorted[n / 2]);
    }
    return out;
}

// The member bodies live in this source file, so only these two element types are available to
// other files.
template class IPPMiscEngine<float>;
template class IPPMiscEngine<double>;
