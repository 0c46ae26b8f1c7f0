#pragma once
// An emulated GPU for engine tests: the fake runtime with one 8.6 device
// with room (the engines' kernels run on the host) and cuFFT over FFTW.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "interface/BatchImage.h"
#include "interface/Complex.h"
#include "interface/GpuCalls.h"
#include "interface/RawImage.h"
#include "support/FakeCudaRuntime.h"

// One 8.6 device with room.
inline FakeCudaRuntime::Device emulatedDevice()
{
    FakeCudaRuntime::Device device;
    device.properties.name = "Emulated 8.6";
    device.properties.major = 8;
    device.properties.minor = 6;
    device.properties.multiProcessorCount = 28;
    device.properties.clockRateKHz = 1500000;
    device.properties.totalGlobalMemory = std::uint64_t(8) << 30;
    device.freeMemory = std::size_t(6) << 30;
    return device;
}

struct EmulatedGpu {
    FakeCudaRuntime runtime;
    EmulatedCufft& cufft = runtime.cufft;

    EmulatedGpu() { runtime.devices.push_back(emulatedDevice()); }
};

// New images of T (and their spectra) live on the device while it lives.
template <typename T>
struct GpuImages {
    GpuImages()
    {
        RawImage<T>::setUseGpu(1);
        RawImage<Complex<T>>::setUseGpu(1);
    }
    ~GpuImages()
    {
        RawImage<T>::setUseGpu(0);
        RawImage<Complex<T>>::setUseGpu(0);
    }
};

// Host copy of a device batch's elements.
template <typename E>
std::vector<E> hostCopy(const BatchImage<E>& batch)
{
    std::vector<E> values(batch.elementCount);
    gpuCopyToHost(batch.data.get(), batch.elementCount * sizeof(E), values.data());
    return values;
}
