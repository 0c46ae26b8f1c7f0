/*
 * Computes device dot products through one CUDA BLAS handle, which the first dot creates, later
 * ones reuse and the destructor releases.
 */
#include "cuda/GpuBlas.h"

#include "interface/GpuCalls.h"
#include "platform/CudaBlas.h"

GpuBlas::~GpuBlas()
{
    // Still null when no dot product ever made one.
    if (!handle) return;
    try {
        checkCublasStatus(cudaBlas().destroyHandle(handle));
    } catch (...) {
        // Logged by the check; a destructor must not throw.
    }
}

template <typename T>
T GpuBlas::dot(const T* x, const T* y, std::uint64_t n)
{
    // A failed creation throws before the product is attempted.
    if (!handle) checkCublasStatus(cudaBlas().createHandle(&handle));
    T result{};
    checkCublasStatus(cudaBlas().dot(handle, static_cast<std::int64_t>(n), x, y, &result));
    return result;
}

template float GpuBlas::dot(const float*, const float*, std::uint64_t);
template double GpuBlas::dot(const double*, const double*, std::uint64_t);
