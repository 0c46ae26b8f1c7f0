#pragma once
// The tests' device: a kernel launch table of host launchers that run each
// kernel's per-thread body (src/cuda/*Bodies.h) for every thread of the grid
// the real launcher starts, rounded-up blocks included, one thread at a time
// (so atomic adds are plain adds). A launch past the runtime's limits gets the
// invalid-configuration status, as on a device. FakeCudaRuntime installs one.

#include "cuda/KernelLaunchTable.h"
#include "cuda/LaunchGeometry.h"

class EmulatedCudaDevice {
public:
    // Puts the emulated table in front of the installed one for its lifetime.
    EmulatedCudaDevice();
    ~EmulatedCudaDevice();
    EmulatedCudaDevice(const EmulatedCudaDevice&) = delete;
    EmulatedCudaDevice& operator=(const EmulatedCudaDevice&) = delete;

    static const KernelLaunchTable& table();
    // The next non-empty launch answers this status and runs nothing (0: none).
    static void failNextLaunch(int status);
    // Launches that ran since the process started, and the last one's grid.
    static int launches();
    static LaunchGeometry lastLaunch();
};
