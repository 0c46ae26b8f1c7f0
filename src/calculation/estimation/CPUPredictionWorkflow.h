#pragma once
// Latent-image prediction and gradient selection of the PSF estimation.
// Holds the engine set and the host's transmitter; owns neither.

class ITransmitter;
template <typename T>
class ICalculationStepsDelegate;

template <typename T>
class CPUPredictionWorkflow {
public:
    CPUPredictionWorkflow(ICalculationStepsDelegate<T>* engineSet, ITransmitter* transmitter)
        : engineSet(engineSet),
          transmitter(transmitter)
    {
    }

protected:
    ICalculationStepsDelegate<T>* engineSet;
    ITransmitter* transmitter;
};
