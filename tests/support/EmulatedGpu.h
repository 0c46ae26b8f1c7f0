#pragma once
// An emulated GPU for engine tests: the fake runtime with one 8.6 device
// with room (the engines' kernels run on the host) and cuFFT over FFTW.

#include "interface/Complex.h"
#include "interface/RawImage.h"
#include "support/FakeCudaRuntime.h"

struct EmulatedGpu {
    FakeCudaRuntime runtime;
    EmulatedCufft& cufft = runtime.cufft;

    EmulatedGpu()
    {
        FakeCudaRuntime::Device device;
        device.properties.name = "Emulated 8.6";
        device.properties.major = 8;
        device.properties.minor = 6;
        device.properties.multiProcessorCount = 28;
        device.properties.clockRateKHz = 1500000;
        device.properties.totalGlobalMemory = std::uint64_t(8) << 30;
        device.freeMemory = std::size_t(6) << 30;
        runtime.devices.push_back(device);
    }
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
