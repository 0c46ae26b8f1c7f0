#include "calculation/olamat/CacheKeys.h"

#include <atomic>

std::uint64_t nextCacheKey()
{
    // Only uniqueness matters, so relaxed increments suffice.
    static std::atomic<std::uint64_t> counter{1};
    return counter.fetch_add(1, std::memory_order_relaxed);
}
