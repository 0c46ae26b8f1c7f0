/*
 * Builds masks, clips and thresholds images, and picks or strips values by comparison. Public
 * methods check sizes or the comparison kind, then pass raw buffers to a kernel: thresholds go
 * through checkedThreshold, comparisons through compareKernel to maskKernel, and both end in
 * forIndices. The patch variants run thresholdToValue once per grid cell on the tile runner of the
 * delegate. select and stripElements loop serially, because where a value lands depends on how
 * many were kept before it. Empty input differs by path: thresholds throw, whereas comparisons do
 * nothing.
 */
#include "calculation/engines/IPPMaskEngine.h"

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "calculation/engines/IParallelEngine.h"
#include "interface/Log.h"
#include "interface/Status.h"
#include "platform/Forking.h"
#include "platform/VectorPrimitives.h"

namespace {

using Size = GeneralSize<std::size_t>;

// The vendor threshold primitives' contract: a missing buffer, then a length
// below 1, is refused with their status before anything is written.
template <typename T>
int thresholdStatus(const T* source, const T* destination, std::size_t count)
{
    // Tested first, so an empty image with no buffer reports the null pointer and not the length.
    if (!source || !destination) return vp::nullPointerError;
    if (count < 1) return vp::sizeError;
    return vp::noError;
}

// Values beyond level (below it or above it) become replacement; NaN
// compares false and is copied.

template <typename T>
void thresholdKernel(const T* source, T* destination, std::size_t count, T level, bool below, T replacement)
{
    const std::ptrdiff_t n = std::ptrdiff_t(count);
    // The side is chosen once, outside the loop. A value equal to level is kept either way: with
    // level 2 and below set, 1 is replaced while 2 and 3 stay.
    if (below) {
        forIndices(n, worthForking(count),
                   [&](std::ptrdiff_t i) { destination[i] = source[i] < level ? replacement : source[i]; });
    } else {
        forIndices(n, worthForking(count),
                   [&](std::ptrdiff_t i) { destination[i] = source[i] > level ? replacement : source[i]; });
    }
}

// Throws before the kernel runs, so a refused call writes nothing. Source and destination may be
// the same buffer, since each index touches only its own element.
template <typename T>
void checkedThreshold(const T* source, T* destination, std::size_t count, T level, bool below, T replacement)
{
    int status = thresholdStatus(source, destination, count);
    if (status != vp::noError)
        throw Status("Error occurred when thresholding matrix", "Threshold returned an error", status);
    thresholdKernel(source, destination, count, level, below, replacement);
}

template <typename T, typename Relation>
void maskKernel(const T* source, T* destination, std::size_t count, Relation holds)
{
    const std::ptrdiff_t n = std::ptrdiff_t(count);
    forIndices(n, worthForking(count), [&](std::ptrdiff_t i) { destination[i] = holds(source[i]) ? T(1) : T(0); });
}

// Must stay in step with the switch in compareKernel, whose default branch would treat an unknown
// kind as greater-than.
bool isComparisonKind(int kind)
{
    return kind >= 0 && kind <= 5;
}

// kind must be 0-5; source and destination may be the same buffer.
template <typename T>
void compareKernel(const T* source, T* destination, std::size_t count, T x, int kind)
{
    // With x = 2, the values 1, 2, 3 give 1, 0, 0 for kind 0 and 0, 1, 1 for kind 4. A NaN value
    // gives 1 only for kind 3.
    switch (kind) {
    case 0: maskKernel(source, destination, count, [x](T v) { return v < x; }); break;
    case 1: maskKernel(source, destination, count, [x](T v) { return v <= x; }); break;
    case 2: maskKernel(source, destination, count, [x](T v) { return v == x; }); break;
    case 3: maskKernel(source, destination, count, [x](T v) { return v != x; }); break;
    case 4: maskKernel(source, destination, count, [x](T v) { return v >= x; }); break;
    default: maskKernel(source, destination, count, [x](T v) { return v > x; }); break;
    }
}

template <typename T>
void checkSameSize(const RawImage<T>& source, const RawImage<T>& destination)
{
    // Compares the dimensions and not the area, so 2 x 3 against 3 x 2 is refused.
    if (source.size() != destination.size())
        throw Status("Incorrect parameters", "threshold: arguments must have the same size", 0);
}

template <typename T>
void checkGrid(const ImageGrid<T>& grid, const char* operation)
{
    // Spare patches are tolerated; too few would let the tile callbacks index past the end of
    // kernels.
    if (grid.kernels.size() < grid.gridSize.area())
        throw Status("Incorrect parameters", std::string(operation) + ": grid holds fewer patches than its size", 0);
}

}  // namespace

template <typename T>
RawImage<T> IPPMaskEngine<T>::clipNegatives(RawImage<T>& a)
{
    T* values = a.data();
    // Covers area() values only; clipNegativesChannels also counts the elements of each pixel. A
    // negative zero is not below 0 and is kept.
    checkedThreshold(values, values, a.size().area(), T(0), true, T(0));
    return a;
}

template <typename T>
RawImage<T> IPPMaskEngine<T>::clipNegativesChannels(RawImage<T>& a)
{
    T* values = a.data();
    // A 4 x 2 image with 3 elements per pixel gives a run of 24 values.
    checkedThreshold(values, values, a.elementsPerPixel() * a.size().area(), T(0), true, T(0));
    return a;
}

template <typename T>
RawImage<T> IPPMaskEngine<T>::compareInplace(RawImage<T>& a, T threshold, int kind)
{
    std::size_t count = a.size().area();
    // An unknown kind leaves the image unchanged here, where compare throws.
    if (isComparisonKind(kind) && count > 0) {
        T* values = a.data();
        compareKernel(values, values, count, threshold, kind);
    }
    return a;
}

template <typename T>
RawImage<T> IPPMaskEngine<T>::compare(const RawImage<T>& a, T threshold, int kind)
{
    // An unknown kind would hand back a mask nobody wrote.
    if (!isComparisonKind(kind)) throw Status("Incorrect parameters", "compare: comparison kind must be 0 to 5", 0);
    RawImage<T> mask(a.size());
    std::size_t count = a.size().area();
    if (count > 0) compareKernel(a.data(), mask.data(), count, threshold, kind);
    return mask;
}

// Packs the values whose mask equals key at the front of an n x 1 image and leaves zeros behind
// them. Values 5, 6, 7 with mask 1, 0, 1 and key 1 give 5, 7, 0 and count 2; count is needed to
// tell a selected 0 from the padding.
template <typename T>
RawImage<T> IPPMaskEngine<T>::select(const RawImage<T>& values, const RawImage<T>& mask, T key, std::uint64_t& count)
{
    if (values.size() != mask.size())
        throw Status("Incorrect parameters", "select: arguments must have the same size", 0);
    std::size_t n = values.size().area();
    // Reset before the early return, so an empty input reports 0.
    count = 0;
    RawImage<T> selected(Size{n, 1}, T(0));
    if (n == 0) return selected;
    const T* v = values.data();
    const T* m = mask.data();
    T* out = selected.data();
    for (std::size_t i = 0; i < n; ++i)
        if (m[i] == key) out[count++] = v[i];
    return selected;
}

// Removes stripValue from each row and closes the gaps: rows 0, 1, 2 and 3, 0, 4 stripped of 0
// become 1, 2 and 3, 4.
template <typename T>
RawImage<T> IPPMaskEngine<T>::stripElements(const RawImage<T>& image, T stripValue)
{
    std::size_t width = image.width();
    std::size_t height = image.height();
    if (height == 0) return RawImage<T>();

    bool stripNaN = this->isNaN(stripValue);
    // NaN equals nothing, itself included, so stripping it needs isnan. With an ordinary
    // stripValue, NaN elements survive.
    auto survives = [&](T e) { return stripNaN ? !std::isnan(e) : !(e == stripValue); };
    const T* values = width > 0 ? image.data() : nullptr;

    // Every row is counted: a row can only be judged against all the others.
    std::vector<std::size_t> counts(height, 0);
    for (std::size_t r = 0; r < height; ++r)
        for (std::size_t c = 0; c < width; ++c)
            if (survives(values[r * width + c])) ++counts[r];

    // Decided before the rows are compared; an image of width 0 ends here too.
    bool allStripped = true;
    for (std::size_t k : counts) allStripped = allStripped && k == 0;
    if (allStripped) {
        MessageLog(1) << "WARNING in stripElements(): All values stripped, returning 0 matrix of width = 1";
        return RawImage<T>(Size{1, height}, T(0));
    }
    // Unequal counts could not form a rectangular result. Index 0 exists because height 0 has
    // already returned.
    std::size_t kept = counts[0];
    for (std::size_t k : counts)
        if (k != kept)
            throw Status("Incorrect parameters", "stripElements: each row should have the same number of <number>", 0);

    RawImage<T> result(Size{kept, height});
    T* out = result.data();
    std::size_t next = 0;
    // One running index is enough: every row keeps the same number, so row-major survivors fall
    // into the right rows.
    for (std::size_t i = 0; i < width * height; ++i)
        if (survives(values[i])) out[next++] = values[i];
    return result;
}

template <typename T>
ImageGrid<T> IPPMaskEngine<T>::thresholdToValuePatches(const ImageGrid<T>& grid, T level, int side, T value)
{
    checkGrid(grid, "thresholdToValuePatches");
    Size gridSize = grid.gridSize;
    std::vector<RawImage<T>> patches(gridSize.area());
    // The first callback computes a patch and the second stores it by linear index, so the order
    // in which tiles finish does not affect the layout.
    delegate->parallelEngine()->runTiles(
        [&](const Size& index) {
            RawImage<T> patch = grid.kernels[gridSize.linearIndex(index)];
            RawImage<T> thresholded(patch.size());
            this->thresholdToValue(patch, thresholded, level, side, value);
            return thresholded;
        },
        [&](const RawImage<T>& thresholded, const Size& index) { patches[gridSize.linearIndex(index)] = thresholded; },
        gridSize);
    ImageGrid<T> result(patches, gridSize);
    result.index = -1;
    return result;
}

template <typename T>
void IPPMaskEngine<T>::thresholdToValuePatchesInplace(ImageGrid<T>& grid, T level, int side, T value)
{
    checkGrid(grid, "thresholdToValuePatchesInplace");
    Size gridSize = grid.gridSize;
    delegate->parallelEngine()->runTiles(
        [&](const Size& index) {
            RawImage<T> patch = grid.kernels[gridSize.linearIndex(index)];
            this->thresholdToValue(patch, patch, level, side, value);
            return patch;
        },
        [](const RawImage<T>&, const Size&) {}, gridSize);
}

template <typename T>
void IPPMaskEngine<T>::thresholdToValue(const RawImage<T>& source, RawImage<T>& destination, T level, int side, T value)
{
    checkSameSize(source, destination);
    // Any side other than belowSide is treated as above.
    checkedThreshold(source.data(), destination.data(), source.size().area(), level, side == IMaskEngine<T>::belowSide,
                     value);
}

// Clamps at level by using it as its own replacement: with level 5 on the above side, 7 becomes 5
// and 3 stays.
template <typename T>
void IPPMaskEngine<T>::threshold(const RawImage<T>& source, RawImage<T>& destination, T level, int side)
{
    checkSameSize(source, destination);
    checkedThreshold(source.data(), destination.data(), source.size().area(), level, side == IMaskEngine<T>::belowSide,
                     level);
}

template <typename T>
bool IPPMaskEngine<T>::isNaN(T value)
{
    return std::isnan(static_cast<double>(value));
}

// The member bodies live in this source file, so another element type needs its own line here.
template class IPPMaskEngine<float>;
template class IPPMaskEngine<double>;
