// The estimation image of the motion operations and its motion estimate.

#include <optional>

#include "calculation/engines/ICalculationStepsDelegate.h"
#include "calculation/engines/TilePolling.h"
#include "calculation/estimation/PyramidGeometry.h"
#include "calculation/workflow/CPUCalculationWorkflow.h"

// Reduces the input to one grey channel, narrows it to the region that regionMode names and runs
// the multiscale kernel estimation on what remains.
template <typename T, typename P>
MotionEstimate<T> CPUCalculationWorkflow<T, P>::estimateMotion(const IntImage<P>& input,
                                                               CalculationParameters<T>& parameters)
{
    RawImage<T> gray = convertToGrayscale(prepareInput(input, parameters), parameters);
    SmartImage<T> mask;
    switch (parameters.regionMode) {
    case 1: {
        // The automatic region reads the whole image (seconds on a large one)
        // before the estimation's first poll: it polls as it starts, and its
        // tile runs once per finished tile.
        std::optional<TilePollScope> polling;
        // The transmitter may be null, so progress needs both conditions. The scope ends with this
        // case, before the kernel estimation starts.
        if (parameters.reportProgress && transmitter) {
            polling.emplace([this] { reportIterationProgress(transmitter, 0, 0, 0, 0); });
            reportIterationProgress(transmitter, 0, 0, 0, 0);
        }
        // The automatic selection needs the clipped samples of the whole image; this mask does not
        // outlive the choice of the window.
        mask = saturationMask(gray, parameters);
        gray = selection.selectEstimationWindow(gray, parameters.psfSize, mask);
        break;
    }
    case 2:
        gray = selection.rectangleEstimationWindow(gray, parameters.psfSize, parameters.regionPosition,
                                                   parameters.regionSize);
        break;
    case 3: gray = selection.pointEstimationWindow(gray, parameters.psfSize, parameters.regionCenter); break;
    // Any other mode estimates from the whole image.
    default: break;
    }
    // Computed after the switch because the mask has to match gray in size, and gray may now be a
    // smaller window.
    mask = saturationMask(gray, parameters);
    MotionEstimate<T> estimate = estimation.estimateMotionKernelMultiscale(gray, parameters, mask);
    gray.clear();
    mask.imageRef().clear();
    return estimate;
}

#define VELK_INSTANTIATE(T, P)                                                                  \
    template MotionEstimate<T> CPUCalculationWorkflow<T, P>::estimateMotion(const IntImage<P>&, \
                                                                            CalculationParameters<T>&);
// The pairs have to match the class instantiations in CPUCalculationWorkflow.cpp, or linking
// fails.
VELK_INSTANTIATE(float, unsigned char)
VELK_INSTANTIATE(float, unsigned short)
VELK_INSTANTIATE(float, unsigned int)
VELK_INSTANTIATE(double, unsigned char)
VELK_INSTANTIATE(double, unsigned short)
VELK_INSTANTIATE(double, unsigned int)
#undef VELK_INSTANTIATE
