/*
 * Answers the CUDA runtime calls from host memory. A block is a byte vector kept in a map under
 * its own data address, so device pointers can be read and written by host code. Fills and index
 * tables go to the emulated device's kernel table. The one-shot failure switches are cleared by
 * the call that reports them, before it does any work, while deviceCountStatus stays until the
 * test changes it.
 */
#include "support/FakeCudaRuntime.h"

#include <cstring>
#include <utility>

FakeCudaRuntime::FakeCudaRuntime()
{
    setCudaRuntime(this);
}

// Leaves no runtime installed; one that was there before this object does not come back.
FakeCudaRuntime::~FakeCudaRuntime()
{
    setCudaRuntime(nullptr);
}

int FakeCudaRuntime::getDeviceCount(int* count)
{
    // On failure the count is left unwritten.
    if (deviceCountStatus != 0) return deviceCountStatus;
    *count = static_cast<int>(devices.size());
    return 0;
}

int FakeCudaRuntime::getDeviceProperties(CudaDeviceProperties* properties, int device)
{
    if (device < 0 || device >= static_cast<int>(devices.size())) return cudaStatusNoDevice;
    *properties = devices[device].properties;
    return 0;
}

int FakeCudaRuntime::setDevice(int device)
{
    // Checked first, so a refused call neither counts nor changes the current device.
    if (device < 0 || device >= static_cast<int>(devices.size())) return cudaStatusNoDevice;
    ++setDeviceCalls;
    current = device;
    return 0;
}

int FakeCudaRuntime::memGetInfo(std::size_t* freeBytes, std::size_t* totalBytes)
{
    std::lock_guard lock(mutex);
    ++memGetInfoCalls;
    // With an empty device list even the default device 0 is refused, though the call has been
    // counted.
    if (current < 0 || current >= static_cast<int>(devices.size())) return cudaStatusNoDevice;
    *freeBytes = devices[current].freeMemory;
    *totalBytes = devices[current].properties.totalGlobalMemory;
    return 0;
}

int FakeCudaRuntime::deviceReset()
{
    // Only counts: blocks stay allocated and the current device stays selected.
    ++resetCalls;
    return 0;
}

int FakeCudaRuntime::malloc(void** block, std::size_t bytes)
{
    std::lock_guard lock(mutex);
    if (failMalloc) {
        int status = failMalloc;
        failMalloc = 0;
        *block = nullptr;
        return status;
    }
    // A request for 0 bytes still gets one byte, so that it has a real address to serve as its
    // key. The device's freeMemory is not reduced.
    std::vector<unsigned char> storage(bytes ? bytes : 1);
    void* address = storage.data();
    // Moving a vector hands over its buffer, so the address taken above stays valid inside the
    // map.
    blocks.emplace(address, std::move(storage));
    *block = address;
    ++mallocs;
    return 0;
}

int FakeCudaRuntime::free(void* block)
{
    std::lock_guard lock(mutex);
    // Freeing null succeeds and is not counted.
    if (!block) return 0;
    ++frees;
    blocks.erase(block);
    return 0;
}

int FakeCudaRuntime::memset(void* block, int value, std::size_t bytes)
{
    std::lock_guard lock(mutex);
    if (failMemset) {
        int status = failMemset;
        failMemset = 0;
        return status;
    }
    std::memset(block, value, bytes);
    return 0;
}

int FakeCudaRuntime::memcpy(void* destination, const void* source, std::size_t bytes, CudaCopyKind kind)
{
    std::lock_guard lock(mutex);
    // A copy that fails is not counted in any direction.
    if (failCopy) {
        int status = failCopy;
        failCopy = 0;
        return status;
    }
    switch (kind) {
    case CudaCopyKind::HostToDevice: ++hostToDevice; break;
    case CudaCopyKind::DeviceToHost: ++deviceToHost; break;
    case CudaCopyKind::DeviceToDevice: ++deviceToDevice; break;
    }
    // Skipped for 0 bytes, because std::memcpy must not be given null pointers even then.
    if (bytes) std::memcpy(destination, source, bytes);
    return 0;
}

int FakeCudaRuntime::fill(float* block, std::size_t n, float value)
{
    std::lock_guard lock(mutex);
    if (int status = std::exchange(failFill, 0)) return status;
    // The kernel runs with the mutex held, and the mutex is not recursive: a kernel that called
    // back into a locking method of this runtime would deadlock.
    return EmulatedCudaDevice::table().floats.misc.initialize(block, n, value);
}
int FakeCudaRuntime::fill(double* block, std::size_t n, double value)
{
    std::lock_guard lock(mutex);
    if (int status = std::exchange(failFill, 0)) return status;
    return EmulatedCudaDevice::table().doubles.misc.initialize(block, n, value);
}

int FakeCudaRuntime::fillIndexes(std::uint64_t* table, std::size_t cols, std::size_t rows)
{
    std::lock_guard lock(mutex);
    return EmulatedCudaDevice::table().initializeIndexes(table, cols, rows);
}

std::string FakeCudaRuntime::errorString(int status)
{
    return "fake CUDA status " + std::to_string(status);
}
