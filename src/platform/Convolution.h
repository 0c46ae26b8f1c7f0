#pragma once
// Direct one-channel filters over a caller-padded source: our stand-in for the
// row, column and 2-D filter primitives. The source pointer addresses the
// sample of output pixel (0, 0); every read lies at src + (x + a - m) along
// the filtered axis, so the caller pads by (k - 1 - a) before and a after.
// Steps are in bytes. Rows run in an OpenMP loop (static schedule).
//
// Each returns convolutionOk (0) or a negative status, like the primitives
// the engines were written against.

#include <cstddef>

inline constexpr int convolutionOk = 0;
inline constexpr int convolutionSizeError = -6;
inline constexpr int convolutionNullPointerError = -8;
inline constexpr int convolutionStepError = -14;
inline constexpr int convolutionAnchorError = -34;

// dst(x, y) = sum over m < k of kernel[m] * src(x + anchor - m, y).
template <typename T>
int filterRow(const T* src, int srcStep, T* dst, int dstStep, int width, int height, const T* kernel, int k,
              int anchor);

// dst(x, y) = sum over m < k of kernel[m] * src(x, y + anchor - m).
template <typename T>
int filterColumn(const T* src, int srcStep, T* dst, int dstStep, int width, int height, const T* kernel, int k,
                 int anchor);

// dst(x, y) = sum over i < kw, j < kh of kernel[j * kw + i] * src(x + ax - i, y + ay - j).
template <typename T>
int filter2D(const T* src, int srcStep, T* dst, int dstStep, int width, int height, const T* kernel, int kw, int kh,
             int ax, int ay);
