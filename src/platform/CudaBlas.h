#pragma once
// The dot products of the CUDA BLAS library, the only part of it the plug-in
// uses. The library is opened at the first call, so the plug-in loads without
// it; tests install a host stand-in. Statuses are the library's (0: success).

#include <cstdint>

class ICudaBlas {
public:
    virtual ~ICudaBlas() = default;
    virtual int createHandle(void** handle) = 0;
    virtual int destroyHandle(void* handle) = 0;
    // The result comes back to the host; the call waits for the device.
    virtual int dot(void* handle, std::int64_t n, const float* x, const float* y, float* result) = 0;
    virtual int dot(void* handle, std::int64_t n, const double* x, const double* y, double* result) = 0;
};

// The library's "not initialized" status, answered when it cannot be opened.
constexpr int cudaBlasNotInitialized = 1;

// The library in use: the built-in one unless a test installed another.
ICudaBlas& cudaBlas();
// Installs a stand-in (not owned) or, with nullptr, restores the built-in one.
void setCudaBlas(ICudaBlas* blas);
