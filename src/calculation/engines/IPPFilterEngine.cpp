/*
 * Convolves single images with one- and two-dimensional kernels and builds blurs, derivatives, an
 * edge mask and a bilateral filter. Each convolution first copies the image onto a larger
 * zero-padded canvas, then filters from the point where the image begins in it, so the kernel may
 * reach past the border. The two-dimensional operations prepare a kernel and share one padding
 * step and one filter call, which writes to a fresh image or back into the argument. Padding,
 * border, arithmetic and threshold work goes to other engines through the delegate pointer, the
 * only state kept. The bilateral filter stands apart: it needs no canvas and loops over rows in
 * parallel.
 */
#include "calculation/engines/IPPFilterEngine.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

#include "calculation/engines/ExpOfNonPositive.h"
#include "calculation/engines/IMaskEngine.h"
#include "calculation/engines/IMathEngine.h"
#include "calculation/engines/IPatchEngine.h"
#include "calculation/engines/IResizeEngine.h"
#include "platform/Convolution.h"

namespace {

// The argument must not be above 0, since the float branch relies on it. The bilateral filter
// meets this by negating a square and dividing by 2 * sigma * sigma.
template <typename T>
T rangeWeight(T x)
{
    if constexpr (std::is_same_v<T, float>)
        return expOfNonPositive(x);
    else
        return std::exp(x);
}

using Size = GeneralSize<std::size_t>;

constexpr const char* invalidParameters = "Invalid parameters";
constexpr const char* calculationError = "Calculation error";

// Leading margin of a zero-padded canvas: the filter reads (k - 1 - anchor)
// samples before pixel 0. A zero length is left to the padding to refuse.
std::size_t leadingMargin(std::size_t k, std::size_t anchor)
{
    // With k = 5 and anchor 2 the margin is 2; with k = 4 and anchor 2 it is 1, leaving 2 of the 3
    // extra samples on the far side. The zero test comes first because k - 1 would wrap around in
    // unsigned arithmetic.
    return k == 0 ? 0 : k - 1 - anchor;
}

// Narrows without a check, so callers must keep sizes and byte steps within the range of int.
int toInt(std::size_t value)
{
    return static_cast<int>(value);
}

// Distance between rows in bytes, not elements. It holds for images with one element per pixel and
// rows stored back to back.
template <typename T>
int rowStep(const RawImage<T>& image)
{
    return toInt(image.width() * sizeof(T));
}

// Sizes 3, 5 and 7 pass; 1 and 4 throw. A negative sigma passes and acts like its absolute value,
// because the kernel uses only its square.
void checkGaussianArguments(const char* operation, std::size_t kernelSize, double sigma)
{
    if (kernelSize % 2 == 0 || kernelSize < 3)
        throw Status("kernelSize must be odd and greater than or equal to 3.", "", static_cast<int>(kernelSize));
    // Sigma 0 makes every weight 0 / 0 and the image NaN.
    if (sigma == 0 || !std::isfinite(sigma))
        throw Status(invalidParameters, std::string(operation) + ": sigma must be finite and non-zero", 0);
}

// The two five-tap sequences of the derivative filter.
constexpr double smoothingTaps[5] = {0.037659, 0.249153, 0.426375, 0.249153, 0.037659};
// These are antisymmetric and cancel out, so a flat area away from the border gives about 0. The
// smoothing taps sum to 0.999999 and so keep the level across the other axis.
constexpr double derivativeTaps[5] = {-0.109604, -0.276691, 0, 0.276691, 0.109604};

}  // namespace

template <typename T>
RawImage<T> IPPFilterEngine<T>::rowFilter(const RawImage<T>& image, const RawImage<T>& kernel)
{
    if (kernel.height() != 1) throw Status(invalidParameters, "rowFilter: kernel must have only one row", 0);
    const std::size_t k = kernel.width();
    const std::size_t anchor = k / 2;
    // The canvas is k - 1 columns wider than the image: width 10 and k = 5 give 14 columns, with
    // the image starting at column 2.
    RawImage<T> canvas = delegate->resizeEngine()->padImage(image, {image.width() + k - 1, image.height()},
                                                            {leadingMargin(k, anchor), 0});
    RawImage<T> result(image.size());
    // The source pointer is the image's first pixel inside the canvas, not the canvas corner. The
    // step must be the canvas's own, as its rows are longer than those of the result.
    int status =
        filterRow(canvas.pixel({leadingMargin(k, anchor), 0}), rowStep(canvas), result.pixel({0, 0}), rowStep(result),
                  toInt(image.width()), toInt(image.height()), kernel.pixel({0, 0}), toInt(k), toInt(anchor));
    if (status != convolutionOk)
        throw Status(calculationError, "rowFilter: Error occurred during row filter operation", status);
    return result;
}

template <typename T>
RawImage<T> IPPFilterEngine<T>::columnFilter(const RawImage<T>& image, const RawImage<T>& kernel)
{
    if (kernel.width() != 1) throw Status(invalidParameters, "columnFilter: kernel must have only one column", 0);
    const std::size_t k = kernel.height();
    const std::size_t anchor = k / 2;
    // Only the height grows here, so the canvas and the result have equal row steps and the margin
    // is whole rows above and below.
    RawImage<T> canvas = delegate->resizeEngine()->padImage(image, {image.width(), image.height() + k - 1},
                                                            {0, leadingMargin(k, anchor)});
    RawImage<T> result(image.size());
    int status = filterColumn(canvas.pixel({0, leadingMargin(k, anchor)}), rowStep(canvas), result.pixel({0, 0}),
                              rowStep(result), toInt(image.width()), toInt(image.height()), kernel.pixel({0, 0}),
                              toInt(k), toInt(anchor));
    if (status != convolutionOk)
        throw Status(calculationError, "columnFilter: Error occurred during column filter operation", status);
    return result;
}

namespace {

// The canvas of the 2-D filter and where pixel (0, 0) sits in it.
template <typename T>
struct Padded2D {
    RawImage<T> canvas;
    // Margin before the image on each axis, equal to kernel side - 1 - anchor.
    Size offset;
    Size anchor;
};

// A 4 x 3 kernel gives margins 3 x 2, anchor 1 x 1 and offset 2 x 1. The anchor is (k - 1) / 2,
// while the row and column filters use k / 2, so the two differ for even sides: 1 against 2 for k
// = 4.
template <typename T>
Padded2D<T> padFor2D(IResizeEngine<T>* resize, const RawImage<T>& image, const RawImage<T>& kernel)
{
    // A kernel with a zero side fails here, as a negative margin.
    const Size margins = kernel.size().shrunkBy(1);
    const Size anchor{margins.width / 2, margins.height / 2};
    const Size offset = margins - anchor;
    return {resize->padImage(image, image.size().elementwiseSum(margins), offset), offset, anchor};
}

// The destination sets how many pixels are computed, so it must have the size of the image that
// was padded.
template <typename T>
void run2D(const Padded2D<T>& padded, const RawImage<T>& kernel, RawImage<T>& destination)
{
    int status = filter2D(padded.canvas.pixel(padded.offset), rowStep(padded.canvas), destination.pixel({0, 0}),
                          rowStep(destination), toInt(destination.width()), toInt(destination.height()),
                          kernel.pixel({0, 0}), toInt(kernel.width()), toInt(kernel.height()),
                          toInt(padded.anchor.width), toInt(padded.anchor.height));
    if (status != convolutionOk)
        throw Status(calculationError, "gaussianFilter: Error occurred during ippiFilter() operation", status);
}

}  // namespace

template <typename T>
RawImage<T> IPPFilterEngine<T>::gaussianFilter(const RawImage<T>& image, const RawImage<T>& kernel)
{
    Padded2D<T> padded = padFor2D(delegate->resizeEngine(), image, kernel);
    RawImage<T> result(image.size());
    run2D(padded, kernel, result);
    return result;
}

template <typename T>
RawImage<T> IPPFilterEngine<T>::gaussianFilterInplace(RawImage<T>& image, const RawImage<T>& kernel)
{
    // The canvas is a copy, so writing into the image never feeds back.
    Padded2D<T> padded = padFor2D(delegate->resizeEngine(), image, kernel);
    run2D(padded, kernel, image);
    return image;
}

// The kernel is all ones and nothing divides by its area, so each output is a window sum: a 3 x 3
// kernel over a constant 2 gives 18 away from the border.
template <typename T>
RawImage<T> IPPFilterEngine<T>::lowpassFilter(const RawImage<T>& image, const Size& kernelSize)
{
    if (kernelSize.width > image.width() && kernelSize.height > image.height())
        throw Status(invalidParameters, "lowpassFilter: kernel must be smaller than image", 0);
    return gaussianFilter(image, RawImage<T>(kernelSize, T(1)));
}

template <typename T>
RawImage<T> IPPFilterEngine<T>::makeGaussianKernel(std::size_t kernelSize, T sigma)
{
    RawImage<T> kernel(Size{kernelSize, kernelSize});
    T* values = kernel.pixel({0, 0});
    // Signed, so that the offsets left of and above the centre come out negative instead of
    // wrapping.
    const std::ptrdiff_t centre = (static_cast<std::ptrdiff_t>(kernelSize) - 1) / 2;
    const T denominator = (sigma + sigma) * sigma;
    T sum = 0;
    for (std::ptrdiff_t y = 0; y < static_cast<std::ptrdiff_t>(kernelSize); ++y) {
        for (std::ptrdiff_t x = 0; x < static_cast<std::ptrdiff_t>(kernelSize); ++x) {
            const std::ptrdiff_t d = (y - centre) * (y - centre) + (x - centre) * (x - centre);
            const T value = std::exp(static_cast<T>(-d) / denominator);
            values[y * static_cast<std::ptrdiff_t>(kernelSize) + x] = value;
            sum += value;
        }
    }
    // For size 3 and sigma 1 the raw weights are 1 at the centre, 0.6065 at the sides and 0.3679
    // at the corners. They sum to about 4.898, so the centre becomes about 0.204.
    if (sum != 0) {
        for (std::size_t i = 0; i < kernelSize * kernelSize; ++i) values[i] /= sum;
    }
    return kernel;
}

template <typename T>
RawImage<T> IPPFilterEngine<T>::gaussianBlur(const RawImage<T>& image, std::size_t kernelSize, T sigma)
{
    checkGaussianArguments("gaussianBlur", kernelSize, sigma);
    // The zeros outside the image count at full weight, so borders darken: with size 3 and sigma
    // 1, the corner of a flat image keeps about 0.53 of its value.
    return gaussianFilter(image, makeGaussianKernel(kernelSize, sigma));
}

// The result replaces the caller's pixels. The arguments are checked first, so a bad size or sigma
// leaves the image as it was.
template <typename T>
RawImage<T> IPPFilterEngine<T>::gaussianBlurShared(RawImage<T>& image, std::size_t kernelSize, T sigma)
{
    checkGaussianArguments("gaussianBlurShared", kernelSize, sigma);
    return gaussianFilterInplace(image, makeGaussianKernel(kernelSize, sigma));
}

template <typename T>
RawImage<T> IPPFilterEngine<T>::derivativeFilter(const RawImage<T>& image, int direction)
{
    // One 5 x 5 pass with the product of the two tap sequences, in place of a row pass and a
    // column pass.
    RawImage<T> kernel(Size{5, 5});
    T* k = kernel.pixel({0, 0});
    for (int j = 0; j < 5; ++j) {
        for (int i = 0; i < 5; ++i) {
            // Direction 3 differentiates along y (rows), every other along x.
            k[j * 5 + i] = direction == 3 ? T(derivativeTaps[j]) * T(smoothingTaps[i])
                                          : T(smoothingTaps[j]) * T(derivativeTaps[i]);
        }
    }
    return gaussianFilter(image, kernel);
}

template <typename T>
RawImage<T> IPPFilterEngine<T>::replicateBorderInplace(RawImage<T>& image)
{
    const std::size_t w = image.width();
    const std::size_t h = image.height();
    // In a 3 x 3 image the inner ring is the single centre pixel, which ends up everywhere. With
    // two rows, row h - 2 would itself be a border row.
    if (w < 3 || h < 3) throw Status("replicateBorderInplace", "Image should be larger then 2x2", 0);
    IPatchEngine<T>* patch = delegate->patchEngine();
    // Rows first, so each corner ends up equal to its diagonal neighbour.
    patch->insertRow(image, patch->selectRowRange(image, 1, 1), 0);
    patch->insertRow(image, patch->selectRowRange(image, toInt(h - 2), 1), toInt(h - 1));
    // The full height is copied, corners included: (0, 0) takes (1, 0), which the row step has
    // already set to the old (1, 1).
    patch->copyRegion(image, {0, 0}, image, {1, 0}, {1, h});
    patch->copyRegion(image, {w - 1, 0}, image, {w - 2, 0}, {1, h});
    return image;
}

template <typename T>
RawImage<T> IPPFilterEngine<T>::edgeMask(const RawImage<T>& image, T level)
{
    // The weights are scaled so that a ramp rising by 1 per pixel gives a gradient of size 1:
    // (0.125 + 0.25 + 0.125) * 2.
    const T kx[9] = {T(0.125), 0, T(-0.125), T(0.25), 0, T(-0.25), T(0.125), 0, T(-0.125)};
    const T ky[9] = {T(0.125), T(0.25), T(0.125), 0, 0, 0, T(-0.125), T(-0.25), T(-0.125)};
    IMathEngine<T>* math = delegate->mathEngine();
    // Squared and summed in place: on a whole image every fresh buffer
    // costs more in page faults than the arithmetic does.
    RawImage<T> g = gaussianFilter(image, RawImage<T>(kx, Size{3, 3}));
    // The zero padding makes a false edge along the border: a flat image of 8 would give 4 in its
    // first column. The ring is overwritten before squaring, so this reaches neither the mean nor
    // the mask.
    replicateBorderInplace(g);
    math->multiplyInplace(g, g);
    {
        RawImage<T> gy = gaussianFilter(image, RawImage<T>(ky, Size{3, 3}));
        replicateBorderInplace(gy);
        math->multiplyInplace(gy, gy);
        math->addInplace(g, gy);
    }
    T threshold;
    // The level is a gradient magnitude, but g holds squared magnitudes, so the level is squared
    // rather than taking a root per pixel: 0.5 becomes 0.25. Level 0 asks for an automatic
    // threshold.
    if (level != 0) {
        threshold = std::pow(level, T(2));
    } else {
        // Four times the mean square, or twice the root mean square gradient: a mean of 0.01 gives
        // 0.04, a magnitude of 0.2. The border step has refused images under 3 x 3, so the count
        // is not zero.
        threshold = T(4) * math->sum(g) / static_cast<T>(g.width() * g.height());
    }
    IMaskEngine<T>* mask = delegate->maskEngine();
    mask->thresholdToValue(g, g, threshold, 0, T(1));
    mask->thresholdToValue(g, g, T(1), 1, T(0));
    return g;
}

// Each output is the mean of the pixels within the radius, weighted by distance in space and by
// difference in value. Neighbours outside the image are left out and the sum of weights shrinks
// with them, so borders do not darken.
template <typename T>
RawImage<T> IPPFilterEngine<T>::bilateralFilter(const RawImage<T>& image, int radius, T spatialSigma, T rangeSigma)
{
    // A negative radius would size the table negatively, and a zero sigma
    // makes the centre weight 0 / 0.
    if (radius < 0) throw Status(invalidParameters, "bilateralFilter: radius must not be negative", 0);
    // NaN compares unequal to 0 and needs its own test. An infinite sigma passes and makes every
    // spatial weight 1.
    if (spatialSigma == 0 || std::isnan(spatialSigma))
        throw Status(invalidParameters, "bilateralFilter: spatialSigma must be non-zero", 0);
    if (rangeSigma == 0 || std::isnan(rangeSigma))
        throw Status(invalidParameters, "bilateralFilter: rangeSigma must be non-zero", 0);

    const std::ptrdiff_t w = static_cast<std::ptrdiff_t>(image.width());
    const std::ptrdiff_t h = static_cast<std::ptrdiff_t>(image.height());
    RawImage<T> result(image.size());
    if (w == 0 || h == 0) return result;
    const T* in = image.pixel({0, 0});
    T* out = result.pixel({0, 0});
    const T rangeDenominator = (rangeSigma + rangeSigma) * rangeSigma;

    const std::ptrdiff_t r = radius;
    const std::ptrdiff_t n = 2 * r + 1;
    // Spatial weights depend only on the offset, so they are computed once. With radius 2 the
    // table is 5 x 5, and dy = 0, dx = -2 sits at index 10.
    RawImage<T> table(Size{static_cast<std::size_t>(n), static_cast<std::size_t>(n)});
    T* spatial = table.pixel({0, 0});
    const T spatialDenominator = spatialSigma * (spatialSigma + spatialSigma);
    for (std::ptrdiff_t dy = -r; dy <= r; ++dy) {
        for (std::ptrdiff_t dx = -r; dx <= r; ++dx)
            spatial[(r + dy) * n + r + dx] = std::exp(static_cast<T>(-(dy * dy + dx * dx)) / spatialDenominator);
    }

    // Columns whose whole neighbourhood lies inside the row: there the sums
    // run over each offset along the row, which vectorises; each pixel still
    // adds its neighbours in the same order (rows, then columns). In double
    // the weights are library calls and every pixel goes the direct way.
    const std::ptrdiff_t innerBegin = std::is_same_v<T, float> ? std::min(r, w) : w;
    // Width 10 and radius 2 give inner columns 2 to 7. Width 3 gives an empty range at 2, and the
    // two clipped loops still cover each column once. In double both bounds equal w, so the first
    // loop takes the whole row.
    const std::ptrdiff_t innerEnd = std::max(innerBegin, w - r);
    auto clippedPixel = [&](std::ptrdiff_t x, std::ptrdiff_t y, std::ptrdiff_t y0, std::ptrdiff_t y1) {
        const T centre = in[y * w + x];
        const std::ptrdiff_t x0 = std::max<std::ptrdiff_t>(0, x - r);
        const std::ptrdiff_t x1 = std::min<std::ptrdiff_t>(w - 1, x + r);
        T sumW = 0;
        T sumWV = 0;
        for (std::ptrdiff_t j = y0; j <= y1; ++j) {
            // Shifted by r - x so that the image column i indexes it directly: for x = 5, r = 2
            // and i = 4 it reads table column 1, which is dx = -1.
            const T* spatialRow = spatial + (r + j - y) * n + r - x;
            for (std::ptrdiff_t i = x0; i <= x1; ++i) {
                const T value = in[j * w + i];
                const T difference = value - centre;
                const T weight = rangeWeight(-(difference * difference) / rangeDenominator) * spatialRow[i];
                sumW += weight;
                sumWV += value * weight;
            }
        }
        out[y * w + x] = sumWV / sumW;
    };

#pragma omp parallel
    {
        // Each thread has its own sums, allocated once and reused for its rows. They are as long
        // as a row, so x indexes them without an offset.
        std::vector<T> sumW(static_cast<std::size_t>(w));
        std::vector<T> sumWV(static_cast<std::size_t>(w));
#pragma omp for schedule(static)
        // A row reads only the input and writes only its own output row, so the split among
        // threads does not change the result.
        for (std::ptrdiff_t y = 0; y < h; ++y) {
            const std::ptrdiff_t y0 = std::max<std::ptrdiff_t>(0, y - r);
            const std::ptrdiff_t y1 = std::min<std::ptrdiff_t>(h - 1, y + r);
            for (std::ptrdiff_t x = 0; x < innerBegin; ++x) clippedPixel(x, y, y0, y1);
            const T* centres = in + y * w;
            T* sw = sumW.data();
            T* swv = sumWV.data();
            // Clears what the thread's previous row left behind; without it the sums would carry
            // over.
            std::fill(sw + innerBegin, sw + innerEnd, T(0));
            std::fill(swv + innerBegin, swv + innerEnd, T(0));
            for (std::ptrdiff_t j = y0; j <= y1; ++j)
                for (std::ptrdiff_t dx = -r; dx <= r; ++dx) {
                    const T spatialWeight = spatial[(r + j - y) * n + r + dx];
                    // x + dx stays inside the row, because x runs from r to w - r - 1 and dx from
                    // -r to r. That is why no clipping is needed here.
                    const T* values = in + j * w + dx;
                    for (std::ptrdiff_t x = innerBegin; x < innerEnd; ++x) {
                        const T value = values[x];
                        const T difference = value - centres[x];
                        const T weight = rangeWeight(-(difference * difference) / rangeDenominator) * spatialWeight;
                        sw[x] += weight;
                        swv[x] += value * weight;
                    }
                }
            for (std::ptrdiff_t x = innerBegin; x < innerEnd; ++x) out[y * w + x] = swv[x] / sw[x];
            for (std::ptrdiff_t x = innerEnd; x < w; ++x) clippedPixel(x, y, y0, y1);
        }
    }
    return result;
}

// Matches the extern declarations in the header. It instantiates only the members defined up to
// here, so denoising has its own instantiations beside its definition.
template class IPPFilterEngine<float>;
template class IPPFilterEngine<double>;
