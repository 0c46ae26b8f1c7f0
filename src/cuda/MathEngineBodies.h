#pragma once
// Per-thread work of the MathEngine module's kernels: thread i handles
// element i, thread (x, y) element (x, y) of a region.

#include <cmath>

#include "cuda/DeviceCode.h"

template <typename T>
VELK_DEVICE void addBody(u64 i, const T* a, const T* b, u64 n, T* out)
{
    if (i < n) out[i] = a[i] + b[i];
}

// Both region kernels (addKernel and addInplaceKernel) add src into dst.
template <typename T>
VELK_DEVICE void addRegionBody(u64 x, u64 y, const T* src, u64 srcStride, u64 dstStride, u64 rows, u64 cols, T* dst)
{
    if (x < cols && y < rows) dst[y * dstStride + x] = dst[y * dstStride + x] + src[y * srcStride + x];
}

template <typename T>
VELK_DEVICE void addInplaceBody(u64 i, const T* src, u64 n, T* inout)
{
    if (i < n) inout[i] = inout[i] + src[i];
}

template <typename T>
VELK_DEVICE void addConstInplaceBody(u64 i, T* inout, u64 n, T value)
{
    if (i < n) inout[i] = inout[i] + value;
}

template <typename T>
VELK_DEVICE void subtractInplaceBody(u64 i, const T* src, u64 n, T* inout)
{
    if (i < n) inout[i] = inout[i] - src[i];
}

template <typename T>
VELK_DEVICE void multiplyBody(u64 i, const T* a, const T* b, u64 n, T* out)
{
    if (i < n) out[i] = a[i] * b[i];
}

template <typename T>
VELK_DEVICE void multiplyInplaceBody(u64 i, const T* src, u64 n, T* inout)
{
    if (i < n) inout[i] = inout[i] * src[i];
}

template <typename T>
VELK_DEVICE void multiplyConstInplaceBody(u64 i, T* inout, u64 n, T value)
{
    if (i < n) inout[i] = inout[i] * value;
}

template <typename T>
VELK_DEVICE void divideInplaceBody(u64 i, T* inout, u64 n, const T* divisor)
{
    if (i < n) inout[i] = inout[i] / divisor[i];
}

// A true division per element: scaling by 1 / value would round differently.
template <typename T>
VELK_DEVICE void divideConstInplaceBody(u64 i, T* inout, u64 n, T value)
{
    if (i < n) inout[i] = inout[i] / value;
}

template <typename T>
VELK_DEVICE void invertInplaceBody(u64 i, T* inout, u64 n)
{
    if (i < n) inout[i] = T(1) / inout[i];
}

template <typename T>
VELK_DEVICE void expBody(u64 i, T* inout, u64 n)
{
    if (i < n) inout[i] = std::exp(inout[i]);
}

template <typename T>
VELK_DEVICE void logNBody(u64 i, const T* src, u64 n, T* out)
{
    if (i < n) out[i] = std::log(src[i]);
}

// P is float2/double2 on the device, ComplexPair<T> on the host. Each part is
// one product and one fused multiply-add, as the device rounds them.
template <typename P>
VELK_DEVICE void multiplyComplexBody(u64 i, const P* src, u64 n, P* inout)
{
    if (i >= n) return;
    const P a = src[i];
    const P b = inout[i];
    P r;
    r.x = std::fma(b.x, a.x, -(b.y * a.y));
    r.y = std::fma(a.x, b.y, b.x * a.y);
    inout[i] = r;
}

template <typename P>
VELK_DEVICE void multiplyConjugatedBody(u64 i, const P* src, u64 n, P* inout)
{
    if (i >= n) return;
    const P a = src[i];
    const P b = inout[i];
    P r;
    r.x = std::fma(b.x, a.x, b.y * a.y);
    r.y = std::fma(a.x, b.y, -(b.x * a.y));
    inout[i] = r;
}
