#pragma once
// Per-thread work of the MiscEngine module's kernels.

#include "cuda/DeviceCode.h"

template <typename T>
VELK_DEVICE void initializeBody(u64 i, T* ptr, u64 n, T value)
{
    if (i < n) ptr[i] = value;
}

// Window k = row * cols + col gets the pair (col, row), which the patch
// kernels read.
VELK_DEVICE void initializeIndexesBody(u64 x, u64 y, u64* table, u64 cols, u64 rows)
{
    if (x >= cols || y >= rows) return;
    const u64 k = y * cols + x;
    table[2 * k] = x;
    table[2 * k + 1] = y;
}
