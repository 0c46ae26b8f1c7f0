#include "cuda/CudaSortEngine.h"

#include <cstdint>
#include <memory>

#include "cuda/KernelLaunchTable.h"
#include "cuda/PrimitiveBodies.h"
#include "interface/GpuCalls.h"

namespace {

// A scratch block given back on every way out.
struct DeviceScratch {
    void* block = nullptr;
    explicit DeviceScratch(std::size_t bytes) : block(gpuMalloc(bytes)) {}
    ~DeviceScratch()
    {
        try {
            gpuFree(block);
        } catch (...) {
            // checkCudaStatus has logged it; a destructor must not throw.
        }
    }
    DeviceScratch(const DeviceScratch&) = delete;
    DeviceScratch& operator=(const DeviceScratch&) = delete;
};

std::uint64_t passOutputs(std::uint64_t n)
{
    return (n + maxPassChunk - 1) / maxPassChunk;
}

}  // namespace

template <typename T>
T CudaSortEngine<T>::max(const RawImage<T>& image)
{
    std::uint64_t n = image.size().area();
    if (n == 0) return T(0);
    const T* source = image.deviceData();
    // Two halves: each pass reads one and writes the other.
    const std::uint64_t half = passOutputs(n);
    DeviceScratch scratch(2 * half * sizeof(T));
    T* buffers[2] = {static_cast<T*>(scratch.block), static_cast<T*>(scratch.block) + half};
    int next = 0;
    do {
        checkNppStatus(launchOrNoDevice(kernelLaunches<T>().misc.maxPass, source, n, buffers[next]));
        source = buffers[next];
        n = passOutputs(n);
        next = 1 - next;
    } while (n > 1);
    T value{};
    gpuCopyToHost(source, sizeof(T), &value);
    return value;
}

template class CudaSortEngine<float>;
template class CudaSortEngine<double>;
