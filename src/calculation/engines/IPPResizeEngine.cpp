/*
 * Pads, cuts and resamples images in host memory; each call returns a new result and leaves its
 * source as it was. Cuts and zero padding check the region, allocate the result and hand it to
 * copyRows, replication fills its rows itself, and resizing goes through resampleImage, which
 * holds scratch memory for one call. The deque and grid versions loop over resize one image at a
 * time, so a failure on any image throws away the whole set.
 */
#include "calculation/engines/IPPResizeEngine.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "interface/Status.h"
#include "platform/Forking.h"
#include "platform/Resample.h"

namespace {

using Size = GeneralSize<std::size_t>;

constexpr const char* kIncorrect = "Incorrect parameter";
constexpr const char* kResampleTitle = "Error occured while resampling image";

// The region checks cutImage and cutImageChannels share, in their order.
template <typename T>
void checkCut(const RawImage<T>& image, const Size& size, const Size& offset)
{
    if (image.isEmpty()) throw Status(kIncorrect, "cutImage: Source image cannot be empty");
    if (size.width == 0 || size.height == 0) throw Status(kIncorrect, "cutImage: Size cannot be empty");
    // Written so that a huge offset cannot wrap into a fit.
    if (offset.width > image.width() || size.width > image.width() - offset.width || offset.height > image.height() ||
        size.height > image.height() - offset.height)
        throw Status(kIncorrect, "cutImage: Specified image doesn't fit inside source image");
}

// rows × n elements, one block move per row.
template <typename T>
void copyRows(const T* s, std::size_t sourceStride, T* d, std::size_t destinationStride, std::size_t n,
              std::size_t rows)
{
    // memcpy and rows in any order are allowed because source and destination never overlap:
    // padImage, cutImage and cutImageChannels each write into a result they have just allocated.
    if (n == 0) return;
    // Whole images are copied by the OpenMP team; windows on the calling thread.
    const std::ptrdiff_t count = std::ptrdiff_t(rows);
    forIndices(count, worthForking(n * rows),
               [&](std::ptrdiff_t i) { std::memcpy(d + i * destinationStride, s + i * sourceStride, n * sizeof(T)); });
}

int interpolationFor(int mode)
{
    if (mode == 0) return resample::kCubic;
    if (mode == 1) return resample::kLinear;
    throw Status("Unknown interpolation mode", "", mode);
}

struct FreeDeleter {
    void operator()(unsigned char* p) const { std::free(p); }
};

// One plane, whole source onto whole destination; the working memory lives
// for this call only.
template <typename T>
void resampleImage(const T* source, const Size& sourceSize, T* destination, const Size& destinationSize,
                   int interpolation)
{
    std::size_t bytes = 0;
    int status = resample::bufferSize<T>(sourceSize.width, sourceSize.height, destinationSize.width,
                                         destinationSize.height, interpolation, &bytes);
    if (status != resample::kOk) throw Status(kResampleTitle, "ippiResizeGetBufSize returned an error", status);
    // At least one byte is asked for, since malloc(0) may return null and would then pass for a
    // failed allocation.
    std::unique_ptr<unsigned char, FreeDeleter> buffer(
        static_cast<unsigned char*>(std::malloc(std::max<std::size_t>(bytes, 1))));
    if (!buffer) throw Status(kResampleTitle, "ippsMalloc_8u() returned NULL amount of memory", 0);
    // Factors destination over source per axis, zero shifts: edge onto edge.
    const double xFactor = static_cast<double>(destinationSize.width) / static_cast<double>(sourceSize.width);
    // Each axis has its own factor, so the aspect ratio may change: 4 x 4 onto 6 x 2 gives xFactor
    // 1.5 and yFactor 0.5.
    const double yFactor = static_cast<double>(destinationSize.height) / static_cast<double>(sourceSize.height);
    status = resample::resample(source, sourceSize.width, sourceSize.height, sourceSize.width, destination,
                                destinationSize.width, destinationSize.height, destinationSize.width, xFactor, yFactor,
                                0.0, 0.0, interpolation, buffer.get());
    buffer.reset();
    if (status != resample::kOk) throw Status(kResampleTitle, "ResizeSqrPixel returned an error", status);
}

}  // namespace

// size is a minimum, not the final size, and the border around the source is the zero fill the
// result starts with.
template <typename T>
RawImage<T> IPPResizeEngine<T>::padImage(const RawImage<T>& image, const Size& size, const Size& offset) const
{
    if (image.isEmpty()) throw Status(kIncorrect, "padImage: Source image cannot be empty");
    if (size.width < image.width() || size.height < image.height())
        throw Status(kIncorrect, "padImage: Destination image is too small to hold source image");
    // An offset that pushes the source past size enlarges the result; one so
    // large that the sum wraps (a negative offset widened) is refused.
    if (offset.width > SIZE_MAX - image.width() || offset.height > SIZE_MAX - image.height())
        throw Status(kIncorrect, "padImage: Offset places the source outside the result");
    // A source 4 wide at offset 3 with size 6 gives max(6, 7) = 7 columns; at offset 1 it stays at
    // 6.
    const Size resultSize{std::max(size.width, image.width() + offset.width),
                          std::max(size.height, image.height() + offset.height)};
    RawImage<T> result(resultSize, T(0));
    if (image.width() && image.height())
        copyRows(image.data(), image.width(), result.data() + offset.height * resultSize.width + offset.width,
                 resultSize.width, image.width(), image.height());
    return result;
}

// The result is the source plus padHeight rows and padWidth columns; shape only decides where the
// source sits in it. Shapes 1 and 2 pad below and right, 3 and 4 above and left, 5 above and
// right, 6 below and left, and other values split the padding over both sides.
template <typename T>
RawImage<T> IPPResizeEngine<T>::padImageReplicate(const RawImage<T>& image, const std::uint64_t& padHeight,
                                                  const std::uint64_t& padWidth, const int& shape) const
{
    const std::size_t w = image.width();
    const std::size_t h = image.height();
    // Without pixels there is no edge to repeat.
    if (w == 0 || h == 0) throw Status(kIncorrect, "padImageReplicate: Source image cannot be empty");
    std::size_t top, left;
    switch (shape) {
    case 1:
    case 2:
        top = 0;
        left = 0;
        break;
    case 3:
    case 4:
        top = padHeight;
        left = padWidth;
        break;
    case 5:
        top = padHeight;
        left = 0;
        break;
    case 6:
        top = 0;
        left = padWidth;
        break;
    default:  // centred; an odd padding puts the extra row below and column right
        top = padHeight / 2;
        left = padWidth / 2;
        break;
    }
    const std::size_t W = checkedSum<std::size_t>(w, padWidth);
    const std::size_t H = checkedSum<std::size_t>(h, padHeight);
    // No fill value is given, as the loop below writes every element.
    RawImage<T> result(Size{W, H});
    const T* s = image.data();
    T* d = result.data();
    // Each result row repeats one clamped source row, its ends the row's edges.
    for (std::size_t y = 0; y < H; ++y) {
        // y is compared with top first because y - top is unsigned and would wrap. With h = 3, top
        // = 2 and H = 7 the source rows are 0, 0, 0, 1, 2, 2, 2.
        const std::size_t sy = y < top ? 0 : std::min(y - top, h - 1);
        const T* sr = s + sy * w;
        T* dr = d + y * W;
        // left never exceeds padWidth, so left + w stays within W. For w = 3, left = 1 and W = 6
        // the row is one copy of the first value, the three source values and two copies of the
        // last.
        std::fill(dr, dr + left, sr[0]);
        std::memcpy(dr + left, sr, w * sizeof(T));
        std::fill(dr + left + w, dr + W, sr[w - 1]);
    }
    return result;
}

template <typename T>
std::deque<ImageGrid<T>> IPPResizeEngine<T>::resizePatchGrids(const std::deque<ImageGrid<T>>& grids, const Size& size,
                                                              int mode) const
{
    std::deque<ImageGrid<T>> result(grids.size());
    // The class-qualified call binds to this class's own resizePatches, so an override in a
    // derived class would not be used.
    for (std::size_t i = 0; i < grids.size(); ++i) result[i] = IPPResizeEngine::resizePatches(grids[i], size, mode);
    return result;
}

// Each kernel is resized to the same size and keeps its place; gridSize carries over, while index
// is set to -1 whatever the source grid held.
template <typename T>
ImageGrid<T> IPPResizeEngine<T>::resizePatches(const ImageGrid<T>& grid, const Size& size, int mode) const
{
    std::vector<RawImage<T>> kernels;
    kernels.reserve(grid.kernels.size());
    for (const RawImage<T>& kernel : grid.kernels) kernels.push_back(IPPResizeEngine::resize(kernel, size, mode));
    ImageGrid<T> result(kernels, grid.gridSize);
    result.index = -1;
    return result;
}

template <typename T>
std::deque<RawImage<T>> IPPResizeEngine<T>::resizeImages(const std::deque<RawImage<T>>& images, const Size& size,
                                                         int mode) const
{
    std::deque<RawImage<T>> result(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) result[i] = IPPResizeEngine::resize(images[i], size, mode);
    return result;
}

template <typename T>
RawImage<T> IPPResizeEngine<T>::resize(const RawImage<T>& image, const Size& size, int mode) const
{
    RawImage<T> result(size);
    const T* source = image.data();
    const int interpolation = interpolationFor(mode);
    // Taking the result's host address makes its host copy the current one.
    resampleImage(source, image.size(), result.data(), size, interpolation);
    return result;
}

template <typename T>
RawImage<T> IPPResizeEngine<T>::cutImageChannels(const RawImage<T>& image, const Size& size, const Size& offset) const
{
    checkCut(image, size, offset);
    const std::size_t c = image.elementsPerPixel();
    RawImage<T> result(size, c, false);
    copyRows(image.pixel(offset), image.width() * c, result.data(), size.width * c, size.width * c, size.height);
    return result;
}

// A one-row image is cut along its width, anything taller along its height from column 0. Bounds
// are checked in cutImage, so a count of 0 or a range past the end throws there.
template <typename T>
RawImage<T> IPPResizeEngine<T>::cutVector(const RawImage<T>& vector, const std::uint64_t& count,
                                          const std::uint64_t& first) const
{
    if (vector.height() == 1) return IPPResizeEngine::cutImage(vector, Size{count, 1}, Size{first, 0});
    // A column (or the first column of a wider image), returned as a row.
    RawImage<T> column = IPPResizeEngine::cutImage(vector, Size{1, count}, Size{0, first});
    // A column one element wide has its values back to back in memory, so the same buffer reads as
    // a row of count values.
    return RawImage<T>(column.data(), Size{count, 1});
}

template <typename T>
RawImage<T> IPPResizeEngine<T>::cutImage(const RawImage<T>& image, const Size& size, const Size& offset) const
{
    checkCut(image, size, offset);
    RawImage<T> result(size);
    // In an image 10 wide, an offset of width 3 and height 2 starts the copy at element 2 * 10 + 3
    // = 23.
    copyRows(image.data() + offset.height * image.width() + offset.width, image.width(), result.data(), size.width,
             size.width, size.height);
    return result;
}

template class IPPResizeEngine<float>;
template class IPPResizeEngine<double>;
