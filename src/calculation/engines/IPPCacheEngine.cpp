/*
 * Stores images in two maps, one real and one complex, each grouped by key and then by size. The
 * public methods only pick the map; the private templates do the work, and one mutex guards both
 * maps. Stores pass a check of the caching flag and free memory first, while lookups and erasures
 * ignore it.
 */
#include "calculation/engines/IPPCacheEngine.h"

#include "platform/MemoryStatus.h"

template <typename T>
void IPPCacheEngine<T>::setCaching(bool enabled, std::uint64_t threshold)
{
    // Existing entries stay and remain readable after caching is turned off. The two values are
    // separate atomics, so a concurrent store may see one new and one old.
    cachingEnabled.store(enabled, std::memory_order_relaxed);
    memoryThreshold.store(threshold, std::memory_order_relaxed);
}

template <typename T>
bool IPPCacheEngine<T>::storeAllowed()
{
    if (!cachingEnabled.load(std::memory_order_relaxed)) return false;
    std::uint64_t available = 0;
    // An unknown figure is treated as too little memory.
    if (!memoryStatus().availablePhysicalMemory(&available)) return false;
    // The comparison is strict: free memory equal to the threshold refuses the store.
    return memoryThreshold.load(std::memory_order_relaxed) < available;
}

template <typename T>
template <typename E>
void IPPCacheEngine<T>::store(KeyMap<E>& map, const RawImage<E>& image, const GeneralSize<std::size_t>& size,
                              std::int64_t key)
{
    // Checked before locking, so the memory query does not hold up other threads' lookups.
    if (!storeAllowed()) return;
    std::lock_guard<std::mutex> lock(mutex);
    // The image stored first under a size stays; a later one is dropped.
    map[key].try_emplace(size, image);
}

template <typename T>
template <typename E>
RawImage<E> IPPCacheEngine<T>::get(const KeyMap<E>& map, const GeneralSize<std::size_t>& size, std::int64_t key)
{
    std::lock_guard<std::mutex> lock(mutex);
    auto family = map.find(key);
    // Using find instead of operator[] keeps a miss from adding an empty group for the key.
    if (family == map.end()) return RawImage<E>();
    auto entry = family->second.find(size);
    if (entry == family->second.end()) return RawImage<E>();
    // The returned copy is made before the lock is released, so a concurrent erase cannot remove
    // the entry midway.
    return entry->second;
}

template <typename T>
template <typename E>
bool IPPCacheEngine<T>::contains(const KeyMap<E>& map, const GeneralSize<std::size_t>& size, std::int64_t key)
{
    std::lock_guard<std::mutex> lock(mutex);
    auto family = map.find(key);
    return family != map.end() && family->second.count(size) != 0;
}

template <typename T>
template <typename E>
void IPPCacheEngine<T>::erase(KeyMap<E>& map, std::int64_t key)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Drops all sizes under the key at once; an absent key is a no-op. This is also the way to
    // replace an image, since store keeps the first.
    map.erase(key);
}

template <typename T>
void IPPCacheEngine<T>::storeImage(const RawImage<T>& image, const GeneralSize<std::size_t>& size, std::int64_t key)
{
    store(images, image, size, key);
}

template <typename T>
void IPPCacheEngine<T>::storeComplexImage(const RawImage<Complex<T>>& image, const GeneralSize<std::size_t>& size,
                                          std::int64_t key)
{
    store(complexImages, image, size, key);
}

template <typename T>
RawImage<Complex<T>> IPPCacheEngine<T>::getComplexImage(const GeneralSize<std::size_t>& size, std::int64_t key)
{
    return get(complexImages, size, key);
}

template <typename T>
RawImage<T> IPPCacheEngine<T>::getImage(const GeneralSize<std::size_t>& size, std::int64_t key)
{
    return get(images, size, key);
}

template <typename T>
bool IPPCacheEngine<T>::containsComplexImage(const GeneralSize<std::size_t>& size, std::int64_t key)
{
    return contains(complexImages, size, key);
}

template <typename T>
bool IPPCacheEngine<T>::containsImage(const GeneralSize<std::size_t>& size, std::int64_t key)
{
    return contains(images, size, key);
}

template <typename T>
void IPPCacheEngine<T>::eraseComplexImages(std::int64_t key)
{
    erase(complexImages, key);
}

template <typename T>
void IPPCacheEngine<T>::eraseImages(std::int64_t key)
{
    erase(images, key);
}

// The template bodies live in this source file, so another element type needs its own line here to
// link.
template class IPPCacheEngine<float>;
template class IPPCacheEngine<double>;
