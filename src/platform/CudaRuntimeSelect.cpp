/*
 * Chooses the runtime that device calls reach, an installed one or else the built-in, and holds
 * the fill launchers between their registration and each fill.
 */
#include "platform/CudaRuntime.h"

#include <atomic>

ICudaRuntime& builtinCudaRuntime();

namespace {
std::atomic<ICudaRuntime*> installed{nullptr};
// Set once by the kernel library, before any device work; read by the fills.
std::atomic<int (*)(float*, std::size_t, float)> fillFloat{nullptr};
std::atomic<int (*)(double*, std::size_t, double)> fillDouble{nullptr};
std::atomic<int (*)(std::uint64_t*, std::size_t, std::size_t)> fillIndexes{nullptr};
}  // namespace

void setCudaFillLaunchers(const CudaFillLaunchers& launchers)
{
    fillFloat.store(launchers.fillFloat);
    fillDouble.store(launchers.fillDouble);
    fillIndexes.store(launchers.fillIndexes);
}

CudaFillLaunchers cudaFillLaunchers()
{
    return {fillFloat.load(), fillDouble.load(), fillIndexes.load()};
}

ICudaRuntime& cudaRuntime()
{
    // Acquire pairs with the release in setCudaRuntime, so a thread that sees the pointer also
    // sees the object behind it constructed.
    ICudaRuntime* runtime = installed.load(std::memory_order_acquire);
    return runtime ? *runtime : builtinCudaRuntime();
}

// Null brings back the built-in runtime. The object is not owned and must outlive its use.
void setCudaRuntime(ICudaRuntime* runtime)
{
    installed.store(runtime, std::memory_order_release);
}
