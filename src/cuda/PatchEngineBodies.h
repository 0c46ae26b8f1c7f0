#pragma once
// Per-thread work of the PatchEngine module's kernels. Thread (x, y, z) stands
// for element (x, y) of patch z; patch z belongs to window (table[2z],
// table[2z + 1]) of the window grid, whose origin is (col * stepW, row * stepH).

#include "cuda/DeviceCode.h"

// The weight image of window (col, row): one per window on grids smaller than
// 3 x 3, else nine (first, inner and last position along each axis).
VELK_DEVICE u64 windowWeightIndex(u64 col, u64 row, u64 cols, u64 rows)
{
    if (cols < 3 || rows < 3) return row * cols + col;
    const u64 cx = col == 0 ? 0 : (col == cols - 1 ? 2 : 1);
    const u64 ry = row == 0 ? 0 : (row == rows - 1 ? 2 : 1);
    return 3 * ry + cx;
}

// How much of a window of `window` elements from `origin` lies inside `extent`.
VELK_DEVICE u64 insideExtent(u64 origin, u64 window, u64 extent)
{
    return origin >= extent ? 0 : smaller(window, extent - origin);
}

template <typename T>
VELK_DEVICE void cutImagePatchesAndMultiplyBody(u64 x, u64 y, u64 z, const T* img, u64 imgW, u64 imgH, u64 winW,
                                                u64 winH, const u64* table, u64 cols, u64 rows, u64 stepW, u64 stepH,
                                                std::uint32_t count, const T* weights, T* out)
{
    if (z >= count) return;
    const u64 col = table[2 * z];
    const u64 row = table[2 * z + 1];
    const u64 X = col * stepW;
    const u64 Y = row * stepH;
    const u64 at = (z * winH + y) * winW + x;
    if (x < insideExtent(X, winW, imgW) && y < insideExtent(Y, winH, imgH)) {
        const u64 w = windowWeightIndex(col, row, cols, rows);
        out[at] = img[(Y + y) * imgW + X + x] * weights[(w * winH + y) * winW + x];
    } else if (x < winW && y < winH) {
        out[at] = T(0);
    }
}

// `out` is the batch's first patch moved on to the padding offset, so the
// zeros stay inside the window's extent: bounded by the patch size they would
// run past the patch, and past the buffer in a full batch's last patch.
template <typename T>
VELK_DEVICE void cutImagePatchesAndPadBody(u64 x, u64 y, u64 z, const T* img, u64 imgW, u64 imgH, const u64* table,
                                           u64 stepW, u64 stepH, std::uint32_t count, u64 winW, u64 winH, u64 outW,
                                           u64 outH, T* out)
{
    if (z >= count) return;
    const u64 X = table[2 * z] * stepW;
    const u64 Y = table[2 * z + 1] * stepH;
    const u64 at = (z * outH + y) * outW + x;
    if (x < insideExtent(X, winW, imgW) && y < insideExtent(Y, winH, imgH)) {
        out[at] = img[(Y + y) * imgW + X + x];
    } else if (x < winW && y < winH) {
        out[at] = T(0);
    }
}

// Each patch lands with its top-left element at (col * stepW - offX,
// row * stepH - offY), clipped to the image; overlapping patches accumulate.
template <typename T>
VELK_DEVICE void addPatchesToImageBody(u64 x, u64 y, u64 z, const T* patches, u64 pw, u64 ph, u64 offX, u64 offY,
                                       const u64* table, u64 stepW, u64 stepH, std::uint32_t count, u64 imgW, u64 imgH,
                                       T* img)
{
    if (z >= count) return;
    const std::int64_t x0 = static_cast<std::int64_t>(table[2 * z] * stepW) - static_cast<std::int64_t>(offX);
    const std::int64_t y0 = static_cast<std::int64_t>(table[2 * z + 1] * stepH) - static_cast<std::int64_t>(offY);
    const std::int64_t xs = x0 > 0 ? x0 : 0;
    const std::int64_t ys = y0 > 0 ? y0 : 0;
    const std::int64_t xk = x0 < 0 ? -x0 : 0;
    const std::int64_t yk = y0 < 0 ? -y0 : 0;
    const std::int64_t w = static_cast<std::int64_t>(imgW);
    const std::int64_t h = static_cast<std::int64_t>(imgH);
    if (xs > w || ys > h) return;
    const std::int64_t nx = smaller(static_cast<std::int64_t>(pw) - xk, w - xs);
    const std::int64_t ny = smaller(static_cast<std::int64_t>(ph) - yk, h - ys);
    const std::int64_t sx = static_cast<std::int64_t>(x);
    const std::int64_t sy = static_cast<std::int64_t>(y);
    if (sx < nx && sy < ny) {
        const T value =
            patches[(static_cast<std::int64_t>(z * ph) + yk + sy) * static_cast<std::int64_t>(pw) + xk + sx];
        addAtomically(&img[(ys + sy) * w + xs + sx], value);
    }
}

template <typename T>
VELK_DEVICE void multiplyAddPatchesToImageBody(u64 x, u64 y, u64 z, const T* patches, u64 pw, u64 ph, const T* weights,
                                               u64 winW, u64 winH, const u64* table, u64 cols, u64 rows, u64 stepW,
                                               u64 stepH, std::uint32_t count, u64 imgW, u64 imgH, T* img)
{
    if (z >= count) return;
    const u64 col = table[2 * z];
    const u64 row = table[2 * z + 1];
    const u64 X = col * stepW;
    const u64 Y = row * stepH;
    if (X > imgW || Y > imgH) return;
    if (x < smaller(winW, imgW - X) && y < smaller(winH, imgH - Y)) {
        const u64 w = windowWeightIndex(col, row, cols, rows);
        addAtomically(&img[(Y + y) * imgW + X + x],
                      patches[(z * ph + y) * pw + x] * weights[(w * winH + y) * winW + x]);
    }
}

template <typename T>
VELK_DEVICE void copyBody(u64 i, const T* src, u64 n, T* dst)
{
    if (i < n) dst[i] = src[i];
}

template <typename T>
VELK_DEVICE void copyRegionBody(u64 x, u64 y, const T* src, u64 srcStride, u64 dstStride, u64 rows, u64 cols, T* dst)
{
    if (x < cols && y < rows) dst[y * dstStride + x] = src[y * srcStride + x];
}

// Zero-pads a batch: each source image at the top-left of its larger patch.
template <typename T>
VELK_DEVICE void copyBatchBody(u64 x, u64 y, u64 z, const T* src, u64 srcW, u64 srcH, u64 count, u64 dstW, u64 dstH,
                               T* dst)
{
    if (z >= count || x >= dstW || y >= dstH) return;
    dst[(z * dstH + y) * dstW + x] = x < srcW && y < srcH ? src[(z * srcH + y) * srcW + x] : T(0);
}
