#include "cuda/KernelLaunchTable.h"

#include <atomic>

namespace {
// Written once by installCudaKernels before any device work, then only read.
KernelLaunchTable installed;
std::atomic<const KernelLaunchTable*> override{nullptr};
}  // namespace

const KernelLaunchTable& kernelLaunchTable()
{
    const KernelLaunchTable* table = override.load(std::memory_order_acquire);
    return table ? *table : installed;
}

void installKernelLaunchTable(const KernelLaunchTable& table)
{
    installed = table;
}

void setKernelLaunchTableOverride(const KernelLaunchTable* table)
{
    override.store(table, std::memory_order_release);
}
