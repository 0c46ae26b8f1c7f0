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
    struct raw_deleter {
        void operator()(T* block) const { std::free(block); }
    };
    using Block = std::shared_ptr<T>;

    // A block of at least elementCount elements, zero-filled on request.
    static Block get(const GeneralSize<std::size_t>& size, std::uint64_t elementCount, std::uint64_t elementsPerPixel,
                     bool zeroFill);
    // Called by an image's destructor before it drops its block.
    static void giveBack(Block block);
    static void registerSize(const GeneralSize<std::size_t>& size);
    // Cancels one registration of the size.
    static void unregisterSize(const GeneralSize<std::size_t>& size);
    static void purge();

    // Introspection for tests and diagnostics.
    static std::size_t usedCount();
    static std::size_t freeCount();
    static std::size_t registeredCount();

private:
    struct Entry {
        GeneralSize<std::size_t> size;
        Block block;
        std::uint64_t capacity;  // elements the block was allocated for
    };

    static Block reuse(typename std::list<Entry>::iterator entry, std::uint64_t elementCount, bool zeroFill);
    static T* allocate(std::uint64_t count, bool zeroFill);
    static bool isRegistered(const GeneralSize<std::size_t>& size);

    // Guards the three lists below; held for the whole of every operation.
    // Lock order: an image cache's mutex may be held when this is taken.
    static inline std::mutex mutex;
    static inline std::list<GeneralSize<std::size_t>> registeredSizes;
    static inline std::list<Entry> usedBlocks;
    static inline std::list<Entry> freeBlocks;
};
