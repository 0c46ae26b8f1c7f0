#pragma once
// The narrow slice of the CUDA runtime the plug-in uses. Three forms stand
// behind it: the real runtime when the toolkit was found at build time, a
// stub that answers "no device" otherwise, and the tests' fake device.

#include <cstddef>
#include <cstdint>
#include <string>

struct CudaDeviceProperties {
    std::string name;
    int major = 0;
    int minor = 0;
    int computeMode = 0;  // 2: prohibited
    int multiProcessorCount = 0;
    int clockRateKHz = 0;
    std::uint64_t totalGlobalMemory = 0;
};

enum class CudaCopyKind { HostToDevice, DeviceToHost, DeviceToDevice };

class ICudaRuntime {
public:
    virtual ~ICudaRuntime() = default;
    virtual int getDeviceCount(int* count) = 0;
    virtual int getDeviceProperties(CudaDeviceProperties* properties, int device) = 0;
    virtual int setDevice(int device) = 0;
    virtual int memGetInfo(std::size_t* freeBytes, std::size_t* totalBytes) = 0;
    virtual int deviceReset() = 0;
    virtual int deviceSynchronize() = 0;
    virtual int malloc(void** block, std::size_t bytes) = 0;
    virtual int free(void* block) = 0;
    virtual int memset(void* block, int value, std::size_t bytes) = 0;
    virtual int memcpy(void* destination, const void* source, std::size_t bytes, CudaCopyKind kind) = 0;
    virtual int fill(float* block, std::size_t n, float value) = 0;
    virtual int fill(double* block, std::size_t n, double value) = 0;
    // Pair k = row * cols + col of the table gets (col, row).
    virtual int fillIndexes(std::uint64_t* table, std::size_t cols, std::size_t rows) = 0;
    virtual std::string errorString(int status) = 0;
};

// Status numbers differ between runtime versions; use these names.
extern const int cudaStatusSuccess;
extern const int cudaStatusNoDevice;
extern const int cudaStatusInsufficientDriver;
extern const int cudaStatusMemoryAllocation;
// A launch past the limits of a block or grid.
extern const int cudaStatusInvalidConfiguration;

// The device fill launchers. They are compiled with the kernels in src/cuda,
// above this layer, which installs them (installCudaKernels); until then the
// real runtime's fills fail with a launch error.
struct CudaFillLaunchers {
    int (*fillFloat)(float* block, std::size_t n, float value) = nullptr;
    int (*fillDouble)(double* block, std::size_t n, double value) = nullptr;
    int (*fillIndexes)(std::uint64_t* table, std::size_t cols, std::size_t rows) = nullptr;
};
void setCudaFillLaunchers(const CudaFillLaunchers& launchers);
CudaFillLaunchers cudaFillLaunchers();

// The runtime in use: the built-in one unless a test installed another.
ICudaRuntime& cudaRuntime();
// Installs a runtime (not owned) or, with nullptr, restores the built-in one.
void setCudaRuntime(ICudaRuntime* runtime);
