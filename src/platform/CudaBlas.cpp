#include "platform/CudaBlas.h"

#include <atomic>
#include <mutex>

#include "platform/DynamicLibrary.h"

namespace {

// The library's handle-taking entry points with 64-bit counts; the library is opened
// at first use, so its header is not needed to build.
using Create = int (*)(void** handle);
using Destroy = int (*)(void* handle);
using DotFloat = int (*)(void* handle, std::int64_t n, const float* x, std::int64_t incx, const float* y,
                         std::int64_t incy, float* result);
using DotDouble = int (*)(void* handle, std::int64_t n, const double* x, std::int64_t incx, const double* y,
                          std::int64_t incy, double* result);

class LoadedBlas : public ICudaBlas {
public:
    int createHandle(void** handle) override
    {
        if (!load()) return cudaBlasNotInitialized;
        return create(handle);
    }
    int destroyHandle(void* handle) override
    {
        if (!load()) return cudaBlasNotInitialized;
        return destroy(handle);
    }
    int dot(void* handle, std::int64_t n, const float* x, const float* y, float* result) override
    {
        if (!load()) return cudaBlasNotInitialized;
        // Both strides are 1, so the vectors must be contiguous.
        return dotFloat(handle, n, x, 1, y, 1, result);
    }
    int dot(void* handle, std::int64_t n, const double* x, const double* y, double* result) override
    {
        if (!load()) return cudaBlasNotInitialized;
        return dotDouble(handle, n, x, 1, y, 1, result);
    }

private:
    // Opened once; kept open for the life of the process.
    bool load()
    {
        // Concurrent first callers wait here until the pointers are set. A failure is kept as
        // well: later calls do not try to open the library again.
        std::call_once(once, [this] {
            void* module = dynamicLibrary::open("libcublas.so.13");
            if (!module) module = dynamicLibrary::open("libcublas.so");
            if (!module) return;
            create = reinterpret_cast<Create>(dynamicLibrary::symbol(module, "cublasCreate_v2"));
            destroy = reinterpret_cast<Destroy>(dynamicLibrary::symbol(module, "cublasDestroy_v2"));
            dotFloat = reinterpret_cast<DotFloat>(dynamicLibrary::symbol(module, "cublasSdot_v2_64"));
            dotDouble = reinterpret_cast<DotDouble>(dynamicLibrary::symbol(module, "cublasDdot_v2_64"));
            // All four entry points or none: a single missing symbol makes every call answer "not
            // initialized", so no null pointer is ever called.
            ready = create && destroy && dotFloat && dotDouble;
        });
        return ready;
    }

    std::once_flag once;
    bool ready = false;
    Create create = nullptr;
    Destroy destroy = nullptr;
    DotFloat dotFloat = nullptr;
    DotDouble dotDouble = nullptr;
};

LoadedBlas loaded;
std::atomic<ICudaBlas*> installed{nullptr};

}  // namespace

ICudaBlas& cudaBlas()
{
    // Read once, so the test and the dereference see the same pointer even if another thread swaps
    // it in between.
    ICudaBlas* blas = installed.load();
    return blas ? *blas : loaded;
}

// Only later cudaBlas() calls see the change. References already handed out still point to the
// previous object, which must outlive their use.
void setCudaBlas(ICudaBlas* blas)
{
    installed.store(blas);
}
