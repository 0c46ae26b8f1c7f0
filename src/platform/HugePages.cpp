#include "platform/HugePages.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "platform/BackgroundWork.h"
#include "platform/Forking.h"

namespace {
constexpr std::uintptr_t hugePage = std::uintptr_t(2) << 20;
// What the kept blocks may add to a computation's peak.
constexpr std::size_t retainedLimit = std::size_t(512) << 20;

std::size_t roundedUp(std::size_t bytes)
{
    return (bytes + hugePage - 1) & ~(hugePage - 1);
}

constexpr std::size_t smallPage = std::size_t(4) << 10;

struct Retained {
    void* block;
    std::size_t length;  // mapped bytes, a multiple of 2 MiB; for a heap block, its malloc length
    bool heap;
};

struct RetainedBlocks {
    // Guards `blocks`, `bytes` (the sum of their lengths, at most
    // retainedLimit) and `scopes` (open HugePageReuse scopes; no block is
    // kept while it is 0).
    std::mutex mutex;
    std::list<Retained> blocks;  // oldest first
    std::size_t bytes = 0;
    int scopes = 0;
};

// Never destroyed: images in static objects may be freed after it would be.
RetainedBlocks& retained()
{
    static RetainedBlocks* r = new RetainedBlocks;
    return *r;
}

void unmap(void* block, std::size_t length) noexcept
{
#if defined(__linux__)
    munmap(block, length);
#else
    (void)length;
    std::free(block);
#endif
}

void giveBack(const Retained& r) noexcept
{
    if (r.heap)
        std::free(r.block);
    else
        unmap(r.block, r.length);
}

// Keeps the block while a scope is open (dropping the oldest beyond the
// limit); otherwise, and when it cannot be noted, gives it back.
void keepOrGiveBack(Retained block) noexcept
{
    std::list<Retained> dropped;
    if (block.length <= retainedLimit) {
        RetainedBlocks& r = retained();
        try {
            std::lock_guard lock(r.mutex);
            if (r.scopes > 0) {
                r.blocks.push_back(block);
                r.bytes += block.length;
                block.block = nullptr;
            }
            // The oldest go first; they are given back outside the lock.
            while (r.bytes > retainedLimit) {
                r.bytes -= r.blocks.front().length;
                dropped.splice(dropped.end(), r.blocks, r.blocks.begin());
            }
        } catch (...) {
            // No room to note it: give it back now.
        }
    }
    if (block.block) giveBack(block);
    for (const Retained& d : dropped) giveBack(d);
}

// A kept block for a request of `length`, taken off the list; null if none.
// A heap block must be of that very length. A mapping may be a little
// longer (at most an eighth, so small requests do not pin large blocks) and
// is cut to `length`: its owner frees `length` bytes, so a longer tail would
// stay mapped for good.
void* takeRetained(std::size_t length, bool heap)
{
    Retained taken{nullptr, 0, heap};
    {
        RetainedBlocks& r = retained();
        std::lock_guard lock(r.mutex);
        for (auto it = r.blocks.begin(); it != r.blocks.end(); ++it) {
            if (it->heap != heap || it->length < length || it->length - length > (heap ? 0 : length / 8)) continue;
            taken = *it;
            r.bytes -= it->length;
            r.blocks.erase(it);
            break;
        }
    }
#if defined(__linux__)
    // Both lengths are whole huge pages, so the cut splits none.
    if (taken.block && taken.length > length) unmap(static_cast<char*>(taken.block) + length, taken.length - length);
#endif
    return taken.block;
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

void* allocateHugePageBlock(std::size_t bytes, bool zeroFill)
{
    if (bytes == 0 || bytes > SIZE_MAX - 2 * hugePage) return nullptr;
    const std::size_t length = roundedUp(bytes);
    if (void* block = takeRetained(length, false)) {
        if (zeroFill) zeroBytes(block, bytes);
        return block;
    }
#if defined(__linux__)
    // Over-map by one huge page and cut the ends so the block starts on a
    // boundary: only then can every page of it be a huge one. A fresh
    // mapping reads as zeros.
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
    return std::calloc(length, 1);
#endif
}

void freeHugePageBlock(void* block, std::size_t bytes) noexcept
{
    if (block) keepOrGiveBack(Retained{block, roundedUp(bytes), false});
}

void* allocateHeapBlock(std::size_t bytes, bool zeroFill)
{
    if (bytes > SIZE_MAX - smallPage) return nullptr;
    const std::size_t length = (bytes + smallPage - 1) & ~(smallPage - 1);
    void* block = takeRetained(length, true);
    if (block) {
        if (zeroFill) zeroBytes(block, bytes);
    } else if (zeroFill && bytes < teamCopyMinimumBytes) {
        // calloc leaves fresh pages untouched: they fault in where first
        // written, often on the team, not all here.
        block = std::calloc(length, 1);
    } else {
        block = std::malloc(length);
        if (block && zeroFill) zeroBytes(block, bytes);
    }
    return block;
}

void freeHeapBlock(void* block, std::size_t bytes) noexcept
{
    const std::size_t length = (bytes + smallPage - 1) & ~(smallPage - 1);
    if (block) keepOrGiveBack(Retained{block, length, true});
}

void releaseRetainedHugePageBlocks() noexcept
{
    std::list<Retained> dropped;
    {
        RetainedBlocks& r = retained();
        std::lock_guard lock(r.mutex);
        dropped.swap(r.blocks);
        r.bytes = 0;
    }
    if (dropped.empty()) return;
    // Unmapping flushes the TLB of every core the process ran on: the
    // computation that kept the blocks returns without waiting for it.
    std::shared_ptr<std::list<Retained>> handed;
    try {
        handed = std::make_shared<std::list<Retained>>(std::move(dropped));
        inBackground([handed] {
            for (const Retained& d : *handed) giveBack(d);
        });
        return;
    } catch (...) {
        // No room to hand them over: given back here.
    }
    for (const Retained& d : handed ? *handed : dropped) giveBack(d);
}

std::size_t retainedHugePageBytes() noexcept
{
    RetainedBlocks& r = retained();
    std::lock_guard lock(r.mutex);
    return r.bytes;
}

HugePageReuse::HugePageReuse()
{
    RetainedBlocks& r = retained();
    std::lock_guard lock(r.mutex);
    ++r.scopes;
}

HugePageReuse::~HugePageReuse()
{
    RetainedBlocks& r = retained();
    {
        std::lock_guard lock(r.mutex);
        if (--r.scopes > 0) return;
    }
    releaseRetainedHugePageBlocks();
}
