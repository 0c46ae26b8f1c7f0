/*
 * Smooths an image before the estimation uses it. denoise is the full chain: smoothForEstimation
 * picks the bilateral or Gaussian filter from the settings, the shock filter then works on that
 * result, and a last clip removes negative values. The filters can also be called singly, and only
 * the bilateral one clips and normalises its input itself. All pixel work goes to the delegate's
 * engines.
 */
#include "calculation/estimation/EstimationDenoise.h"

#include <cmath>
#include <limits>

#include "calculation/engines/ICalculationStepsDelegate.h"
#include "calculation/engines/IFilterEngine.h"
#include "calculation/engines/IMaskEngine.h"
#include "calculation/engines/IMathEngine.h"
#include "calculation/engines/ISortEngine.h"
#include "interface/Status.h"

namespace {

// A copy with its own buffer, so nothing the filters do reaches the caller's image.
template <typename T>
RawImage<T> ownCopy(const RawImage<T>& image)
{
    // An empty image has no pixels to copy, so it is rebuilt from its size alone.
    if (image.size().isEmpty()) return RawImage<T>(image.size(), T(0));
    return RawImage<T>(image.data(), image.size());
}

}  // namespace

template <typename T>
RawImage<T> bilateralDenoise(ICalculationStepsDelegate<T>* delegate, const RawImage<T>& image, std::uint64_t radius,
                             T spatialSigma, T rangeSigma)
{
    // The filter takes the radius as int, so a larger value is refused before the cast below could
    // change it.
    if (radius > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
        throw Status("Incorrect parameters", "bilateralDenoise: radius is too large", 0);
    RawImage<T> result = ownCopy(image);
    // Clipping comes before the peak search: with negatives gone, the largest magnitude is also
    // the largest value.
    delegate->maskEngine()->threshold(result, result, T(0), IMaskEngine<T>::belowSide);

    // The range sigma is meant for an image peaking at 1. A peak of 0 (all
    // zeros after the clip) or one without a finite reciprocal would spread
    // NaN, so such an image is filtered as it is.
    const T peak = delegate->sortEngine()->maxMagnitudeValue(result);
    const double reciprocal = peak > T(0) && std::isfinite(peak) ? 1.0 / static_cast<double>(peak) : 0.0;
    // The reciprocal is formed in double and must fit T. For float, a peak of 1e-40 gives 1e40,
    // beyond the float range, so scaling is skipped.
    const bool scaled = reciprocal > 0.0 && reciprocal <= static_cast<double>(std::numeric_limits<T>::max());
    if (scaled) delegate->mathEngine()->scaleInplace(result, static_cast<T>(reciprocal));
    result = delegate->filterEngine()->bilateralFilter(result, static_cast<int>(radius), spatialSigma, rangeSigma);
    // Undoes the normalisation. With a peak of 4 the filter sees values up to 1, so a rangeSigma
    // of 0.1 acts like 0.4 on the original scale.
    if (scaled) delegate->mathEngine()->scaleInplace(result, peak);
    return result;
}

// Unlike bilateralDenoise, this neither clips nor rescales, so negative input reaches the blur
// unchanged.
template <typename T>
RawImage<T> gaussianDenoise(ICalculationStepsDelegate<T>* delegate, const RawImage<T>& image, std::uint64_t kernelSide,
                            T sigma)
{
    return delegate->filterEngine()->gaussianBlur(image, static_cast<std::size_t>(kernelSide), sigma);
}

template <typename T>
RawImage<T> smoothForEstimation(ICalculationStepsDelegate<T>* delegate, const RawImage<T>& image,
                                const PredictionSettings<T>& settings)
{
    switch (settings.denoiseKind) {
    case 1:
        return bilateralDenoise(delegate, image, settings.bilateralSize, settings.bilateralSigma1,
                                settings.bilateralSigma2);
    case 2:
        // A negative side cannot be a kernel; 0 lets the filter refuse it in its own words.
        return gaussianDenoise(delegate, image,
                               settings.gaussianSize < 0 ? 0 : static_cast<std::uint64_t>(settings.gaussianSize),
                               settings.gaussianSigma);
    // Kinds other than 1 and 2 are an error, not a request to skip smoothing; the status carries
    // the rejected value.
    default: throw Status("Unknown denoiseKind", "", settings.denoiseKind);
    }
}

template <typename T>
RawImage<T> denoise(ICalculationStepsDelegate<T>* delegate, const RawImage<T>& image,
                    const PredictionSettings<T>& settings)
{
    // Smoothing has to come first, because the shock filter is handed this result rather than the
    // caller's image.
    RawImage<T> result = smoothForEstimation(delegate, image, settings);
    // The shock filter re-points result at its output.
    delegate->filterEngine()->shock(result, settings.shockIterations, static_cast<double>(settings.shockStep), 1, 0,
                                    settings.shockTile);
    // Needed for both kinds, since the Gaussian path has not clipped anything before this point.
    delegate->maskEngine()->threshold(result, result, T(0), IMaskEngine<T>::belowSide);
    return result;
}

#define VELK_INSTANTIATE_DENOISE(T)                                                                                   \
    template RawImage<T> bilateralDenoise<T>(ICalculationStepsDelegate<T>*, const RawImage<T>&, std::uint64_t, T, T); \
    template RawImage<T> gaussianDenoise<T>(ICalculationStepsDelegate<T>*, const RawImage<T>&, std::uint64_t, T);     \
    template RawImage<T> smoothForEstimation<T>(ICalculationStepsDelegate<T>*, const RawImage<T>&,                    \
                                                const PredictionSettings<T>&);                                        \
    template RawImage<T> denoise<T>(ICalculationStepsDelegate<T>*, const RawImage<T>&, const PredictionSettings<T>&);

VELK_INSTANTIATE_DENOISE(float)
VELK_INSTANTIATE_DENOISE(double)
