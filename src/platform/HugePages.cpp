#include "platform/HugePages.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <mutex>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "platform/BackgroundWork.h"
#include "platform/Forking.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define VELK_POISON(data, bytes) ASAN_POISON_MEMORY_REGION(data, bytes)
#define VELK_UNPOISON(data, bytes) ASAN_UNPOISON_MEMORY_REGION(data, bytes)
#else
#define VELK_POISON(data, bytes) ((void)(data), (void)(bytes))
#define VELK_UNPOISON(data, bytes) ((void)(data), (void)(bytes))
#endif

namespace {
constexpr std::uintptr_t hugePage = std::uintptr_t(2) << 20;
// What the kept blocks may add to a computation's peak.
constexpr std::size_t retainedLimit = std::size_t(512) << 20;

std::size_t roundedUp(std::size_t bytes)
{
    return (bytes + hugePage - 1) & ~(hugePage - 1);
}

constexpr std::size_t smallPage = std::size_t(4) << 10;

std::size_t inSmallPages(std::size_t bytes)
{
    return (bytes + smallPage - 1) & ~(smallPage - 1);
}

struct Retained {
    void* block;
    std::size_t length;  // mapped bytes, a multiple of 2 MiB; for a heap block, its length in whole 4 KiB pages
    bool heap;
};

// Heap blocks asked for while a scope is open are cut one after another from
// a slab: a huge-page mapping, whose first touches fault in 2 MiB at a time.
// On some virtual machines a 4 KiB fault costs as much as thirty times its
// share of a 2 MiB one, and each scale of an estimation asks for images of
// new sizes, all faulted in fresh from malloc. A slab is unmapped when it no
// longer takes blocks and every block cut from it has been given back.
constexpr std::size_t slabBytes = std::size_t(8) << 20;
#if defined(__SANITIZE_ADDRESS__)
// A poisoned page after each block, where malloc would have its red zone.
constexpr std::size_t slabGap = smallPage;
#else
constexpr std::size_t slabGap = 0;
#endif

struct Slab {
    std::size_t used = 0;  // bytes cut from its start
    std::size_t live = 0;  // blocks cut and not given back
    bool open = true;      // still cutting blocks
};

struct RetainedBlocks {
    // Guards `blocks`, `bytes` (the sum of their lengths, at most
    // retainedLimit), `scopes` (open HugePageReuse scopes; no block is
    // kept while it is 0), `slabs` and `current`.
    std::mutex mutex;
    std::list<Retained> blocks;  // oldest first
    std::size_t bytes = 0;
    int scopes = 0;
    std::map<std::uintptr_t, Slab> slabs;  // by start address
    std::uintptr_t current = 0;            // the open slab blocks are cut from, 0 when none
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

// A slab that takes no more blocks and holds none: off the list, to be
// unmapped by the caller outside the lock. Caller holds the lock.
std::uintptr_t retireIfEmpty(RetainedBlocks& r, std::map<std::uintptr_t, Slab>::iterator slab)
{
    if (slab->second.open || slab->second.live > 0) return 0;
    const std::uintptr_t start = slab->first;
    r.slabs.erase(slab);
    return start;
}

// Stops cutting from the current slab. Caller holds the lock; returns a
// slab the caller unmaps, or 0.
std::uintptr_t closeCurrentSlab(RetainedBlocks& r)
{
    if (r.current == 0) return 0;
    const auto it = r.slabs.find(r.current);
    r.current = 0;
    if (it == r.slabs.end()) return 0;
    it->second.open = false;
    return retireIfEmpty(r, it);
}

void unmapSlab(std::uintptr_t start) noexcept
{
    if (start == 0) return;
    // Poisoning outlives the mapping: a later one at these addresses must not inherit it.
    VELK_UNPOISON(reinterpret_cast<void*>(start), slabBytes);
    unmap(reinterpret_cast<void*>(start), slabBytes);
}

// A heap block goes back to its slab, or to malloc when it is not from one.
void giveBackHeapBlock(void* block, std::size_t length) noexcept
{
    RetainedBlocks& r = retained();
    std::uintptr_t emptied = 0;
    {
        std::lock_guard lock(r.mutex);
        const auto address = reinterpret_cast<std::uintptr_t>(block);
        auto it = r.slabs.upper_bound(address);
        if (it != r.slabs.begin() && address < std::prev(it)->first + slabBytes) {
            --it;
            VELK_POISON(block, length);
            --it->second.live;
            emptied = retireIfEmpty(r, it);
            block = nullptr;
        }
    }
    unmapSlab(emptied);
    if (block) {
        VELK_UNPOISON(block, length);
        std::free(block);
    }
}

void giveBack(const Retained& r) noexcept
{
    if (r.heap)
        giveBackHeapBlock(r.block, r.length);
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
                if (block.heap) VELK_POISON(block.block, block.length);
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
            if (heap) VELK_UNPOISON(taken.block, length);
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

namespace {
// A fresh mapping of `length` bytes (whole huge pages) on a 2 MiB boundary,
// huge pages advised; null when the system refuses.
void* mapHugePages(std::size_t length)
{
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

// A block of `length` bytes (whole 4 KiB pages) cut from the current slab;
// null when there is none or it is too full. Caller holds the lock.
void* cutFromCurrent(RetainedBlocks& r, std::size_t length)
{
    if (r.current == 0) return nullptr;
    Slab& slab = r.slabs.find(r.current)->second;
    if (slab.used + length + slabGap > slabBytes) return nullptr;
    void* block = reinterpret_cast<void*>(r.current + slab.used);
    slab.used += length + slabGap;
    ++slab.live;
    VELK_UNPOISON(block, length);
    return block;
}

// A block of `length` bytes (whole 4 KiB pages) cut from the current slab,
// or from a new one when it is full; fresh, so reading as zeros. Null when
// no scope is open or no slab can be mapped.
void* cutFromSlab(std::size_t length)
{
    RetainedBlocks& r = retained();
    std::uintptr_t retired = 0;
    {
        std::lock_guard lock(r.mutex);
        if (r.scopes == 0) return nullptr;
        if (void* block = cutFromCurrent(r, length)) return block;
        retired = closeCurrentSlab(r);
    }
    unmapSlab(retired);
    // Mapped outside the lock; a slab another thread opened meanwhile is
    // closed in its favour.
    void* fresh = mapHugePages(slabBytes);
    if (!fresh) return nullptr;
    VELK_POISON(fresh, slabBytes);
    const auto start = reinterpret_cast<std::uintptr_t>(fresh);
    void* block = nullptr;
    retired = 0;
    {
        std::lock_guard lock(r.mutex);
        if (r.scopes > 0) {
            try {
                r.slabs.emplace(start, Slab{});
                retired = closeCurrentSlab(r);
                r.current = start;
                block = cutFromCurrent(r, length);
            } catch (...) {
                // No room to note it: the block comes from malloc instead.
            }
        }
    }
    unmapSlab(retired);
    if (!block) unmapSlab(start);
    return block;
}
}  // namespace

void* allocateHugePageBlock(std::size_t bytes, bool zeroFill)
{
    if (bytes == 0 || bytes > SIZE_MAX - 2 * hugePage) return nullptr;
    const std::size_t length = roundedUp(bytes);
    if (void* block = takeRetained(length, false)) {
        if (zeroFill) zeroBytes(block, bytes);
        return block;
    }
    return mapHugePages(length);
}

void freeHugePageBlock(void* block, std::size_t bytes) noexcept
{
    if (block) keepOrGiveBack(Retained{block, roundedUp(bytes), false});
}

void* allocateHeapBlock(std::size_t bytes, bool zeroFill)
{
    if (bytes > SIZE_MAX - smallPage) return nullptr;
    const std::size_t length = inSmallPages(bytes);
    if (void* block = takeRetained(length, true)) {
        if (zeroFill) zeroBytes(block, bytes);
        return block;
    }
    // Fresh from a slab: already zeros.
    if (length < hugePageBlockMinimum)
        if (void* block = cutFromSlab(length)) return block;
    // calloc leaves fresh pages untouched: they fault in where first
    // written, often on the team, not all here.
    if (zeroFill && bytes < teamCopyMinimumBytes) return std::calloc(length, 1);
    void* block = std::malloc(length);
    if (block && zeroFill) zeroBytes(block, bytes);
    return block;
}

void freeHeapBlock(void* block, std::size_t bytes) noexcept
{
    if (block) keepOrGiveBack(Retained{block, inSmallPages(bytes), true});
}

void releaseRetainedHugePageBlocks() noexcept
{
    std::list<Retained> dropped;
    std::uintptr_t retired = 0;
    {
        RetainedBlocks& r = retained();
        std::lock_guard lock(r.mutex);
        dropped.swap(r.blocks);
        r.bytes = 0;
        // Later blocks come from a new slab, so this one can go once its blocks have.
        retired = closeCurrentSlab(r);
    }
    unmapSlab(retired);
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
