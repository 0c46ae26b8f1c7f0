/*
 * Forwards each GPU request to the runtime object returned by cudaRuntime(). Apart from the fills,
 * the wrappers pass the runtime's status through checkCudaStatus(), which logs and throws on
 * failure, so their callers need no result test. The fills return the raw status, and their
 * callers have to look at it.
 */
#include "interface/GpuCalls.h"

#include <string>

#include "interface/Log.h"
#include "interface/Status.h"
#include "platform/CudaRuntime.h"

void checkCudaStatus(int status)
{
    if (status == 0) return;
    std::string text = cudaRuntime().errorString(status);
    ErrorLog(1) << text << ". Status code: " << status;
    throw Status("CUDA error", text, status);
}

// The caller owns the block and hands it back through gpuFree(); on failure the throw comes before
// any pointer is returned.
void* gpuMalloc(std::size_t bytes)
{
    void* block = nullptr;
    checkCudaStatus(cudaRuntime().malloc(&block, bytes));
    return block;
}

void gpuZero(void* block, std::size_t bytes)
{
    checkCudaStatus(cudaRuntime().memset(block, 0, bytes));
}

// The copy wrappers take the source first, while the runtime takes the destination first, hence
// the swapped arguments.
void gpuCopyToHost(const void* source, std::size_t bytes, void* destination)
{
    checkCudaStatus(cudaRuntime().memcpy(destination, source, bytes, CudaCopyKind::DeviceToHost));
}

void gpuCopyToDevice(const void* source, std::size_t bytes, void* destination)
{
    checkCudaStatus(cudaRuntime().memcpy(destination, source, bytes, CudaCopyKind::HostToDevice));
}

void gpuCopyOnDevice(const void* source, std::size_t bytes, void* destination)
{
    checkCudaStatus(cudaRuntime().memcpy(destination, source, bytes, CudaCopyKind::DeviceToDevice));
}

void gpuFree(void* block)
{
    checkCudaStatus(cudaRuntime().free(block));
}

void gpuSynchronize()
{
    checkCudaStatus(cudaRuntime().deviceSynchronize());
}

std::size_t gpuFreeMemory()
{
    std::size_t freeBytes = 0;
    std::size_t totalBytes = 0;
    checkCudaStatus(cudaRuntime().memGetInfo(&freeBytes, &totalBytes));
    return freeBytes;
}

// A nonzero result is neither logged nor thrown here; passing it to checkCudaStatus() does both.
int gpuFill(float* block, std::size_t n, float value)
{
    return cudaRuntime().fill(block, n, value);
}
int gpuFill(double* block, std::size_t n, double value)
{
    return cudaRuntime().fill(block, n, value);
}
int gpuFillIndexes(std::uint64_t* table, std::size_t cols, std::size_t rows)
{
    return cudaRuntime().fillIndexes(table, cols, rows);
}
