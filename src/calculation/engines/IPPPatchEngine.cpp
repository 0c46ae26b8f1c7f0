/*
 * Moves and adds rectangular patches between images in host memory, and gathers or replaces rows
 * and columns. A region method turns its offset and size into a start address, a stride and a row
 * length, then hands them to copyRows or addRows, which may fork over the rows. copyRegion and
 * copyRegionChannels throw on a region that does not fit, copyRegionUnchecked leaves that to its
 * caller, and the two add methods clip the patch and drop what falls outside.
 */
#include "calculation/engines/IPPPatchEngine.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "interface/Status.h"
#include "platform/Forking.h"

namespace {

constexpr const char* kIncorrect = "Incorrect parameters";

// Moves `rows` rows of n elements. memmove, because the filter engine's
// border replication copies within one image and the regions may overlap.
template <typename T>
void copyRows(const T* s, std::size_t sourceStride, T* d, std::size_t destinationStride, std::size_t n,
              std::size_t rows)
{
    // An empty region leaves here, before rows - 1 can wrap around to a huge number in the end
    // addresses below.
    if (n == 0 || rows == 0) return;
    // Rows may be copied at once only between separate images: a region moved
    // within its own image needs the rows in order.
    const T* sourceEnd = s + (rows - 1) * sourceStride + n;
    const T* destinationEnd = d + (rows - 1) * destinationStride + n;
    // std::less orders pointers even between separate allocations, where the built-in comparison
    // gives no specified result.
    const std::less<const T*> before;
    // Whole spans from start to end are compared, gaps between rows included. Two side-by-side
    // column blocks of one image therefore count as not apart and are moved in order, though they
    // share no element.
    const bool apart = !before(d, sourceEnd) || !before(s, destinationEnd);
    const auto count = static_cast<std::ptrdiff_t>(rows);
    forIndices(count, apart && worthForking(n * rows),
               [&](std::ptrdiff_t i) { std::memmove(d + i * destinationStride, s + i * sourceStride, n * sizeof(T)); });
}

// Adds one element per pixel. The __restrict pointers promise the compiler that a destination row
// and its source row share no memory, so a patch must not alias the image it is added to. Rows can
// be added at once because the callers clip n to the destination's width, which keeps the written
// rows disjoint.
template <typename T>
void addRows(T* d, std::size_t destinationStride, const T* s, std::size_t sourceStride, std::size_t n, std::size_t rows)
{
    const auto count = static_cast<std::ptrdiff_t>(rows);
    forIndices(count, worthForking(n * rows), [&](std::ptrdiff_t i) {
        T* __restrict dr = d + i * destinationStride;
        const T* __restrict sr = s + i * sourceStride;
        for (std::size_t k = 0; k < n; ++k) dr[k] += sr[k];
    });
}

// The checks copyRegion and copyRegionChannels share, in their order: the
// destination wins when both regions are bad. Written to not wrap.
template <typename T>
void checkRegions(const RawImage<T>& destination, const GeneralSize<std::size_t>& dstOffset, const RawImage<T>& source,
                  const GeneralSize<std::size_t>& srcOffset, const GeneralSize<std::size_t>& size)
{
    // The subtraction is reached only once offset <= side, so it cannot go below zero. With side
    // 10 and offset 8 an extent of 2 fits and 3 does not; offset 10 still fits with extent 0.
    auto fits = [](std::size_t offset, std::size_t extent, std::size_t side) {
        return offset <= side && extent <= side - offset;
    };
    if (!fits(dstOffset.width, size.width, destination.width()) ||
        !fits(dstOffset.height, size.height, destination.height()))
        throw Status(kIncorrect, "copyRegion: patch must be smaller than destination starting from specified offset");
    if (!fits(srcOffset.width, size.width, source.width()) || !fits(srcOffset.height, size.height, source.height()))
        throw Status(kIncorrect, "copyRegion: patch is out of source bounds");
}

[[noreturn]] void rowOutOfBounds()
{
    throw Status(kIncorrect, "selectRows: row out of bounds");
}

}  // namespace

// Works in elements rather than pixels: with 3 elements per pixel and a source 5 wide, the source
// stride is 15 and a region 2 wide moves 6 elements per row.
template <typename T>
void IPPPatchEngine<T>::copyRegionChannels(RawImage<T>& destination, const Size& dstOffset, const RawImage<T>& source,
                                           const Size& srcOffset, const Size& size)
{
    checkRegions(destination, dstOffset, source, srcOffset, size);
    // The row length is taken from the source: a destination with fewer
    // channels would be overrun.
    if (destination.elementsPerPixel() != source.elementsPerPixel())
        throw Status(kIncorrect, "copyRegion: source and destination must have the same number of elements per pixel");
    if (size.height == 0) return;
    const std::size_t c = source.elementsPerPixel();
    copyRows(source.pixel(srcOffset), source.width() * c, destination.pixel(dstOffset), destination.width() * c,
             size.width * c, size.height);
}

template <typename T>
void IPPPatchEngine<T>::copyRegion(RawImage<T>& destination, const Size& dstOffset, const RawImage<T>& source,
                                   const Size& srcOffset, const Size& size)
{
    checkRegions(destination, dstOffset, source, srcOffset, size);
    if (size.height == 0 || size.width == 0) return;
    const T* s = source.data() + srcOffset.height * source.width() + srcOffset.width;
    T* d = destination.data() + dstOffset.height * destination.width() + dstOffset.width;
    copyRows(s, source.width(), d, destination.width(), size.width, size.height);
}

// For callers that have already established the bounds: x + size.width and y + size.height must
// lie within the source, and size within the destination, or copyRows runs past a buffer. The
// patch lands at the destination's first element, and a destination wider than size keeps its
// remaining columns.
template <typename T>
void IPPPatchEngine<T>::copyRegionUnchecked(const RawImage<T>& source, const std::uint64_t& x, const std::uint64_t& y,
                                            RawImage<T>& destination, const Size& size)
{
    if (size.height == 0 || size.width == 0) return;
    const T* s = source.data() + y * source.width() + x;
    copyRows(s, source.width(), destination.data(), destination.width(), size.width, size.height);
}

template <typename T>
RawImage<T> IPPPatchEngine<T>::copyAllChannels(const RawImage<T>& image)
{
    RawImage<T> result(image.size(), image.elementsPerPixel(), false);
    const std::size_t n = image.elementsPerPixel() * image.width() * image.height();
    if (n) copyBytes(result.data(), image.data(), n * sizeof(T));
    return result;
}

template <typename T>
RawImage<T> IPPPatchEngine<T>::copy(const RawImage<T>& image)
{
    RawImage<T> result(image.size());
    const std::size_t n = image.width() * image.height();
    if (n) copyBytes(result.data(), image.data(), n * sizeof(T));
    return result;
}

template <typename T>
void IPPPatchEngine<T>::addPatchAnchored(RawImage<T>& image, const int& x, const int& y, const RawImage<T>& patch,
                                         const Size& anchor)
{
    // 32-bit arithmetic on the low halves of the anchor, wrapping as the
    // device code does rather than overflowing.
    const auto low = [](std::size_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); };
    // The difference is formed in 64 bits, where it cannot overflow, and then cut to 32. x = 2
    // with an anchor width of 5 gives dx = -3.
    const std::int32_t dx = static_cast<std::int32_t>(std::int64_t{x} - low(anchor.width));
    const std::int32_t dy = static_cast<std::int32_t>(std::int64_t{y} - low(anchor.height));
    // At most one of start and skip is non-zero per axis. dx = -3 gives startX 0 and skipX 3, so
    // patch column 3 lands on image column 0; dx = 4 gives startX 4 and skipX 0.
    const std::size_t startX = dx > 0 ? static_cast<std::size_t>(dx) : 0;
    const std::size_t startY = dy > 0 ? static_cast<std::size_t>(dy) : 0;
    // Negated in 64 bits because the lowest 32-bit value has no positive counterpart in 32.
    const std::size_t skipX = dx < 0 ? static_cast<std::size_t>(-std::int64_t{dx}) : 0;
    const std::size_t skipY = dy < 0 ? static_cast<std::size_t>(-std::int64_t{dy}) : 0;
    // These two returns keep the unsigned subtractions below from wrapping. A startX equal to the
    // width passes, gives zero columns and leaves at the check after them.
    if (startX > image.width() || startY > image.height()) return;
    if (skipX >= patch.width() || skipY >= patch.height()) return;
    const std::size_t columns = std::min(patch.width() - skipX, image.width() - startX);
    const std::size_t rows = std::min(patch.height() - skipY, image.height() - startY);
    if (rows == 0 || columns == 0) return;
    addRows(image.data() + startY * image.width() + startX, image.width(), patch.data() + skipY * patch.width() + skipX,
            patch.width(), columns, rows);
}

// Only the right and bottom are clipped: on an image 10 wide, x = 8 takes 2 columns of a patch 4
// wide. A patch hanging over the left or top edge is dropped whole, whereas addPatchAnchored adds
// the part inside.
template <typename T>
void IPPPatchEngine<T>::addPatch(RawImage<T>& image, const int& x, const int& y, const RawImage<T>& patch)
{
    // Sign extension makes a negative position huge, so it adds nothing.
    const std::size_t px = static_cast<std::size_t>(std::int64_t{x});
    const std::size_t py = static_cast<std::size_t>(std::int64_t{y});
    if (px > image.width() || py > image.height()) return;
    const std::size_t columns = std::min(patch.width(), image.width() - px);
    const std::size_t rows = std::min(patch.height(), image.height() - py);
    if (rows == 0 || columns == 0) return;
    addRows(image.data() + py * image.width() + px, image.width(), patch.data(), patch.width(), columns, rows);
}

template <typename T>
void IPPPatchEngine<T>::addPatchToImage(RawImage<T>&, const BatchImage<std::uint64_t>&, const Size&, const Size&,
                                        const int&, const BatchImage<T>&)
{
    throw Status("Not implemented", "'addPatchToImage' is not implemented for BatchImage argument");
}

template <typename T>
void IPPPatchEngine<T>::cutImagePatchesAndMultiply(const RawImage<T>&, const BatchImage<std::uint64_t>&, const Size&,
                                                   const Size&, const int&, const BatchImage<T>&, BatchImage<T>&)
{
    throw Status("Not implemented", "'cutImagePatchesAndMultiply' is not implemented for BatchImage argument");
}

template <typename T>
void IPPPatchEngine<T>::cutImagePatchesAndPad(const RawImage<T>&, const BatchImage<std::uint64_t>&, const Size&,
                                              const Size&, const int&, const Size&, BatchImage<T>&)
{
    throw Status("Not implemented", "'cutImagePatchesAndPad' is not implemented for BatchImage arguments");
}

template <typename T>
void IPPPatchEngine<T>::multiplyAddPatchesToImage(const BatchImage<T>&, const BatchImage<T>&,
                                                  const BatchImage<std::uint64_t>&, const Size&, const Size&,
                                                  const int&, RawImage<T>&)
{
    throw Status("Not implemented", "'multiplyAddPatchesToImage' is not implemented for BatchImage arguments");
}

// Row i of the result is image row rows[i], so the list may repeat or reorder rows: {2, 0, 2}
// gives three rows, the first and last alike. An empty list gives an image of height 0.
template <typename T>
RawImage<T> IPPPatchEngine<T>::selectRows(const RawImage<T>& image, const std::vector<int>& rows)
{
    const std::size_t w = image.width();
    RawImage<T> result(Size{w, rows.size()});
    if (w == 0) {
        // No row has values to move; the indices are still checked.
        for (int r : rows)
            if (r < 0 || static_cast<std::size_t>(r) >= image.height()) rowOutOfBounds();
        return result;
    }
    const T* s = image.data();
    T* d = result.data();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int r = rows[i];
        if (r < 0 || static_cast<std::size_t>(r) >= image.height()) rowOutOfBounds();
        std::memcpy(d + i * w, s + static_cast<std::size_t>(r) * w, w * sizeof(T));
    }
    return result;
}

template <typename T>
RawImage<T> IPPPatchEngine<T>::selectRowRange(const RawImage<T>& image, int first, int count)
{
    if (count < 0) throw Status(kIncorrect, "selectRowRange: count cannot be negative");
    const std::size_t w = image.width();
    // An empty range needs no row, wherever it starts.
    if (count == 0) return RawImage<T>(Size{w, 0});
    // The sum is taken in 64 bits, as first + count could overflow an int. With height 5, first 2
    // and count 3 just fit.
    if (first < 0 || std::int64_t{first} + count > static_cast<std::int64_t>(image.height())) rowOutOfBounds();
    RawImage<T> result(Size{w, static_cast<std::size_t>(count)});
    if (w) std::memcpy(result.data(), image.data() + static_cast<std::size_t>(first) * w, w * count * sizeof(T));
    return result;
}

// Result column i is image column columns[i], repeats allowed. The result starts at zero because
// values are added to it, and its stride is the number of columns picked, not the image width.
template <typename T>
RawImage<T> IPPPatchEngine<T>::selectColumns(const RawImage<T>& image, const std::vector<int>& columns)
{
    const std::size_t w = image.width();
    const std::size_t h = image.height();
    const std::size_t n = columns.size();
    RawImage<T> result(Size{n, h}, T(0));
    const T* s = h ? image.data() : nullptr;
    T* d = result.data();
    for (std::size_t i = 0; i < n; ++i) {
        const int c = columns[i];
        if (c < 0 || static_cast<std::size_t>(c) >= w) throw Status(kIncorrect, "selectColumns: column out of bounds");
        // Added onto the zeros, so a -0 arrives as +0.
        for (std::size_t y = 0; y < h; ++y) d[y * n + i] += s[y * w + static_cast<std::size_t>(c)];
    }
    return result;
}

// Overwrites an existing row in place; the image does not grow and no rows shift. The checks all
// come before the write, so a rejected call leaves the image as it was.
template <typename T>
void IPPPatchEngine<T>::insertRow(RawImage<T>& image, const RawImage<T>& rowImage, int row)
{
    if (rowImage.height() != 1) throw Status(kIncorrect, "insertRow: rowImage image must be a horizontal vector");
    if (rowImage.width() != image.width())
        throw Status(kIncorrect, "insertRow: image and rowImage width must be the same");
    if (row < 0 || static_cast<std::size_t>(row) >= image.height())
        throw Status(kIncorrect, "insertRow: row out of bounds");
    const std::size_t w = image.width();
    if (w) std::memcpy(image.data() + static_cast<std::size_t>(row) * w, rowImage.data(), w * sizeof(T));
}

template class IPPPatchEngine<float>;
template class IPPPatchEngine<double>;
