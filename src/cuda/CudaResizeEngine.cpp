/*
 * Pads and cuts with one strided copy kernel: padding aims the destination into a larger zeroed
 * image, cutting aims the source into the larger image. Arguments are checked on the host first,
 * so a refused call throws Status before any result is allocated.
 */
#include "cuda/CudaResizeEngine.h"

#include <algorithm>
#include <cstdint>

#include "interface/Status.h"

namespace {
constexpr const char* incorrect = "Incorrect parameter";
}

template <typename T>
CudaResizeEngine<T>::CudaResizeEngine() = default;

template <typename T>
CudaResizeEngine<T>::~CudaResizeEngine() = default;

template <typename T>
RawImage<T> CudaResizeEngine<T>::padImage(const RawImage<T>& image, const Size& size, const Size& offset) const
{
    if (image.isEmpty()) throw Status(incorrect, "padImage: Source image cannot be empty");
    if (image.width() > size.width && image.height() > size.height)
        throw Status(incorrect, "padImage: Destination image is too small to hold source image");
    // A negative offset widened to 64 bits would wrap the result's size.
    if (offset.width > SIZE_MAX - image.width() || offset.height > SIZE_MAX - image.height())
        throw Status(incorrect, "padImage: Offset places the source outside the result");
    // Each side grows to hold the shifted source if the requested size does not: a source 100 wide
    // at offset 20 with a requested width of 110 gives 120.
    const Size resultSize{std::max(size.width, image.width() + offset.width),
                          std::max(size.height, image.height() + offset.height)};
    // The zero fill is the padding itself, as the copy below writes only the source's rectangle.
    RawImage<T> result(resultSize, T(0));
    T* destination = result.deviceData() + offset.height * resultSize.width + offset.width;
    launcher.launchCopyKernel(image.deviceData(), image.width(), resultSize.width, image.height(), image.width(),
                              destination);
    return result;
}

template <typename T>
RawImage<T> CudaResizeEngine<T>::cutImage(const RawImage<T>& image, const Size& size, const Size& offset) const
{
    if (image.isEmpty()) throw Status(incorrect, "cutImage: Source image cannot be empty");
    if (size.width == 0 || size.height == 0) throw Status(incorrect, "cutImage: Size cannot be empty");
    // Compares by subtraction because offset + size could wrap; the offset test in front of each
    // subtraction keeps that from wrapping too.
    if (offset.width > image.width() || size.width > image.width() - offset.width || offset.height > image.height() ||
        size.height > image.height() - offset.height)
        throw Status(incorrect, "cutImage: Specified image doesn't fit inside source image");
    RawImage<T> result(size);
    const T* source = image.deviceData() + offset.height * image.width() + offset.width;
    // Rows are read at the source's full width and written packed at size.width.
    launcher.launchCopyKernel(source, image.width(), size.width, size.height, size.width, result.deviceData());
    return result;
}

template class CudaResizeEngine<float>;
template class CudaResizeEngine<double>;
