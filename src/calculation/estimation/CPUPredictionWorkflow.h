#pragma once
// Latent-image prediction and gradient selection of the PSF estimation.
// Holds the engine set and the host's transmitter; owns neither.

#include "calculation/estimation/DerivativeOperator.h"

class ITransmitter;

template <typename T>
class CPUPredictionWorkflow {
public:
    CPUPredictionWorkflow(ICalculationStepsDelegate<T>* engineSet, ITransmitter* transmitter)
        : engineSet(engineSet),
          derivatives(engineSet),
          transmitter(transmitter)
    {
    }

protected:
    ICalculationStepsDelegate<T>* engineSet;
    DerivativeOperator<T> derivatives;
    ITransmitter* transmitter;
};
