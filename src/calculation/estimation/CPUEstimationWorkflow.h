#pragma once
// The blind PSF estimation of both correction modes and its start kernels.
// Holds the engine set and the host's transmitter; owns neither.

#include <cstddef>
#include <cstdint>
#include <deque>

#include "calculation/estimation/CPUPredictionWorkflow.h"
#include "interface/CalculationParameters.h"
#include "interface/GeneralSize.h"
#include "interface/ImageGrid.h"

template <typename T>
class CPUEstimationWorkflow {
public:
    CPUEstimationWorkflow(ICalculationStepsDelegate<T>* engineSet, ITransmitter* transmitter)
        : engineSet(engineSet),
          prediction(engineSet, transmitter),
          derivatives(engineSet),
          transmitter(transmitter)
    {
    }

    // Uniform kernels of `size` on the parameters' window grid, or the
    // parameters' start kernels resampled to `size` when it carries some.
    ImageGrid<T> initialKernel(const GeneralSize<std::size_t>& size, const CalculationParameters<T>& parameters) const;
    // `count` grids equal to initialKernel's, sharing its kernel buffers.
    std::deque<ImageGrid<T>> initialKernelArray(const GeneralSize<std::size_t>& size,
                                                const CalculationParameters<T>& parameters, std::int32_t count) const;

protected:
    ICalculationStepsDelegate<T>* engineSet;
    CPUPredictionWorkflow<T> prediction;
    DerivativeOperator<T> derivatives;
    ITransmitter* transmitter;
};
