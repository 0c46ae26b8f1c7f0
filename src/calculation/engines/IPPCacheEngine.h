#pragma once
// The image cache. One object per engine set; calls arrive from the tile
// workers at once. Stores happen only while caching is on for the element
// type and free memory is above the threshold; nothing is ever evicted.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>

#include "calculation/engines/ICacheEngine.h"

template <typename T>
class IPPCacheEngine : public ICacheEngine<T> {
public:
    IPPCacheEngine() = default;
    IPPCacheEngine(const IPPCacheEngine&) = delete;
    IPPCacheEngine& operator=(const IPPCacheEngine&) = delete;
    ~IPPCacheEngine() override = default;

    void storeImage(const RawImage<T>& image, const GeneralSize<std::size_t>& size, std::int64_t key) override;
    void storeComplexImage(const RawImage<Complex<T>>& image, const GeneralSize<std::size_t>& size,
                           std::int64_t key) override;
    RawImage<Complex<T>> getComplexImage(const GeneralSize<std::size_t>& size, std::int64_t key) override;
    RawImage<T> getImage(const GeneralSize<std::size_t>& size, std::int64_t key) override;
    bool containsComplexImage(const GeneralSize<std::size_t>& size, std::int64_t key) override;
    bool containsImage(const GeneralSize<std::size_t>& size, std::int64_t key) override;
    void eraseComplexImages(std::int64_t key) override;
    void eraseImages(std::int64_t key) override;

    // Per element type, for every cache of that type; touches no map.
    static void setCaching(bool enabled, std::uint64_t threshold);
    // Free physical memory a store leaves at the least, unless set otherwise:
    // 1 GiB, as the compute plug-in runs.
    static constexpr std::uint64_t defaultMemoryThreshold = 1073741824ULL;

private:
    template <typename E>
    using SizeMap = std::map<GeneralSize<std::size_t>, RawImage<E>>;
    template <typename E>
    using KeyMap = std::map<std::int64_t, SizeMap<E>>;

    // Whether a store may go ahead now: switch on and free memory above the
    // threshold. Asked before the lock, so a refused store never waits.
    static bool storeAllowed();
    template <typename E>
    void store(KeyMap<E>& map, const RawImage<E>& image, const GeneralSize<std::size_t>& size, std::int64_t key);
    template <typename E>
    RawImage<E> get(const KeyMap<E>& map, const GeneralSize<std::size_t>& size, std::int64_t key);
    template <typename E>
    bool contains(const KeyMap<E>& map, const GeneralSize<std::size_t>& size, std::int64_t key);
    template <typename E>
    void erase(KeyMap<E>& map, std::int64_t key);

    KeyMap<Complex<T>> complexImages;
    KeyMap<T> images;
    // Guards both maps for the whole of every operation on them. Erase and
    // destruction let images die under it, which takes the memory pool's
    // mutex: cache first, pool second, never the other way round.
    std::mutex mutex;

    // Atomic only so that a switch during a calculation is not a data race;
    // no ordering with the maps is needed.
    static inline std::atomic<bool> cachingEnabled{false};
    static inline std::atomic<std::uint64_t> memoryThreshold{defaultMemoryThreshold};
};

extern template class IPPCacheEngine<float>;
extern template class IPPCacheEngine<double>;
