#pragma once
// The deblurring workflow of one precision T and pixel type P. It keeps the
// engine set and the host's transmitter without owning either; both must
// outlive it.

#include <deque>

#include "calculation/estimation/ChannelMasks.h"
#include "calculation/olamat/SmartImage.h"
#include "interface/ICalculationWorkflow.h"

class ITransmitter;
template <typename T>
class ICalculationStepsDelegate;

template <typename T, typename P>
class CPUCalculationWorkflow final : public ICalculationWorkflow<T, P> {
public:
    CPUCalculationWorkflow(ICalculationStepsDelegate<T>* delegate, ITransmitter* transmitter);

    Status deblur(const IntImage<P>& input, CalculationParameters<T>& parameters, IntImage<P>& output) override;
    Status estimateMotionPsf(const IntImage<P>& input, CalculationParameters<T>& parameters,
                             ImageGrid<T>& kernels) override;
    Status estimateLensPsfs(const IntImage<P>& input, CalculationParameters<T>& parameters,
                            std::deque<ImageGrid<T>>& kernels) override;
    Status deconvolveWithPsfs(const IntImage<P>& input, const std::deque<ImageGrid<T>>& kernels,
                              CalculationParameters<T>& parameters, IntImage<P>& output) override;

    // Input preparation (IntImageToolsInput.cpp); failures are thrown as Status.
    // Samples to [0, 1] by P, optionally sRGB-decoded, reduced to the
    // channels that estimationChannels names.
    RawImage<T> prepareInput(const IntImage<P>& input, const CalculationParameters<T>& parameters) const;
    // One channel passes through, three become grey, others are refused.
    RawImage<T> convertToGrayscale(const RawImage<T>& image, const CalculationParameters<T>& parameters) const;
    // Flag set and a 0/1 mask when the one-channel image holds a clipped
    // sample; flag clear and an empty image otherwise.
    SmartImage<T> saturationMask(const RawImage<T>& image, const CalculationParameters<T>& parameters) const;
    ChannelMasks<T> saturationMasks(const RawImage<T>& image, const CalculationParameters<T>& parameters) const;

private:
    ICalculationStepsDelegate<T>* delegate;
    ITransmitter* transmitter;
};
