/*
 * Reduces an image to the single channel needed for kernel estimation, handing the colour
 * conversion to the delegate's image engine.
 */
#include "calculation/estimation/GrayscaleForEstimation.h"

#include <string>

#include "calculation/engines/ICalculationStepsDelegate.h"
#include "calculation/engines/IImageEngine.h"
#include "interface/Log.h"
#include "interface/Status.h"

template <typename T>
RawImage<T> grayscaleForKernelEstimation(ICalculationStepsDelegate<T>* delegate, const RawImage<T>& image,
                                         const CalculationParameters<T>& parameters)
{
    const std::uint64_t channels = image.elementsPerPixel();
    // A prepared image keeps one channel for every channelMode but "all".
    if (channels == 1) return image;
    // Checked after the one-channel return, so counts such as 0, 2 and 4 end here, before the log
    // line or the engine is reached.
    if (channels != 3)
        throw Status("Incorrect parameters",
                     "Conversion to grayscale needs one or three channels, not " + std::to_string(channels), 0);
    // Logged only when a conversion really follows; a one-channel image passes without a message.
    if (parameters.logEnabled) MessageLog(1) << "Convert image to grayscale for kernel estimation";
    return delegate->imageEngine()->toGrayscale(image);
}

// The template is defined in this source file, so other units can link only against these two
// precisions.
template RawImage<float> grayscaleForKernelEstimation<float>(ICalculationStepsDelegate<float>*, const RawImage<float>&,
                                                             const CalculationParameters<float>&);
template RawImage<double> grayscaleForKernelEstimation<double>(ICalculationStepsDelegate<double>*,
                                                               const RawImage<double>&,
                                                               const CalculationParameters<double>&);
