#pragma once
// An engine set on the emulated device: the fake runtime with one device,
// the CUDA engine set (in GPU mode while `onGpu` runs) and a CPU engine set as
// the reference.

#include <cstddef>

#include "plugin/CudaCalculationDelegate.h"
#include "plugin/RecordingTransmitter.h"
#include "support/CpuEngineSet.h"
#include "support/FakeCudaRuntime.h"

template <typename T>
struct EmulatedGpuSet {
    FakeCudaRuntime runtime;
    RecordingTransmitter transmitter;
    CudaCalculationDelegate<T> gpu{&transmitter};
    CpuEngineSet<T> cpu;

    EmulatedGpuSet()
    {
        FakeCudaRuntime::Device device;
        device.properties.name = "emulated";
        device.properties.major = 7;
        device.properties.minor = 5;
        device.freeMemory = std::size_t(1) << 32;
        runtime.devices = {device};
    }
    ~EmulatedGpuSet() { gpu.setUseGpu(false); }

    // Runs work with the set in GPU mode; new images get device blocks.
    template <typename Work>
    auto onGpu(Work work)
    {
        struct Back {
            CudaCalculationDelegate<T>& set;
            ~Back() { set.setUseGpu(false); }
        } back{gpu};
        gpu.setUseGpu(true);
        return work(static_cast<ICalculationStepsDelegate<T>&>(gpu));
    }
};
