/*
 * Hands out host blocks and takes them back by moving entries between a used and a free list.
 * Whether a size is registered decides in get between a tracked block and a plain one, and the
 * deleter attached there fixes the way back: giveBack for the first, release for the second. The
 * allocator is chosen by byte count alone, once when allocating and again when freeing, so a
 * block's original element count has to travel with it through each list. One mutex per element
 * type covers the lists.
 */
#include "interface/MemoryPool.h"

#include <algorithm>
#include <cstring>

#include "interface/Complex.h"
#include "interface/Log.h"
#include "platform/Forking.h"
#include "platform/HugePages.h"

template <typename T>
typename MemoryPool<T>::State& MemoryPool<T>::state()
{
    static State* s = new State;
    return *s;
}

template <typename T>
bool MemoryPool<T>::isRegistered(const State& s, const GeneralSize<std::size_t>& size)
{
    // A size registered twice is in the list twice; one hit is enough.
    return std::find(s.registeredSizes.begin(), s.registeredSizes.end(), size) != s.registeredSizes.end();
}

// The caller holds the mutex. The entry is erased as it is read, since the address may later be
// given out again and must not match a stale record. A block not on the list yields 0.
template <typename T>
std::uint64_t MemoryPool<T>::purgedCount(State& s, T* block)
{
    auto it = std::find_if(s.purgedBlocks.begin(), s.purgedBlocks.end(),
                           [&](const typename State::Purged& p) { return p.block == block; });
    if (it == s.purgedBlocks.end()) return 0;
    const std::uint64_t count = it->capacity;
    s.purgedBlocks.erase(it);
    return count;
}

template <typename T>
T* MemoryPool<T>::allocate(std::uint64_t count, bool zeroFill)
{
    // A request for zero elements succeeds: ask for one so the result is not null.
    std::uint64_t n = std::max<std::uint64_t>(count, 1);
    void* block = nullptr;
    // Guards the multiplication below: a count whose byte size would not fit leaves block null and
    // ends in the same error as a failed allocation.
    if (n <= SIZE_MAX / sizeof(T)) {
        const std::size_t bytes = static_cast<std::size_t>(n * sizeof(T));
        if (bytes >= hugePageBlockMinimum)
            block = allocateHugePageBlock(bytes, zeroFill);
        else if (bytes >= heapBlockReuseMinimum)
            block = allocateHeapBlock(bytes, zeroFill);
        else
            block = zeroFill ? std::calloc(n, sizeof(T)) : std::malloc(bytes);
    }
    if (!block) {
        ErrorLog(1) << "Critical error: Not enough memory to allocate image object";
        throw Status("Critical error", "Not enough memory to allocate image object", 0);
    }
    return static_cast<T*>(block);
}

template <typename T>
void MemoryPool<T>::release(T* block, std::uint64_t count) noexcept
{
    // Repeats the rounding up to one element and the thresholds of allocate, so that the block
    // reaches the matching free function. Change the two together.
    const std::uint64_t bytes = std::max<std::uint64_t>(count, 1) * sizeof(T);
    if (bytes >= hugePageBlockMinimum)
        freeHugePageBlock(block, static_cast<std::size_t>(bytes));
    else if (bytes >= heapBlockReuseMinimum)
        freeHeapBlock(block, static_cast<std::size_t>(bytes));
    else
        std::free(block);
}

template <typename T>
typename MemoryPool<T>::Block MemoryPool<T>::get(const GeneralSize<std::size_t>& size, std::uint64_t elementCount,
                                                 std::uint64_t, bool zeroFill)
{
    State& s = state();
    T* block = nullptr;
    bool reused = false;
    {
        std::lock_guard lock(s.mutex);
        // An unregistered size leaves block null, which selects the plain allocation after the
        // lock is dropped.
        if (!isRegistered(s, size)) {
            block = nullptr;
        } else {
            // A free block serves only a request it is large enough for.
            auto it = std::find_if(s.freeBlocks.begin(), s.freeBlocks.end(),
                                   [&](const Entry& e) { return e.size == size && e.capacity >= elementCount; });
            if (it != s.freeBlocks.end()) {
                // splice relinks the node without allocating, and the iterator stays valid, so it
                // can still be read on the next line. The entry keeps its old capacity: a block of
                // 30000 elements serving a request for 10000 of the same size is still recorded,
                // and later freed, as 30000.
                s.usedBlocks.splice(s.usedBlocks.end(), s.freeBlocks, it);
                block = it->block;
                // Only a recycled block carries old pixels; a new one was already zeroed by
                // allocate if that was asked for.
                reused = true;
            } else {
                block = allocate(elementCount, zeroFill);
                try {
                    s.usedBlocks.push_back(Entry{size, block, elementCount});
                } catch (...) {
                    // Without an entry or a shared_ptr nobody owns the block yet, so it is freed
                    // here before the error goes on.
                    release(block, elementCount);
                    throw;
                }
            }
        }
    }
    // shared_ptr frees (or hands back) the block itself when its bookkeeping
    // cannot be allocated; the hook takes the lock, so it is built outside it.
    if (!block) return Block(allocate(elementCount, zeroFill), raw_deleter{elementCount});
    // The block is the caller's now: cleared outside the lock.
    if (reused && zeroFill) zeroBytes(static_cast<void*>(block), elementCount * sizeof(T));
    return Block(block, ReturnToPool());
}

// Takes the pool's mutex, which is not recursive, so the last share of a tracked block must not
// die while this thread holds it. Registration is checked now, not as it stood in get: a size
// unregistered in the meantime has its block freed.
template <typename T>
void MemoryPool<T>::giveBack(T* block) noexcept
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    auto it = std::find_if(s.usedBlocks.begin(), s.usedBlocks.end(), [&](const Entry& e) { return e.block == block; });
    if (it == s.usedBlocks.end()) {
        release(block, purgedCount(s, block));  // purged while in use
    } else if (isRegistered(s, it->size)) {
        // Moving the node allocates nothing, which suits a noexcept release hook.
        s.freeBlocks.splice(s.freeBlocks.end(), s.usedBlocks, it);
    } else {
        release(block, it->capacity);  // nobody will ask for this size again: let it go
        // Erased last, because the release above reads the capacity from this entry.
        s.usedBlocks.erase(it);
    }
}

template <typename T>
void MemoryPool<T>::registerSize(const GeneralSize<std::size_t>& size)
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    // Duplicates are kept on purpose of the count: two registrations need two calls of
    // unregisterSize.
    s.registeredSizes.push_back(size);
}

template <typename T>
void MemoryPool<T>::unregisterSize(const GeneralSize<std::size_t>& size)
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    auto it = std::find(s.registeredSizes.begin(), s.registeredSizes.end(), size);
    if (it == s.registeredSizes.end()) return;
    s.registeredSizes.erase(it);
    // Another registration still wants the free blocks. With a size registered twice, the first
    // call stops here and the second frees them. Blocks in use are left to giveBack.
    if (isRegistered(s, size)) return;
    s.freeBlocks.remove_if([&](const Entry& e) {
        if (e.size != size) return false;
        release(e.block, e.capacity);
        return true;
    });
}

template <typename T>
void MemoryPool<T>::purge()
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    for (const Entry& e : s.freeBlocks) release(e.block, e.capacity);
    s.freeBlocks.clear();
    // The capacity is kept because release needs it to find the right allocator once the last
    // image lets go. Registrations are untouched, so later requests are tracked again.
    for (const Entry& e : s.usedBlocks) s.purgedBlocks.push_back({e.block, e.capacity});
    s.usedBlocks.clear();
}

template <typename T>
std::size_t MemoryPool<T>::usedCount()
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    // Counts tracked blocks only: plain allocations and blocks purged while in use are not in this
    // list.
    return s.usedBlocks.size();
}

template <typename T>
std::size_t MemoryPool<T>::freeCount()
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.freeBlocks.size();
}

template <typename T>
std::size_t MemoryPool<T>::registeredCount()
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.registeredSizes.size();
}

// The member bodies are visible only here, so a further element type needs its own line to link.
template class MemoryPool<float>;
template class MemoryPool<double>;
template class MemoryPool<Complex<float>>;
template class MemoryPool<Complex<double>>;
template class MemoryPool<unsigned char>;
