// The lens estimation operation's steps: an even-sized working image, its
// prepared channels and clipped-highlight masks, and the per-channel kernel
// grids of the lens path.

#include "calculation/engines/ICalculationStepsDelegate.h"
#include "calculation/workflow/CPUCalculationWorkflow.h"
#include "interface/Log.h"

template <typename T, typename P>
typename CPUCalculationWorkflow<T, P>::Kernels CPUCalculationWorkflow<T, P>::estimateLens(
    const IntImage<P>& input, CalculationParameters<T>& parameters)
{
    const bool odd = input.width % 2 != 0 || input.height % 2 != 0;
    IntImage<P> cut;
    if (odd) {
        // Written whatever logEnabled says: the caller's image is not the one estimated.
        MessageLog(1) << "Will cut off one pixel to make image even sized";
        cut = intImageTools_.cutImage(input, Size{input.width - input.width % 2, input.height - input.height % 2},
                                      Size{0, 0});
    }
    RawImage<T> image = prepareInput(odd ? cut : input, parameters);
    if (odd) cut.clear();
    ChannelMasks<T> masks = saturationMasks(image, parameters);
    Kernels kernels = estimation.estimateLensKernelsMultiscale(image, parameters, masks);
    // Back to the pools before the closing purge.
    image.clear();
    masks.masks.clear();
    return kernels;
}

#define VELK_INSTANTIATE(T, P)                                                                          \
    template typename CPUCalculationWorkflow<T, P>::Kernels CPUCalculationWorkflow<T, P>::estimateLens( \
        const IntImage<P>&, CalculationParameters<T>&);
VELK_INSTANTIATE(float, unsigned char)
VELK_INSTANTIATE(float, unsigned short)
VELK_INSTANTIATE(float, unsigned int)
VELK_INSTANTIATE(double, unsigned char)
VELK_INSTANTIATE(double, unsigned short)
VELK_INSTANTIATE(double, unsigned int)
#undef VELK_INSTANTIATE
