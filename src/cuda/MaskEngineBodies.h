#pragma once
// Per-thread work of the MaskEngine module's kernels: 1 where the element
// compared with the value (element on the left) holds, else 0; IEEE rules,
// so a NaN makes every comparison but "not equal" false.

#include "cuda/DeviceCode.h"

// Kinds in the order the mask engines number them.
enum MaskKind : int { maskLower, maskLowerEqual, maskEqual, maskNotEqual, maskGreaterEqual, maskGreater, maskKinds };

template <int Kind, typename T>
VELK_DEVICE void maskBody(u64 i, const T* src, u64 n, T value, T* dst)
{
    if (i >= n) return;
    const T v = src[i];
    bool holds = false;
    if constexpr (Kind == maskLower) holds = v < value;
    if constexpr (Kind == maskLowerEqual) holds = v <= value;
    if constexpr (Kind == maskEqual) holds = v == value;
    if constexpr (Kind == maskNotEqual) holds = v != value;
    if constexpr (Kind == maskGreaterEqual) holds = v >= value;
    if constexpr (Kind == maskGreater) holds = v > value;
    dst[i] = holds ? T(1) : T(0);
}
