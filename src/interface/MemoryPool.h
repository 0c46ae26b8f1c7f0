#pragma once
// Process-wide recycler of host image blocks, one pool per element type.
// Blocks of registered sizes are tracked and reused; all others are plain
// allocations freed with their last image.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <list>
#include <memory>
#include <mutex>

#include "interface/GeneralSize.h"

template <typename T>
class MemoryPool {
public:
    // Frees an untracked block of `count` elements.
    struct raw_deleter {
        std::uint64_t count = 0;
        void operator()(T* block) const { release(block, count); }
    };
    using Block = std::shared_ptr<T>;

    // A block of at least elementCount elements, zero-filled on request. A
    // block of a registered size comes back through giveBack when the last
    // share of it dies, on whichever thread that happens.
    static Block get(const GeneralSize<std::size_t>& size, std::uint64_t elementCount, std::uint64_t elementsPerPixel,
                     bool zeroFill);
    // The release hook of a tracked block: to the free list while its size is
    // registered, else freed. A block the pool no longer knows (purged while
    // in use) is freed.
    static void giveBack(T* block) noexcept;
    static void registerSize(const GeneralSize<std::size_t>& size);
    // Cancels one registration of the size.
    static void unregisterSize(const GeneralSize<std::size_t>& size);
    // Frees the free blocks and forgets the used ones (they are freed with
    // their last image).
    static void purge();

    // Introspection for tests and diagnostics.
    static std::size_t usedCount();
    static std::size_t freeCount();
    static std::size_t registeredCount();

private:
    struct Entry {
        GeneralSize<std::size_t> size;
        T* block;
        std::uint64_t capacity;  // elements the block was allocated for
    };
    struct ReturnToPool {
        void operator()(T* block) const noexcept { giveBack(block); }
    };
    struct State {
        // Guards the three lists; held for the whole of every operation.
        // Lock order: an image cache's mutex may be held when this is taken.
        std::mutex mutex;
        std::list<GeneralSize<std::size_t>> registeredSizes;
        // Blocks held by images; the images' shares own them.
        std::list<Entry> usedBlocks;
        // Blocks no image holds; the pool owns them.
        std::list<Entry> freeBlocks;
        // Blocks purged while images held them, with their element counts,
        // so the last image frees each the way it was allocated.
        struct Purged {
            T* block;
            std::uint64_t capacity;
        };
        std::list<Purged> purgedBlocks;
    };

    // Never destroyed: images in other static objects may die after it.
    static State& state();
    // Blocks of a few MiB or more are mappings of their own with huge pages
    // advised (a first touch faults per 2 MiB, a free unmaps at once); the
    // rest come from malloc, those from 64 KiB kept for reuse like the
    // mappings while a computation runs. release must be given the
    // allocated count.
    static T* allocate(std::uint64_t count, bool zeroFill);
    static void release(T* block, std::uint64_t count) noexcept;
    // Takes the block off the purged list and returns its element count.
    static std::uint64_t purgedCount(State& s, T* block);
    static bool isRegistered(const State& s, const GeneralSize<std::size_t>& size);
};
