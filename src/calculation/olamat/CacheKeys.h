#pragma once
// Image-cache keys. The cache never overwrites an entry, so a key reused for
// other data would silently return stale images: every key comes from one
// process-wide increasing counter, never from an address or a random number.

#include <cstdint>

std::uint64_t nextCacheKey();
