#pragma once
// A CUDA runtime for tests: a configurable device list and an emulated device
// whose blocks live in host memory, counting every copy by direction. Its
// kernels are the emulated device's (EmulatedCudaDevice), installed with it.

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/CudaRuntime.h"
#include "support/EmulatedCudaDevice.h"

class FakeCudaRuntime : public ICudaRuntime {
public:
    struct Device {
        CudaDeviceProperties properties;
        std::size_t freeMemory = 0;
    };

    // Answer of getDeviceCount; any status but success reports 0 devices.
    int deviceCountStatus = 0;
    std::vector<Device> devices;
    int current = 0;
    int setDeviceCalls = 0;
    int resetCalls = 0;
    int memGetInfoCalls = 0;
    // Makes the next call of the named kind fail with this status (0: none).
    int failMalloc = 0;
    int failCopy = 0;
    int failFill = 0;
    int failMemset = 0;

    int hostToDevice = 0;
    int deviceToHost = 0;
    int deviceToDevice = 0;
    int mallocs = 0;
    int frees = 0;

    // Installs itself as the process's runtime for its lifetime.
    FakeCudaRuntime();
    ~FakeCudaRuntime() override;

    std::size_t liveBlocks() const
    {
        std::lock_guard lock(mutex);
        return blocks.size();
    }
    int copies() const { return hostToDevice + deviceToHost + deviceToDevice; }

    int getDeviceCount(int* count) override;
    int getDeviceProperties(CudaDeviceProperties* properties, int device) override;
    int setDevice(int device) override;
    int memGetInfo(std::size_t* freeBytes, std::size_t* totalBytes) override;
    int deviceReset() override;
    int deviceSynchronize() override { return 0; }
    int malloc(void** block, std::size_t bytes) override;
    int free(void* block) override;
    int memset(void* block, int value, std::size_t bytes) override;
    int memcpy(void* destination, const void* source, std::size_t bytes, CudaCopyKind kind) override;
    int fill(float* block, std::size_t n, float value) override;
    int fill(double* block, std::size_t n, double value) override;
    int fillIndexes(std::uint64_t* table, std::size_t cols, std::size_t rows) override;
    std::string errorString(int status) override;

private:
    EmulatedCudaDevice emulated;
    // Like the real runtime, callable from several threads: guards `blocks`
    // and the counters and failure switches while a call runs.
    mutable std::mutex mutex;
    std::map<void*, std::vector<unsigned char>> blocks;
};
