/*
 * Runs row, column and two-dimensional Gaussian correlations on the device. Each filter has the
 * resize engine make a padded copy, points the source at the image's first pixel inside that copy,
 * and launches a kernel whose output has the image's own size. The row and column filters fill a
 * new image, while the blur writes back into its argument. The margins are worked out from the
 * kernel's anchor, so anchor and padding must change together.
 */
#include "cuda/CudaFilterEngine.h"

#include <cstdint>

#include "calculation/engines/IResizeEngine.h"
#include "cuda/KernelLaunchTable.h"
#include "cuda/KernelLaunchers.h"
#include "interface/GpuCalls.h"
#include "interface/Status.h"

namespace {

using Size = GeneralSize<std::size_t>;

std::int64_t signedOf(std::size_t value)
{
    return static_cast<std::int64_t>(value);
}

}  // namespace

template <typename T>
RawImage<T> makeGaussianKernel(std::size_t n, T sigma)
{
    // An even size, 0 included, is refused here, which leaves 1 as the sole size the next check
    // can catch.
    if (n % 2 == 0) throw Status("kernelSize must be odd.", "", 0);
    if (n < 3) throw Status("kernelSize must be greater than or equal to 3.", "", 0);
    RawImage<T> kernel(Size{n, n});
    // This is -1 / (2 * sigma^2), the factor of the squared distance in a Gaussian's exponent: a
    // sigma of 2 gives -0.125.
    const T coefficient = T(-1) / ((sigma + sigma) * sigma);
    launchGaussianKernel<T>(n, coefficient, kernel.deviceData());
    return kernel;
}

template <typename T>
CudaFilterEngine<T>::CudaFilterEngine(ICalculationStepsDelegate<T>* delegate)
    : IPPFilterEngine<T>(delegate),
      delegate(delegate)
{
}

template <typename T>
RawImage<T> CudaFilterEngine<T>::rowFilter(const RawImage<T>& image, const RawImage<T>& kernel)
{
    if (kernel.height() != 1) throw Status("Invalid parameters", "rowFilter: kernel must have only one row", 0);
    const std::size_t length = kernel.width();
    const std::size_t anchor = length / 2;
    // The copy gets margin columns before the image and anchor columns after it. A kernel of 4 has
    // anchor 2 and margin 1, so a row of 10 becomes 13 wide: 1 before, 2 after.
    const std::size_t margin = length - 1 - anchor;
    const RawImage<T> padded =
        delegate->resizeEngine()->padImage(image, Size{image.width() + length - 1, image.height()}, Size{margin, 0});
    RawImage<T> result(image.size());
    // Skips the left margin, so that the first output pixel lines up with the first image pixel.
    // The padded width goes along as the row step, because source rows are longer than result
    // rows.
    const T* source = padded.devicePixel(Size{margin, 0});
    checkNppStatus(launchOrNoDevice(kernelLaunches<T>().filter.rowCorrelation, source, signedOf(padded.width()),
                                    result.deviceData(), image.width(), image.height(), kernel.deviceData(),
                                    signedOf(length), signedOf(anchor)));
    return result;
}

template <typename T>
RawImage<T> CudaFilterEngine<T>::columnFilter(const RawImage<T>& image, const RawImage<T>& kernel)
{
    if (kernel.width() != 1) throw Status("Invalid parameters", "columnFilter: kernel must have only one column", 0);
    const std::size_t length = kernel.height();
    const std::size_t anchor = length / 2;
    // The same split as in rowFilter, but in rows: a kernel of 5 has anchor 2 and margin 2, so 10
    // rows become 14.
    const std::size_t margin = length - 1 - anchor;
    const RawImage<T> padded =
        delegate->resizeEngine()->padImage(image, Size{image.width(), image.height() + length - 1}, Size{0, margin});
    RawImage<T> result(image.size());
    const T* source = padded.devicePixel(Size{0, margin});
    checkNppStatus(launchOrNoDevice(kernelLaunches<T>().filter.columnCorrelation, source, signedOf(padded.width()),
                                    result.deviceData(), image.width(), image.height(), kernel.deviceData(),
                                    signedOf(length), signedOf(anchor)));
    return result;
}

template <typename T>
RawImage<T> CudaFilterEngine<T>::gaussianBlurShared(RawImage<T>& image, std::size_t kernelSize, T sigma)
{
    // Made first, so that a bad kernel size throws before the image is touched.
    const RawImage<T> kernel = ::makeGaussianKernel<T>(kernelSize, sigma);
    const std::size_t kw = kernel.width();
    const std::size_t kh = kernel.height();
    const Size anchor{(kw - 1) / 2, (kh - 1) / 2};
    const Size offset{kw - 1 - anchor.width, kh - 1 - anchor.height};
    // The blur needs this separate source: written straight over its own input, it would read
    // neighbours that are already blurred.
    const RawImage<T> padded =
        delegate->resizeEngine()->padImage(image, Size{image.width() + kw - 1, image.height() + kh - 1}, offset);
    const T* source = padded.devicePixel(offset);
    checkNppStatus(launchOrNoDevice(kernelLaunches<T>().filter.planeCorrelation, source, signedOf(padded.width()),
                                    image.deviceData(), image.width(), image.height(), kernel.deviceData(),
                                    signedOf(kw), signedOf(kh), signedOf(anchor.width), signedOf(anchor.height)));
    return image;
}

template RawImage<float> makeGaussianKernel<float>(std::size_t, float);
template RawImage<double> makeGaussianKernel<double>(std::size_t, double);
template class CudaFilterEngine<float>;
template class CudaFilterEngine<double>;
