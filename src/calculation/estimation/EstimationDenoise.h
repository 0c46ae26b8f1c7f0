#pragma once
// Smoothing, shock filtering and clipping of a latent image before each
// prediction of the estimation. Every operation leaves its input untouched
// and returns an image of its own. Runs on the caller's thread; the filters
// spread their loops over the engines' threads.

#include <cstdint>

#include "interface/CalculationParameters.h"
#include "interface/RawImage.h"

template <typename T>
class ICalculationStepsDelegate;

// Kind 1: negatives raised to 0, the image scaled to a peak of 1, bilateral
// filtered and scaled back. An image whose peak is 0, not finite, or so small
// that its reciprocal is not finite in T is filtered unscaled. Every bilateral
// path of the estimation goes through here.
template <typename T>
RawImage<T> bilateralDenoise(ICalculationStepsDelegate<T>* delegate, const RawImage<T>& image, std::uint64_t radius,
                             T spatialSigma, T rangeSigma);

// Kind 2: a normalised kernelSide x kernelSide Gaussian; negatives kept.
template <typename T>
RawImage<T> gaussianDenoise(ICalculationStepsDelegate<T>* delegate, const RawImage<T>& image, std::uint64_t kernelSide,
                            T sigma);

// The smoothing that settings.denoiseKind names; any other kind is refused
// with "Unknown denoiseKind" before anything is filtered.
template <typename T>
RawImage<T> smoothForEstimation(ICalculationStepsDelegate<T>* delegate, const RawImage<T>& image,
                                const PredictionSettings<T>& settings);

// Smoothing, shock filter, then every value below 0 raised to 0.
template <typename T>
RawImage<T> denoise(ICalculationStepsDelegate<T>* delegate, const RawImage<T>& image,
                    const PredictionSettings<T>& settings);
