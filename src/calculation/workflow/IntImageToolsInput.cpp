// The integer input turned into the real image, channels and clipped-highlight
// masks the estimation works on.

#include <cstdint>
#include <limits>

#include "calculation/engines/ICalculationStepsDelegate.h"
#include "calculation/engines/IImageEngine.h"
#include "calculation/engines/IMaskEngine.h"
#include "calculation/engines/IMathEngine.h"
#include "calculation/engines/ISortEngine.h"
#include "calculation/estimation/GrayscaleForEstimation.h"
#include "calculation/olamat/OverlapAddMatrix.h"
#include "calculation/olamat/TileGeometry.h"
#include "calculation/olamat/Windows.h"
#include "calculation/workflow/CPUCalculationWorkflow.h"
#include "calculation/workflow/IntImageTools.h"
#include "interface/Log.h"
#include "interface/Status.h"

namespace {
using Size = GeneralSize<std::size_t>;

// Returns the Status instead of throwing it, so the throw stays visible at each call.
Status inputError(const char* message)
{
    return Status("Incorrect parameters", message, 0);
}

// The fields of an IntImage are the host's: a count that overflows or a
// buffer shorter than the geometry is refused before a sample is read.
template <typename P>
std::uint64_t checkedSampleCount(const IntImage<P>& input)
{
    // Only the channel count is refused at zero; a zero width or height passes and yields 0
    // samples.
    if (input.channels == 0) throw inputError("toRawImage: image has no channels");
    std::uint64_t pixels = 0, samples = 0, bytes = 0;
    // Each product feeds the next, and the short circuit stops at the first one that wraps, so no
    // later step uses a wrapped value.
    if (__builtin_mul_overflow(input.width, input.height, &pixels) ||
        __builtin_mul_overflow(pixels, input.channels, &samples) ||
        __builtin_mul_overflow(samples, std::uint64_t(sizeof(P)), &bytes))
        throw inputError("toRawImage: image size overflows");
    // A buffer longer than needed is accepted. A 4 x 2 image with 3 channels of 16 bits has 24
    // samples and needs 48 bytes, so 47 are refused. With no samples, a null buffer is allowed.
    if (samples != 0 && (!input.data() || input.byteSize < bytes))
        throw inputError("toRawImage: image buffer is smaller than its size");
    return samples;
}

// The box of ones blurred over a clip map counts the clipped samples under
// the PSF at every pixel; below 1 - threshold means none.
template <typename T>
RawImage<T> maskFromClipMap(ICalculationStepsDelegate<T>* delegate, RawImage<T> clipMap, double threshold)
{
    // The mask is 1 where a pixel is usable and 0 where a clipped sample lies under the PSF. At
    // threshold 0.9 the limit is 0.1: a count of 0 passes even with a little convolution
    // round-off, and a count of 1 fails. The map is taken by value because it is overwritten.
    return delegate->maskEngine()->compareInplace(clipMap, static_cast<T>(1.0 - threshold), IMaskEngine<T>::lower);
}

// Builds the overlap-add operator that convolves an image with a PSF-sized box of ones, using the
// same box for every window of the grid.
template <typename T>
OverlapAddConst<T> boxOperator(ICalculationStepsDelegate<T>* delegate, ITransmitter* transmitter, const Size& imageSize,
                               const Size& gridSize, const CalculationParameters<T>& parameters)
{
    if (parameters.psfSize.isEmpty()) throw Status("Incorrect configuration parameters", "PSF size is empty", 0);
    // The record check stops these at the entry; direct callers meet them here.
    checkWindowOverlap(parameters.windowOverlap);
    // The grid and the overlap have to be checked before the next call, which derives the window
    // size and step from them.
    checkWindowGrid(gridSize);
    checkWindowStep(
        windowStepFor(windowSizeFor(imageSize, gridSize, parameters.windowOverlap), parameters.windowOverlap));
    // Left at ones instead of being scaled to sum to 1, so that the blurred clip map holds counts,
    // which maskFromClipMap relies on.
    const RawImage<T> box(parameters.psfSize, T(1));
    const Windows<T> windows(delegate, imageSize, gridSize, parameters.windowFunction, parameters.windowOverlap);
    return OverlapAddConst<T>(delegate, ImageGrid<T>(box, gridSize), 1, parameters.windowFunction, windows, transmitter,
                              RawImage<T>(), false);
}

}  // namespace

// Keeps the interleaved layout and every channel; only the sample type and the range change. For
// example, an 8-bit 51 becomes 0.2.
template <typename T, typename P>
RawImage<T> IntImageTools<T, P>::toRawImage(const IntImage<P>& input) const
{
    const std::uint64_t samples = checkedSampleCount(input);
    RawImage<T> result(Size{input.width, input.height}, input.channels, false);
    // checkedSampleCount lets a null buffer through when there are no samples, so the pointers
    // must not be used in that case.
    if (samples == 0) return result;
    // 2^bits - 1 formed in T: 2^32 in single precision, so the largest
    // 32-bit sample (also rounded to 2^32) still gives exactly 1.
    const T divisor = static_cast<T>(std::numeric_limits<P>::max());
    const P* in = input.data();
    T* out = result.data();
    const std::int64_t n = static_cast<std::int64_t>(samples);
#pragma omp parallel for schedule(static)
    for (std::int64_t i = 0; i < n; ++i) out[i] = static_cast<T>(in[i]) / divisor;
    return result;
}

// Makes the image the estimation works on in three steps: scale to [0, 1], linearize if asked,
// then reduce the channels. Linearizing comes before the reduction so that a grayscale mix is
// formed from linear values, not from gamma-encoded ones.
template <typename T, typename P>
RawImage<T> CPUCalculationWorkflow<T, P>::prepareInput(const IntImage<P>& input,
                                                       const CalculationParameters<T>& parameters) const
{
    RawImage<T> real = intImageTools_.toRawImage(input);
    if (parameters.linearizeInput) {
        if (parameters.logEnabled) MessageLog(1) << "Linearize input image via inverse gamma compression";
        real = engineSet->imageEngine()->gammaDecompress(real);
    }
    // 0 to 2 select that single channel and 4 mixes the channels to gray. Any other value, 3
    // included, keeps all the channels.
    switch (parameters.estimationChannels) {
    case 0:
    case 1:
    case 2:
        return engineSet->imageEngine()->getChannel(real, static_cast<std::uint64_t>(parameters.estimationChannels));
    case 4: return convertToGrayscale(real, parameters);
    default: return real;
    }
}

template <typename T, typename P>
RawImage<T> CPUCalculationWorkflow<T, P>::convertToGrayscale(const RawImage<T>& image,
                                                             const CalculationParameters<T>& parameters) const
{
    return grayscaleForKernelEstimation(engineSet, image, parameters);
}

// Builds one mask for the image, or returns an empty SmartImage when nothing reaches the
// saturation level. Each clipped sample rules out its whole PSF-sized neighborhood, because blur
// has spread its light that far: with a 5 x 5 PSF, one clipped pixel away from the borders clears
// 25 mask pixels.
template <typename T, typename P>
SmartImage<T> CPUCalculationWorkflow<T, P>::saturationMask(const RawImage<T>& image,
                                                           const CalculationParameters<T>& parameters) const
{
    const double threshold = parameters.saturationLevel;
    // NaN never counts as clipped.
    if (!(static_cast<double>(engineSet->sortEngine()->max(image)) >= threshold)) return SmartImage<T>();

    // 1 where a sample is at or above the threshold and 0 elsewhere, which is what lets the box
    // sum count them.
    const RawImage<T> clipMap =
        engineSet->maskEngine()->compare(image, static_cast<T>(threshold), IMaskEngine<T>::greaterEqual);
    // The grid is derived from this image's size and the PSF, whereas saturationMasks takes
    // windowGrid from the parameters.
    const Size grid = windowGridSize(image.size(), parameters.psfSize, static_cast<T>(parameters.windowOverlap));
    const OverlapAddConst<T> box = boxOperator(engineSet, transmitter, image.size(), grid, parameters);
    SmartImage<T> mask(maskFromClipMap(engineSet, box.mtimes(clipMap), threshold));
    // Tells a computed mask from the empty result returned above.
    mask.flag = true;
    return mask;
}

// Like saturationMask, but with one mask per channel, stored in channel order. A channel clipped
// on its own therefore does not remove pixels from the others.
template <typename T, typename P>
ChannelMasks<T> CPUCalculationWorkflow<T, P>::saturationMasks(const RawImage<T>& image,
                                                              const CalculationParameters<T>& parameters) const
{
    const double threshold = parameters.saturationLevel;
    const std::uint64_t channels = image.elementsPerPixel();
    ChannelMasks<T> result;
    // With no clipping in any channel, the list is still filled with masks of ones, so it can be
    // indexed by channel either way, and the operator below is not built.
    if (!(static_cast<double>(engineSet->sortEngine()->maxAllChannels(image)) >= threshold)) {
        for (std::uint64_t k = 0; k < channels; ++k) result.masks.push_back(RawImage<T>(image.size(), T(1)));
        return result;
    }

    // Set as soon as any channel clips, even if some of the masks turn out to be all ones.
    result.present = true;
    // Built once and reused for every channel, since the box and the windows do not depend on k.
    const OverlapAddConst<T> box = boxOperator(engineSet, transmitter, image.size(), parameters.windowGrid, parameters);
    for (std::uint64_t k = 0; k < channels; ++k) {
        RawImage<T> clipMap = engineSet->maskEngine()->compare(engineSet->imageEngine()->getChannel(image, k),
                                                               static_cast<T>(threshold), IMaskEngine<T>::greaterEqual);
        // A channel without clipped samples needs no convolution.
        if (engineSet->mathEngine()->sum(clipMap) > T(0)) clipMap = box.mtimes(clipMap);
        // When the convolution was skipped the map is all zeros, which at threshold 0.9 lies below
        // 0.1 and gives a mask of ones.
        result.masks.push_back(maskFromClipMap(engineSet, clipMap, threshold));
    }
    return result;
}

// Instantiates the members defined in this source for one pair of types. A member added above
// needs a line here too, or its callers in other units will not link. The body ends with its own
// semicolon, so the uses below have none.
#define VELK_INSTANTIATE_INPUT(T, P)                                                                              \
    template RawImage<T> IntImageTools<T, P>::toRawImage(const IntImage<P>&) const;                               \
    template RawImage<T> CPUCalculationWorkflow<T, P>::prepareInput(const IntImage<P>&,                           \
                                                                    const CalculationParameters<T>&) const;       \
    template RawImage<T> CPUCalculationWorkflow<T, P>::convertToGrayscale(const RawImage<T>&,                     \
                                                                          const CalculationParameters<T>&) const; \
    template SmartImage<T> CPUCalculationWorkflow<T, P>::saturationMask(const RawImage<T>&,                       \
                                                                        const CalculationParameters<T>&) const;   \
    template ChannelMasks<T> CPUCalculationWorkflow<T, P>::saturationMasks(const RawImage<T>&,                    \
                                                                           const CalculationParameters<T>&) const;

VELK_INSTANTIATE_INPUT(float, unsigned char)
VELK_INSTANTIATE_INPUT(float, unsigned short)
VELK_INSTANTIATE_INPUT(float, unsigned int)
VELK_INSTANTIATE_INPUT(double, unsigned char)
VELK_INSTANTIATE_INPUT(double, unsigned short)
VELK_INSTANTIATE_INPUT(double, unsigned int)
