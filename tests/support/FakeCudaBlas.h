#pragma once
// The emulated device's BLAS: dot products as host sums over the fake
// runtime's host-memory blocks, with the handles counted.

#include <cstdint>

#include "platform/CudaBlas.h"

class FakeCudaBlas : public ICudaBlas {
public:
    int handlesMade = 0;
    int handlesDestroyed = 0;
    int dots = 0;
    // Makes the next dot fail with this status (0: none).
    int failDot = 0;

    // Installs itself for its lifetime.
    FakeCudaBlas() { setCudaBlas(this); }
    ~FakeCudaBlas() override { setCudaBlas(nullptr); }
    FakeCudaBlas(const FakeCudaBlas&) = delete;
    FakeCudaBlas& operator=(const FakeCudaBlas&) = delete;

    int createHandle(void** handle) override
    {
        ++handlesMade;
        *handle = this;
        return 0;
    }
    int destroyHandle(void*) override
    {
        ++handlesDestroyed;
        return 0;
    }
    int dot(void*, std::int64_t n, const float* x, const float* y, float* result) override
    {
        return sum(n, x, y, result);
    }
    int dot(void*, std::int64_t n, const double* x, const double* y, double* result) override
    {
        return sum(n, x, y, result);
    }

private:
    template <typename T>
    int sum(std::int64_t n, const T* x, const T* y, T* result)
    {
        if (failDot) {
            const int status = failDot;
            failDot = 0;
            return status;
        }
        ++dots;
        T total = 0;
        for (std::int64_t i = 0; i < n; ++i) total += x[i] * y[i];
        *result = total;
        return 0;
    }
};
