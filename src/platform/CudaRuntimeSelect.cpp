#include "platform/CudaRuntime.h"

#include <atomic>

ICudaRuntime& builtinCudaRuntime();

namespace {
std::atomic<ICudaRuntime*> installed{nullptr};
}

ICudaRuntime& cudaRuntime()
{
    ICudaRuntime* runtime = installed.load(std::memory_order_acquire);
    return runtime ? *runtime : builtinCudaRuntime();
}

void setCudaRuntime(ICudaRuntime* runtime)
{
    installed.store(runtime, std::memory_order_release);
}
