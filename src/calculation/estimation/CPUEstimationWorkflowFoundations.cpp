// The estimation object's pyramid, progress and denoising members: thin
// forwards to the stateless functions, on the object's engine set and
// transmitter.

#include "calculation/estimation/CPUEstimationWorkflow.h"
#include "calculation/estimation/EstimationDenoise.h"

// Exposes the free functions for pyramid geometry, mask scaling, progress reports and smoothing as
// methods, so that the estimation loops can call them without passing the engine set or the
// transmitter. Each call is a single hop that keeps no result in the object. The leading "::" is
// essential: inside a method the plain name finds the method first, so scaleCount or sizeForShape
// would call itself without end, and the methods that add an engine set would no longer compile.
// The loops ask for the scale count first, then for one geometry per scale.
template <typename T>
int CPUEstimationWorkflow<T>::scaleCount(const GeneralSize<std::size_t>& psfSize,
                                         const CalculationParameters<T>& parameters) const
{
    return ::scaleCount(psfSize, parameters);
}

// The scaleCount parameter hides the method of that name here. Both estimation loops pass the
// count that scaleCount returned and an index running from 1 to that count, not from 0.
template <typename T>
ScaleGeometry CPUEstimationWorkflow<T>::scaleGeometry(const GeneralSize<std::size_t>& imageSize,
                                                      const GeneralSize<std::size_t>& psfSize, int scaleCount,
                                                      int scaleIndex, const CalculationParameters<T>& parameters) const
{
    return ::scaleGeometry(imageSize, psfSize, scaleCount, scaleIndex, parameters);
}

template <typename T>
GeneralSize<std::size_t> CPUEstimationWorkflow<T>::sizeForShape(const GeneralSize<std::size_t>& imageSize,
                                                                const GeneralSize<std::size_t>& psfSize,
                                                                const CalculationParameters<T>& parameters) const
{
    return ::sizeForShape(imageSize, psfSize, parameters);
}

// Both sizes come from the caller: the motion loop passes its full-resolution mask each time with
// the current scale's blurred size, so rounding does not build up from scale to scale.
template <typename T>
SmartImage<T> CPUEstimationWorkflow<T>::scaleMask(const SmartImage<T>& mask, const GeneralSize<std::size_t>& size) const
{
    return ::scaleMask(engineSet, mask, size);
}

// The argument order changes on the way: iterationsPerScale goes in between scaleIndex and
// scaleCount. All four numbers are handed over as plain integers, so a swapped pair would still
// compile and only show up as wrong progress.
template <typename T>
void CPUEstimationWorkflow<T>::reportIterationProgress(int iteration, int scaleIndex, int scaleCount,
                                                       const CalculationParameters<T>& parameters) const
{
    ::reportIterationProgress(transmitter, iteration, scaleIndex, parameters.estimation.iterationsPerScale, scaleCount);
}

// The motion loop calls this once per iteration with settings whose strengths it has already
// decayed, so nothing may be cached from an earlier call.
template <typename T>
RawImage<T> CPUEstimationWorkflow<T>::denoise(const RawImage<T>& image, const PredictionSettings<T>& settings) const
{
    return ::denoise(engineSet, image, settings);
}

template <typename T>
RawImage<T> CPUEstimationWorkflow<T>::bilateralDenoise(const RawImage<T>& image, std::uint64_t radius, T spatialSigma,
                                                       T rangeSigma) const
{
    return ::bilateralDenoise(engineSet, image, radius, spatialSigma, rangeSigma);
}

template <typename T>
RawImage<T> CPUEstimationWorkflow<T>::gaussianDenoise(const RawImage<T>& image, std::uint64_t kernelSide, T sigma) const
{
    return ::gaussianDenoise(engineSet, image, kernelSide, sigma);
}

#define VELK_INSTANTIATE_FOUNDATIONS(T)                                                                               \
    template int CPUEstimationWorkflow<T>::scaleCount(const GeneralSize<std::size_t>&,                                \
                                                      const CalculationParameters<T>&) const;                         \
    template ScaleGeometry CPUEstimationWorkflow<T>::scaleGeometry(                                                   \
        const GeneralSize<std::size_t>&, const GeneralSize<std::size_t>&, int, int, const CalculationParameters<T>&)  \
        const;                                                                                                        \
    template GeneralSize<std::size_t> CPUEstimationWorkflow<T>::sizeForShape(                                         \
        const GeneralSize<std::size_t>&, const GeneralSize<std::size_t>&, const CalculationParameters<T>&) const;     \
    template SmartImage<T> CPUEstimationWorkflow<T>::scaleMask(const SmartImage<T>&, const GeneralSize<std::size_t>&) \
        const;                                                                                                        \
    template void CPUEstimationWorkflow<T>::reportIterationProgress(int, int, int, const CalculationParameters<T>&)   \
        const;                                                                                                        \
    template RawImage<T> CPUEstimationWorkflow<T>::denoise(const RawImage<T>&, const PredictionSettings<T>&) const;   \
    template RawImage<T> CPUEstimationWorkflow<T>::bilateralDenoise(const RawImage<T>&, std::uint64_t, T, T) const;   \
    template RawImage<T> CPUEstimationWorkflow<T>::gaussianDenoise(const RawImage<T>&, std::uint64_t, T) const;

// The template bodies are visible in this source file only, so other sources link against the two
// element types instantiated here; a third type needs its own line.
VELK_INSTANTIATE_FOUNDATIONS(float)
VELK_INSTANTIATE_FOUNDATIONS(double)
