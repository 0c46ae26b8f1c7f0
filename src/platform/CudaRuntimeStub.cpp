// Built when the CUDA toolkit is missing: the machine has no device.
#include "platform/CudaRuntime.h"

// Literal values, as there is no toolkit header to take them from. They must stay distinct,
// because errorString tells them apart by value.
const int cudaStatusSuccess = 0;
const int cudaStatusNoDevice = 100;
const int cudaStatusInsufficientDriver = 35;
const int cudaStatusMemoryAllocation = 2;
const int cudaStatusInvalidConfiguration = 9;

namespace {

// Touches no device and reports the no-device status, except when freeing null. Counts, sizes and
// the block pointer are still written, so a caller that reads them finds zero or null rather than
// garbage.
class StubCudaRuntime final : public ICudaRuntime {
public:
    int getDeviceCount(int* count) override
    {
        *count = 0;
        return cudaStatusNoDevice;
    }
    // The record is left as the caller passed it.
    int getDeviceProperties(CudaDeviceProperties*, int) override { return cudaStatusNoDevice; }
    int setDevice(int) override { return cudaStatusNoDevice; }
    int memGetInfo(std::size_t* freeBytes, std::size_t* totalBytes) override
    {
        *freeBytes = 0;
        *totalBytes = 0;
        return cudaStatusNoDevice;
    }
    int deviceReset() override { return cudaStatusNoDevice; }
    int deviceSynchronize() override { return cudaStatusNoDevice; }
    int malloc(void** block, std::size_t) override
    {
        *block = nullptr;
        return cudaStatusNoDevice;
    }
    // Null succeeds, as with cudaFree, so cleanup after a failed malloc, which sets the block to
    // null, reports no error. Another pointer cannot have come from this runtime.
    int free(void* block) override { return block ? cudaStatusNoDevice : cudaStatusSuccess; }
    int memset(void*, int, std::size_t) override { return cudaStatusNoDevice; }
    int memcpy(void*, const void*, std::size_t, CudaCopyKind) override { return cudaStatusNoDevice; }
    int fill(float*, std::size_t, float) override { return cudaStatusNoDevice; }
    int fill(double*, std::size_t, double) override { return cudaStatusNoDevice; }
    int fillIndexes(std::uint64_t*, std::size_t, std::size_t) override { return cudaStatusNoDevice; }
    std::string errorString(int status) override
    {
        if (status == cudaStatusSuccess) return "no error";
        if (status == cudaStatusNoDevice) return "no CUDA-capable device is detected";
        if (status == cudaStatusInsufficientDriver)
            return "CUDA driver version is insufficient for CUDA runtime version";
        if (status == cudaStatusMemoryAllocation) return "out of memory";
        if (status == cudaStatusInvalidConfiguration) return "invalid configuration argument";
        // Reached for a status without a constant above, such as 1.
        return "unknown error";
    }
};

}  // namespace

// Defined under the same name in the toolkit build, so a program links just one of the two.
ICudaRuntime& builtinCudaRuntime()
{
    static StubCudaRuntime runtime;
    return runtime;
}
