#pragma once
// A CUDA BLAS handle made at the first dot product and destroyed with its
// owner, before the device is reset. Counts are 64-bit: nothing wraps at 2^31.

#include <cstdint>

class GpuBlas {
public:
    GpuBlas() = default;
    ~GpuBlas();
    GpuBlas(const GpuBlas&) = delete;
    GpuBlas& operator=(const GpuBlas&) = delete;

    // Sum of x[i] * y[i] over n device elements; waits for the device. A
    // library failure throws Status "CUDA error" / "CuBLAS error".
    template <typename T>
    T dot(const T* x, const T* y, std::uint64_t n);

private:
    void* handle = nullptr;
};
