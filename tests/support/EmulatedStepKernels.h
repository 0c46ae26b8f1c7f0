#pragma once
// Host launchers for the Fourier, overlap-add and deconvolution engines' own
// kernels: each runs its body for every element on the fake device's blocks
// (host memory). Installed for the object's lifetime; counts launches.

#include "cuda/StepKernels.h"

class EmulatedStepKernels {
public:
    EmulatedStepKernels();
    ~EmulatedStepKernels();
    EmulatedStepKernels(const EmulatedStepKernels&) = delete;
    EmulatedStepKernels& operator=(const EmulatedStepKernels&) = delete;

    static int launches();
    // The next launch answers this status instead of running (0: none).
    static void failNext(int status);
};
