#pragma once
// The emulated device's launchers of the engines' own kernels: each runs the
// kernel's per-thread body for every thread of the real launch's grid (blocks
// of 256, or 16 x 16, rounded up) on the fake runtime's host-memory blocks.
// Installed for the object's lifetime; the tables in place before come back.

#include "cuda/OwnKernelLaunchers.h"

class EmulatedOwnKernels {
public:
    EmulatedOwnKernels();
    ~EmulatedOwnKernels();
    EmulatedOwnKernels(const EmulatedOwnKernels&) = delete;
    EmulatedOwnKernels& operator=(const EmulatedOwnKernels&) = delete;

    // Launches made through the tables while installed, of any kind.
    static inline int launches = 0;

private:
    OwnKernelLaunchers<float> previousFloat;
    OwnKernelLaunchers<double> previousDouble;
    OwnImageKernelLaunchers previousImage;
};
