#pragma once
// Structure selection that picks the estimation region. Holds the engine set
// and the host's transmitter; owns neither.

#include "calculation/estimation/CPUPredictionWorkflow.h"

template <typename T>
class CPUSelectionWorkflow {
public:
    CPUSelectionWorkflow(ICalculationStepsDelegate<T>* engineSet, ITransmitter* transmitter)
        : engineSet(engineSet),
          derivatives(engineSet),
          prediction(engineSet, transmitter),
          transmitter(transmitter)
    {
    }

protected:
    ICalculationStepsDelegate<T>* engineSet;
    DerivativeOperator<T> derivatives;
    CPUPredictionWorkflow<T> prediction;
    ITransmitter* transmitter;
};
