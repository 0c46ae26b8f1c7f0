#include "interface/MemoryPool.h"

#include <algorithm>
#include <cstring>

#include "interface/Complex.h"
#include "interface/Log.h"

template <typename T>
bool MemoryPool<T>::isRegistered(const GeneralSize<std::size_t>& size)
{
    return std::find(registeredSizes.begin(), registeredSizes.end(), size) != registeredSizes.end();
}

template <typename T>
T* MemoryPool<T>::allocate(std::uint64_t count, bool zeroFill)
{
    // A request for zero elements succeeds: ask for one so the result is not null.
    std::uint64_t n = std::max<std::uint64_t>(count, 1);
    void* block = nullptr;
    if (n <= SIZE_MAX / sizeof(T)) block = zeroFill ? std::calloc(n, sizeof(T)) : std::malloc(n * sizeof(T));
    if (!block) {
        ErrorLog(1) << "Critical error: Not enough memory to allocate image object";
        throw Status("Critical error", "Not enough memory to allocate image object", 0);
    }
    return static_cast<T*>(block);
}

template <typename T>
typename MemoryPool<T>::Block MemoryPool<T>::get(const GeneralSize<std::size_t>& size, std::uint64_t elementCount,
                                                 std::uint64_t, bool zeroFill)
{
    std::lock_guard lock(mutex);
    if (!isRegistered(size)) {
        // shared_ptr frees the block itself when its bookkeeping cannot be allocated.
        return Block(allocate(elementCount, zeroFill), raw_deleter());
    }
    // A free block serves only a request it is large enough for.
    for (auto it = freeBlocks.begin(); it != freeBlocks.end(); ++it)
        if (it->size == size && it->capacity >= elementCount) return reuse(it, elementCount, zeroFill);

    Block block(allocate(elementCount, zeroFill), raw_deleter());
    usedBlocks.push_back(Entry{size, block, elementCount});
    return block;
}

template <typename T>
typename MemoryPool<T>::Block MemoryPool<T>::reuse(typename std::list<Entry>::iterator entry,
                                                   std::uint64_t elementCount, bool zeroFill)
{
    usedBlocks.splice(usedBlocks.end(), freeBlocks, entry);
    Block block = usedBlocks.back().block;
    if (zeroFill) std::memset(static_cast<void*>(block.get()), 0, elementCount * sizeof(T));
    return block;
}

template <typename T>
void MemoryPool<T>::giveBack(Block block)
{
    std::lock_guard lock(mutex);
    // Three holders: the used-list entry, the dying image and this call.
    if (!block || block.use_count() != 3) return;
    auto it = std::find_if(usedBlocks.begin(), usedBlocks.end(),
                           [&](const Entry& e) { return e.block.get() == block.get(); });
    if (it == usedBlocks.end()) return;
    if (isRegistered(it->size))
        freeBlocks.splice(freeBlocks.end(), usedBlocks, it);
    else
        usedBlocks.erase(it);  // nobody will ask for this size again: let it go
}

template <typename T>
void MemoryPool<T>::registerSize(const GeneralSize<std::size_t>& size)
{
    std::lock_guard lock(mutex);
    registeredSizes.push_back(size);
}

template <typename T>
void MemoryPool<T>::unregisterSize(const GeneralSize<std::size_t>& size)
{
    std::lock_guard lock(mutex);
    auto it = std::find(registeredSizes.begin(), registeredSizes.end(), size);
    if (it == registeredSizes.end()) return;
    registeredSizes.erase(it);
    if (!isRegistered(size)) freeBlocks.remove_if([&](const Entry& e) { return e.size == size; });
}

template <typename T>
void MemoryPool<T>::purge()
{
    std::lock_guard lock(mutex);
    freeBlocks.clear();
    usedBlocks.clear();
}

template <typename T>
std::size_t MemoryPool<T>::usedCount()
{
    std::lock_guard lock(mutex);
    return usedBlocks.size();
}

template <typename T>
std::size_t MemoryPool<T>::freeCount()
{
    std::lock_guard lock(mutex);
    return freeBlocks.size();
}

template <typename T>
std::size_t MemoryPool<T>::registeredCount()
{
    std::lock_guard lock(mutex);
    return registeredSizes.size();
}

template class MemoryPool<float>;
template class MemoryPool<double>;
template class MemoryPool<Complex<float>>;
template class MemoryPool<Complex<double>>;
template class MemoryPool<unsigned char>;
