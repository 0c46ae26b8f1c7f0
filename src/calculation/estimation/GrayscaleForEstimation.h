#pragma once
// The one-channel image the kernel estimation works on. Shared by the input
// preparation and the estimation-region step, so both treat channel counts
// alike.

#include "interface/CalculationParameters.h"
#include "interface/RawImage.h"

template <typename T>
class ICalculationStepsDelegate;

// One channel: passed through (sharing pixels). Three channels: the weighted
// grey of red, green and blue. Any other count is refused with a Status
// before anything is read.
template <typename T>
RawImage<T> grayscaleForKernelEstimation(ICalculationStepsDelegate<T>* delegate, const RawImage<T>& image,
                                         const CalculationParameters<T>& parameters);
