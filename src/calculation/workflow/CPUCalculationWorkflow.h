#pragma once
// The deblurring workflow of one precision T and pixel type P. It keeps the
// engine set and the host's transmitter without owning either; both must
// outlive it.

#include <deque>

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

private:
    ICalculationStepsDelegate<T>* delegate;
    ITransmitter* transmitter;
};
