#pragma once
// The four deblurring operations of one precision T and pixel type P. Every
// operation returns a Status and throws nothing.

#include <deque>

#include "interface/CalculationParameters.h"
#include "interface/ImageGrid.h"
#include "interface/IntImage.h"
#include "interface/Status.h"

template <typename T, typename P>
class ICalculationWorkflow {
public:
    virtual Status deblur(const IntImage<P>& input, CalculationParameters<T>& parameters, IntImage<P>& output) = 0;
    virtual Status estimateMotionPsf(const IntImage<P>& input, CalculationParameters<T>& parameters,
                                     ImageGrid<T>& kernels) = 0;
    virtual Status estimateLensPsfs(const IntImage<P>& input, CalculationParameters<T>& parameters,
                                    std::deque<ImageGrid<T>>& kernels) = 0;
    virtual Status deconvolveWithPsfs(const IntImage<P>& input, const std::deque<ImageGrid<T>>& kernels,
                                      CalculationParameters<T>& parameters, IntImage<P>& output) = 0;
    virtual ~ICalculationWorkflow() = default;
};
