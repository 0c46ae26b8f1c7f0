#include "platform/HugePages.h"

#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {
constexpr std::uintptr_t hugePage = std::uintptr_t(2) << 20;

std::size_t roundedUp(std::size_t bytes)
{
    return (bytes + hugePage - 1) & ~(hugePage - 1);
}
}  // namespace

void adviseHugePages(void* data, std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + hugePage - 1) & ~(hugePage - 1);
    const std::uintptr_t last = (begin + bytes) & ~(hugePage - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

void* allocateHugePageBlock(std::size_t bytes)
{
#if defined(__linux__)
    if (bytes == 0 || bytes > SIZE_MAX - 2 * hugePage) return nullptr;
    const std::size_t length = roundedUp(bytes);
    // Over-map by one huge page and cut the ends so the block starts on a
    // boundary: only then can every page of it be a huge one.
    void* mapped = mmap(nullptr, length + hugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    const auto begin = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (begin + hugePage - 1) & ~(hugePage - 1);
    if (aligned > begin) munmap(mapped, aligned - begin);
    const std::uintptr_t end = begin + length + hugePage;
    if (end > aligned + length) munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
    adviseHugePages(reinterpret_cast<void*>(aligned), length);
    return reinterpret_cast<void*>(aligned);
#else
    return std::calloc(bytes, 1);
#endif
}

void freeHugePageBlock(void* block, std::size_t bytes) noexcept
{
    if (!block) return;
#if defined(__linux__)
    munmap(block, roundedUp(bytes));
#else
    (void)bytes;
    std::free(block);
#endif
}
