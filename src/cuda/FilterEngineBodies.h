#pragma once
// Per-thread work of the FilterEngine module's kernel: one unnormalised
// Gaussian weight, added into the shared sum.

#include <cmath>

#include "cuda/DeviceCode.h"

template <typename T>
VELK_DEVICE void gaussianBody(u64 x, u64 y, u64 size, u64 centre, T coefficient, T* out, T* sum)
{
    if (x >= size || y >= size) return;
    const std::int64_t dx = static_cast<std::int64_t>(x) - static_cast<std::int64_t>(centre);
    const std::int64_t dy = static_cast<std::int64_t>(y) - static_cast<std::int64_t>(centre);
    const T v = std::exp(static_cast<T>(dx * dx + dy * dy) * coefficient);
    out[y * size + x] = v;
    addAtomically(sum, v);
}
