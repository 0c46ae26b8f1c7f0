/*
 * Plans a coarse-to-fine pyramid and serves the loop that walks it. The depth worked out from the
 * PSF size and the scale factor goes back in as the scale count when one scale's sizes are asked
 * for, and those sizes end in the latent size set by the convolution shape. Mask resampling and
 * the progress report stand apart from that chain. Nothing is kept between calls, and bad settings
 * or a cancel leave as a thrown Status.
 */
#include "calculation/estimation/PyramidGeometry.h"

#include <cmath>

#include "calculation/engines/ICalculationStepsDelegate.h"
#include "calculation/engines/IMaskEngine.h"
#include "calculation/engines/IResizeEngine.h"
#include "interface/ITransmitter.h"
#include "interface/Status.h"

namespace {

using Size = GeneralSize<std::size_t>;

Status configurationError(const char* message)
{
    return Status("Incorrect configuration parameters", message, 0);
}

// A factor at or below 1 (or NaN) would make the pyramid endless; the host
// never sends one, direct callers might.
template <typename T>
void checkScaleFactor(T factor, const char* message)
{
    // Negating the comparison catches NaN, for which every ordering test is false; infinity needs
    // the second test.
    if (!(factor > T(1)) || !std::isfinite(factor)) throw configurationError(message);
}

}  // namespace

// Counts the factor steps between the smallest and the full PSF size as a ratio of logarithms.
// With a PSF of 35 x 9, a minimum of 5 x 5 and factor 2, the axes need 2.81 and 0.85 steps,
// rounded up to 3 and 1. The longer climb wins, so there are 4 scales.
template <typename T>
int scaleCount(const Size& psfSize, const CalculationParameters<T>& parameters)
{
    const T factor = parameters.estimation.scaleFactor;
    const Size minimum = parameters.estimation.initialKernelSize;
    checkScaleFactor(factor, "scaleCount: scaleFactor must be a finite number above 1");
    // Both sides are divisors in the ratios below.
    if (minimum.isEmpty()) throw configurationError("scaleCount: the smallest PSF size must not be empty");

    const GeneralSize<T> ratio{static_cast<T>(psfSize.width) / static_cast<T>(minimum.width),
                               static_cast<T>(psfSize.height) / static_cast<T>(minimum.height)};
    const T step = std::log(factor);
    const GeneralSize<T> steps{std::log(ratio.width) / step, std::log(ratio.height) / step};
    // A factor barely above 1 asks for millions of scales, an estimation
    // that never ends in practice; no useful pyramid is that deep.
    constexpr T deepest = T(1000);
    if (steps.width > deepest || steps.height > deepest)
        throw configurationError("scaleCount: scaleFactor gives too many scales");
    // A PSF below the smallest size makes a step count negative: refused here.
    const Size rounded = steps.ceilToSize();
    // The added 1 is the full-resolution scale itself, so a PSF equal to the minimum gives one
    // scale.
    return 1 + static_cast<int>(std::max(rounded.width, rounded.height));
}

template <typename T>
ScaleGeometry scaleGeometry(const Size& imageSize, const Size& psfSize, int scaleCount, int scaleIndex,
                            const CalculationParameters<T>& parameters)
{
    const T factor = parameters.estimation.scaleFactor;
    checkScaleFactor(factor, "scaleGeometry: scaleFactor must be a finite number above 1");
    if (scaleIndex < 1 || scaleIndex > scaleCount)
        throw Status("Incorrect parameters", "scaleGeometry: scale index outside the pyramid", 0);

    // factor^(n - i) by squaring, in T, so every caller gets the same sizes.
    unsigned k = static_cast<unsigned>(scaleCount - scaleIndex);
    T power = factor;
    T product = T(1);
    // Each set bit of k multiplies in the matching power: k = 3 with factor 2 takes 2, then 4,
    // giving 8 and a shrink of 1/8. At full resolution k is 0 and the product stays 1.
    for (; k != 0; k >>= 1) {
        if (k & 1u) product *= power;
        power *= power;
    }
    const T shrink = T(1) / product;

    ScaleGeometry geometry;
    geometry.sy = (imageSize * shrink).ceilToSize();
    const Size psf = (psfSize * shrink).ceilToSize();
    // An even side grows by one, an odd side stays: 44 / 8 = 5.5 rounds up to 6 and becomes 7.
    // This holds at full resolution too.
    geometry.sf = {psf.width + 1 - psf.width % 2, psf.height + 1 - psf.height % 2};
    // Derived from the rounded sizes, not by shrinking the full latent size, so the three sizes of
    // a scale fit each other exactly.
    geometry.pad = sizeForShape(geometry.sy, geometry.sf, parameters);
    return geometry;
}

template <typename T>
Size sizeForShape(const Size& imageSize, const Size& psfSize, const CalculationParameters<T>& parameters)
{
    switch (parameters.convolutionShape) {
    // The latent image extends past the blurred one by the PSF side less one: 125 and 5 give 129.
    case 0: return imageSize.elementwiseSum(psfSize).shrunkBy(1);
    case 1: return imageSize;
    default: throw configurationError("Cannot calculate size - incorrect shape passed");
    }
}

template <typename T>
SmartImage<T> scaleMask(ICalculationStepsDelegate<T>* delegate, const SmartImage<T>& mask, const Size& size)
{
    SmartImage<T> result = mask;
    if (!result.flag) return result;
    result.imageRef() = delegate->resizeEngine()->resize(result.imageRef(), size, 1);
    // Resampling can leave fractions at mask edges. The low threshold keeps a pixel with even a
    // small usable share, so 0.01 becomes 1.
    delegate->maskEngine()->compareInplace(result.imageRef(), T(0.001), IMaskEngine<T>::greater);
    return result;
}

void reportIterationProgress(ITransmitter* transmitter, int iteration, int scaleIndex, int iterationsPerScale,
                             int scaleCount)
{
    // Without a transmitter there is nobody to ask, so the run cannot be cancelled here.
    if (!transmitter) return;
    bool cancelled = false;
    transmitter->iterationProgress(iteration, scaleIndex, iterationsPerScale, scaleCount, &cancelled);
    if (cancelled) throw Status(Status::Cancelled);
}

#define VELK_INSTANTIATE_PYRAMID(T)                                                                               \
    template int scaleCount<T>(const Size&, const CalculationParameters<T>&);                                     \
    template ScaleGeometry scaleGeometry<T>(const Size&, const Size&, int, int, const CalculationParameters<T>&); \
    template Size sizeForShape<T>(const Size&, const Size&, const CalculationParameters<T>&);                     \
    template SmartImage<T> scaleMask<T>(ICalculationStepsDelegate<T>*, const SmartImage<T>&, const Size&);

VELK_INSTANTIATE_PYRAMID(float)
VELK_INSTANTIATE_PYRAMID(double)
