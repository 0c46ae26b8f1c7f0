// Built when the CUDA toolkit was found: calls the real runtime.
#include <cuda_runtime_api.h>

#include "platform/CudaRuntime.h"

// Plain int copies of the toolkit's enum values, so a status returned as int can be compared with
// them directly.
const int cudaStatusSuccess = cudaSuccess;
const int cudaStatusNoDevice = cudaErrorNoDevice;
const int cudaStatusInsufficientDriver = cudaErrorInsufficientDriver;
const int cudaStatusMemoryAllocation = cudaErrorMemoryAllocation;
const int cudaStatusInvalidConfiguration = cudaErrorInvalidConfiguration;

namespace {

// There is no default label, so a compiler that checks switches can report a new enumerator.
// DeviceToDevice, and a value outside the enum, leave the switch for the final return.
cudaMemcpyKind toCuda(CudaCopyKind kind)
{
    switch (kind) {
    case CudaCopyKind::HostToDevice: return cudaMemcpyHostToDevice;
    case CudaCopyKind::DeviceToHost: return cudaMemcpyDeviceToHost;
    case CudaCopyKind::DeviceToDevice: break;
    }
    return cudaMemcpyDeviceToDevice;
}

// Forwards to the toolkit and hands its cudaError_t back as an int. setDevice picks the device for
// the calling host thread, and the memory, reset and synchronize calls then act on that device.
// Inside the class, malloc, free, memset and memcpy mean these members, not the C functions.
class RealCudaRuntime final : public ICudaRuntime {
public:
    int getDeviceCount(int* count) override { return cudaGetDeviceCount(count); }
    // If the first query fails, the record is untouched; if an attribute query fails, it is
    // already partly filled. Read it only after a success status.
    int getDeviceProperties(CudaDeviceProperties* properties, int device) override
    {
        cudaDeviceProp prop{};
        int status = cudaGetDeviceProperties(&prop, device);
        if (status != cudaSuccess) return status;
        properties->name = prop.name;
        properties->major = prop.major;
        properties->minor = prop.minor;
        properties->multiProcessorCount = prop.multiProcessorCount;
        properties->totalGlobalMemory = prop.totalGlobalMem;
        // Clock rate and compute mode left the property record in CUDA 13.
        status = cudaDeviceGetAttribute(&properties->clockRateKHz, cudaDevAttrClockRate, device);
        if (status != cudaSuccess) return status;
        return cudaDeviceGetAttribute(&properties->computeMode, cudaDevAttrComputeMode, device);
    }
    int setDevice(int device) override { return cudaSetDevice(device); }
    int memGetInfo(std::size_t* freeBytes, std::size_t* totalBytes) override
    {
        return cudaMemGetInfo(freeBytes, totalBytes);
    }
    int deviceReset() override { return cudaDeviceReset(); }
    int deviceSynchronize() override { return cudaDeviceSynchronize(); }
    int malloc(void** block, std::size_t bytes) override { return cudaMalloc(block, bytes); }
    int free(void* block) override { return cudaFree(block); }
    // The value is set byte by byte: 1 makes each 32-bit word 0x01010101, not 1 or 1.0f. Use fill
    // for floating-point values.
    int memset(void* block, int value, std::size_t bytes) override { return cudaMemset(block, value, bytes); }
    int memcpy(void* destination, const void* source, std::size_t bytes, CudaCopyKind kind) override
    {
        return cudaMemcpy(destination, source, bytes, toCuda(kind));
    }
    // The launchers come from the kernel library above this layer.
    int fill(float* block, std::size_t n, float value) override
    {
        // Fetched on each call, so launchers registered after this object was built are still
        // found. Until then the fill returns an error status instead of calling a null pointer.
        auto launch = cudaFillLaunchers().fillFloat;
        return launch ? launch(block, n, value) : cudaErrorInvalidDeviceFunction;
    }
    int fill(double* block, std::size_t n, double value) override
    {
        auto launch = cudaFillLaunchers().fillDouble;
        return launch ? launch(block, n, value) : cudaErrorInvalidDeviceFunction;
    }
    int fillIndexes(std::uint64_t* table, std::size_t cols, std::size_t rows) override
    {
        auto launch = cudaFillLaunchers().fillIndexes;
        return launch ? launch(table, cols, rows) : cudaErrorInvalidDeviceFunction;
    }
    std::string errorString(int status) override { return cudaGetErrorString(static_cast<cudaError_t>(status)); }
};

}  // namespace

ICudaRuntime& builtinCudaRuntime()
{
    // Built on the first call, which C++ makes safe between threads, and kept until exit.
    static RealCudaRuntime runtime;
    return runtime;
}
