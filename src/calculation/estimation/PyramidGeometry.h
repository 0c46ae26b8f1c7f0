#pragma once
// The arithmetic both estimation paths share over the image pyramid: the
// number of scales, the blurred, PSF and latent sizes of a scale, the clipping
// mask at a scale, and the progress report with its cancel poll. Stateless;
// the CPUEstimationWorkflow members of the same names forward here.

#include <cstddef>

#include "calculation/olamat/SmartImage.h"
#include "interface/CalculationParameters.h"
#include "interface/GeneralSize.h"

class ITransmitter;
template <typename T>
class ICalculationStepsDelegate;

// The sizes of one pyramid scale.
struct ScaleGeometry {
    GeneralSize<std::size_t> sy;   // blurred image resampled to the scale
    GeneralSize<std::size_t> sf;   // odd PSF size at the scale
    GeneralSize<std::size_t> pad;  // latent image at the scale
};

// Number of scales (at least 1) that lead from estimation.initialKernelSize
// up to psfSize by steps of estimation.scaleFactor.
template <typename T>
int scaleCount(const GeneralSize<std::size_t>& psfSize, const CalculationParameters<T>& parameters);

// Sizes of scale scaleIndex of scaleCount: 1 is the coarsest, scaleCount the
// full resolution.
template <typename T>
ScaleGeometry scaleGeometry(const GeneralSize<std::size_t>& imageSize, const GeneralSize<std::size_t>& psfSize,
                            int scaleCount, int scaleIndex, const CalculationParameters<T>& parameters);

// Latent-image size of a blurred image and a PSF by convolutionShape.
template <typename T>
GeneralSize<std::size_t> sizeForShape(const GeneralSize<std::size_t>& imageSize,
                                      const GeneralSize<std::size_t>& psfSize,
                                      const CalculationParameters<T>& parameters);

// The clipping mask (flag = present, 1 = usable pixel) resampled to size and
// made 0/1 again; a mask without the flag comes back as it was.
template <typename T>
SmartImage<T> scaleMask(ICalculationStepsDelegate<T>* delegate, const SmartImage<T>& mask,
                        const GeneralSize<std::size_t>& size);

// One progress report; (0, 0, 0) is a bare cancel poll. Throws the cancelled
// Status when the host asks to stop.
void reportIterationProgress(ITransmitter* transmitter, int iteration, int scaleIndex, int iterationsPerScale,
                             int scaleCount);
