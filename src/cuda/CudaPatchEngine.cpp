/*
 * Turns patch operations into device kernel launches. The host side only works out start
 * addresses, row strides and clipped extents, then hands them to one of two launchers: plain
 * additions go to math, copies and the batch operations to patchLauncher. The single-patch
 * additions clip against the image before launching, while the batch operations pass the image's
 * width and height along with the positions. Batches are addressed through batchStart, so work
 * begins at a batch's start image.
 */
#include "cuda/CudaPatchEngine.h"

#include <algorithm>
#include <cstdint>

#include "cuda/GpuBatch.h"

template <typename T>
CudaPatchEngine<T>::CudaPatchEngine() = default;

template <typename T>
CudaPatchEngine<T>::~CudaPatchEngine() = default;

template <typename T>
void CudaPatchEngine<T>::copyRegionUnchecked(const RawImage<T>& source, const std::uint64_t& x, const std::uint64_t& y,
                                             RawImage<T>& destination, const Size& size)
{
    // Nothing is checked here, so the caller must keep x + size.width and y + size.height inside
    // the source and the region inside the destination. The region lands at the destination's
    // first element, and each side keeps its own row stride.
    const T* from = source.devicePixel(Size{x, y});
    patchLauncher.launchCopyKernel(from, source.width(), destination.width(), size.height, size.width,
                                   destination.deviceData());
}

template <typename T>
RawImage<T> CudaPatchEngine<T>::copyAllChannels(const RawImage<T>& image)
{
    RawImage<T> result(image.size(), image.elementsPerPixel(), false);
    // Launches over elementCount() where copy uses the area, and the result is given the same
    // elements per pixel as the source.
    patchLauncher.launchCopyKernel(image.deviceData(), image.elementCount(), result.deviceData());
    return result;
}

template <typename T>
RawImage<T> CudaPatchEngine<T>::copy(const RawImage<T>& image)
{
    RawImage<T> result(image.size());
    // Covers one element per pixel of the area; images with several elements per pixel need
    // copyAllChannels.
    patchLauncher.launchCopyKernel(image.deviceData(), image.size().area(), result.deviceData());
    return result;
}

template <typename T>
void CudaPatchEngine<T>::addPatchAnchored(RawImage<T>& image, const int& x, const int& y, const RawImage<T>& patch,
                                          const Size& anchor)
{
    // 32-bit, as the position and anchor are handed over.
    const std::int32_t dx =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(x) - static_cast<std::uint32_t>(anchor.width));
    // The subtraction is unsigned so that overflow wraps instead of being undefined: y = 3 with an
    // anchor height of 5 gives 4294967294, which reads back as -2.
    const std::int32_t dy =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(y) - static_cast<std::uint32_t>(anchor.height));
    // The positive part of the shift is where the image is entered, the negative part is how much
    // of the patch is skipped. dx = 4 gives xs = 4 and xk = 0; dx = -2 gives xs = 0 and xk = 2.
    const std::size_t xs = dx > 0 ? std::size_t(dx) : 0;
    const std::size_t ys = dy > 0 ? std::size_t(dy) : 0;
    // Widened before negating, since the negative of the smallest 32-bit value does not fit in 32
    // bits.
    const std::size_t xk = dx < 0 ? std::size_t(-std::int64_t{dx}) : 0;
    const std::size_t yk = dy < 0 ? std::size_t(-std::int64_t{dy}) : 0;
    // Keeps image.width() - xs and image.height() - ys below from wrapping. Equality passes and
    // leaves zero columns or rows.
    if (xs > image.width() || ys > image.height()) return;
    // A patch wholly left of or above the image: nothing outside it is read.
    if (xk >= patch.width() || yk >= patch.height()) return;
    // What is left of the patch or of the image, whichever is less: a patch 8 wide at xs = 97 in
    // an image 100 wide adds 3 columns, and with xk = 2 at xs = 0 it adds 6.
    const std::size_t columns = std::min(patch.width() - xk, image.width() - xs);
    const std::size_t rows = std::min(patch.height() - yk, image.height() - ys);
    const T* source = patch.devicePixel(Size{xk, yk});
    T* destination = image.devicePixel(Size{xs, ys});
    // The strides are the full widths of patch and image, not the clipped column count, so each
    // row steps correctly past the part cut off.
    math.launchAddInplaceKernel(source, patch.width(), image.width(), rows, columns, destination);
}

template <typename T>
void CudaPatchEngine<T>::addPatch(RawImage<T>& image, const int& x, const int& y, const RawImage<T>& patch)
{
    // Widened with the sign: a negative position is huge and adds nothing.
    const std::size_t px = static_cast<std::size_t>(std::int64_t{x});
    const std::size_t py = static_cast<std::size_t>(std::int64_t{y});
    // A position of -1 has become 2^64 - 1 and returns here, so a patch that overlaps the left or
    // top edge is dropped whole, where addPatchAnchored would clip it. The test also keeps the
    // subtractions below from wrapping.
    if (px > image.width() || py > image.height()) return;
    const std::size_t columns = std::min(patch.width(), image.width() - px);
    const std::size_t rows = std::min(patch.height(), image.height() - py);
    const T* source = patch.deviceData();
    T* destination = image.devicePixel(Size{px, py});
    math.launchAddInplaceKernel(source, patch.width(), image.width(), rows, columns, destination);
}

template <typename T>
void CudaPatchEngine<T>::addPatchToImage(RawImage<T>& image, const BatchImage<std::uint64_t>& positions,
                                         const Size& offset, const Size& step, const int& count,
                                         const BatchImage<T>& patches)
{
    // The count is the caller's and is not compared with either batch's own count; it must not be
    // negative, as the cast would turn -1 into 4294967295.
    patchLauncher.launchAddPatchesToImageKernel(
        batchStart(patches), patches.width, patches.height, offset.width, offset.height, batchStart(positions),
        step.width, step.height, static_cast<std::uint32_t>(count), image.width(), image.height(), image.deviceData());
}

template <typename T>
void CudaPatchEngine<T>::cutImagePatchesAndMultiply(const RawImage<T>& image,
                                                    const BatchImage<std::uint64_t>& positions, const Size& grid,
                                                    const Size& step, const int& count, const BatchImage<T>& factors,
                                                    BatchImage<T>& patches)
{
    // The window cut from the image has no parameter of its own: its size is that of the output
    // batch. The factors go over without their dimensions, unlike in multiplyAddPatchesToImage.
    patchLauncher.launchCutImagePatchesAndMultiplyKernel(
        image.deviceData(), image.width(), image.height(), patches.width, patches.height, batchStart(positions),
        grid.width, grid.height, step.width, step.height, static_cast<std::uint32_t>(count), batchStart(factors),
        batchStart(patches));
}

template <typename T>
void CudaPatchEngine<T>::cutImagePatchesAndPad(const RawImage<T>& image, const BatchImage<std::uint64_t>& positions,
                                               const Size& windowSize, const Size& step, const int& count,
                                               const Size& padOffset, BatchImage<T>& patches)
{
    // The padding offset reaches the kernel only through this address. With patches 16 wide and an
    // offset of 2 across and 3 down, writing starts 3 * 16 + 2 = 50 elements into the first patch.
    // The window plus the offset has to fit in a patch, which is not checked here.
    T* destination = batchStart(patches) + padOffset.height * patches.width + padOffset.width;
    patchLauncher.launchCutImagePatchesAndPadKernel(image.deviceData(), image.width(), image.height(),
                                                    batchStart(positions), step.width, step.height,
                                                    static_cast<std::uint32_t>(count), windowSize.width,
                                                    windowSize.height, patches.width, patches.height, destination);
}

template <typename T>
void CudaPatchEngine<T>::multiplyAddPatchesToImage(const BatchImage<T>& patches, const BatchImage<T>& factors,
                                                   const BatchImage<std::uint64_t>& positions, const Size& grid,
                                                   const Size& step, const int& count, RawImage<T>& image)
{
    patchLauncher.launchMultiplyAddPatchesToImageKernel(
        batchStart(patches), patches.width, patches.height, batchStart(factors), factors.width, factors.height,
        batchStart(positions), grid.width, grid.height, step.width, step.height, static_cast<std::uint32_t>(count),
        image.width(), image.height(), image.deviceData());
}

// The bodies are visible only in this file, so these instantiations supply the ones that the
// header's extern declarations promise; another element type would need its own line here.
template class CudaPatchEngine<float>;
template class CudaPatchEngine<double>;
