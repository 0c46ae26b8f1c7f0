#pragma once
// Per-thread bodies of the kernels that stand in for the image primitives:
// thresholds (mask engine), row, column and 2-D correlation over a padded copy
// (filter engine), precision conversion, replicate-border dilation and the
// signed maximum (image and sort engines). Raw pointers and 64-bit indices only.

#include <cstdint>

#include "cuda/DeviceCode.h"

// Elements strictly below (lower) or above the level become value; NaNs and
// elements equal to the level are copied.
template <typename T>
VELK_DEVICE void thresholdBody(const T* source, T* destination, std::uint64_t i, T level, bool lower, T value)
{
    const T v = source[i];
    destination[i] = (lower ? v < level : v > level) ? value : v;
}

// out(x, y) = sum over j of kernel[j] * in(x + anchor - j, y); `source` points
// at the image's first pixel inside a copy padded so that every read exists.
template <typename T>
VELK_DEVICE void rowCorrelationBody(const T* source, std::int64_t sourceStride, T* destination,
                                    std::uint64_t destinationStride, const T* kernel, std::int64_t length,
                                    std::int64_t anchor, std::uint64_t x, std::uint64_t y)
{
    const T* row = source + static_cast<std::int64_t>(y) * sourceStride + static_cast<std::int64_t>(x) + anchor;
    T sum = 0;
    for (std::int64_t j = 0; j < length; ++j) sum += kernel[j] * row[-j];
    destination[y * destinationStride + x] = sum;
}

// out(x, y) = sum over j of kernel[j] * in(x, y + anchor - j).
template <typename T>
VELK_DEVICE void columnCorrelationBody(const T* source, std::int64_t sourceStride, T* destination,
                                       std::uint64_t destinationStride, const T* kernel, std::int64_t length,
                                       std::int64_t anchor, std::uint64_t x, std::uint64_t y)
{
    const T* column = source + (static_cast<std::int64_t>(y) + anchor) * sourceStride + static_cast<std::int64_t>(x);
    T sum = 0;
    for (std::int64_t j = 0; j < length; ++j) sum += kernel[j] * column[-j * sourceStride];
    destination[y * destinationStride + x] = sum;
}

// out(x, y) = sum over (i, j) of kernel[j * kernelWidth + i] * in(x + anchorX - i, y + anchorY - j).
template <typename T>
VELK_DEVICE void planeCorrelationBody(const T* source, std::int64_t sourceStride, T* destination,
                                      std::uint64_t destinationStride, const T* kernel, std::int64_t kernelWidth,
                                      std::int64_t kernelHeight, std::int64_t anchorX, std::int64_t anchorY,
                                      std::uint64_t x, std::uint64_t y)
{
    const T* centre =
        source + (static_cast<std::int64_t>(y) + anchorY) * sourceStride + static_cast<std::int64_t>(x) + anchorX;
    T sum = 0;
    for (std::int64_t j = 0; j < kernelHeight; ++j)
        for (std::int64_t i = 0; i < kernelWidth; ++i)
            sum += kernel[j * kernelWidth + i] * centre[-j * sourceStride - i];
    destination[y * destinationStride + x] = sum;
}

template <typename From, typename To>
VELK_DEVICE void convertBody(const From* source, To* destination, std::uint64_t i)
{
    destination[i] = static_cast<To>(source[i]);
}

// The largest in-image value under the mask's non-zero cells, taken in
// row-major mask order (a NaN met first stays); pixels outside the image
// repeat the nearest edge pixel. A mask without cells writes nothing.
VELK_DEVICE void dilateReplicateBody(const float* source, float* destination, std::int64_t width, std::int64_t height,
                                     const unsigned char* mask, std::int64_t maskWidth, std::int64_t maskHeight,
                                     std::int64_t anchorX, std::int64_t anchorY, std::uint64_t x, std::uint64_t y)
{
    bool first = true;
    float best = 0;
    for (std::int64_t j = 0; j < maskHeight; ++j) {
        std::int64_t row = static_cast<std::int64_t>(y) + j - anchorY;
        row = row < 0 ? 0 : (row >= height ? height - 1 : row);
        for (std::int64_t i = 0; i < maskWidth; ++i) {
            if (mask[j * maskWidth + i] == 0) continue;
            std::int64_t column = static_cast<std::int64_t>(x) + i - anchorX;
            column = column < 0 ? 0 : (column >= width ? width - 1 : column);
            const float v = source[row * width + column];
            if (first || v > best) best = v;
            first = false;
        }
    }
    if (!first) destination[y * static_cast<std::uint64_t>(width) + x] = best;
}

// Elements one thread of a maximum pass folds together.
constexpr std::uint64_t maxPassChunk = 256;

// out[i] = the largest of in[i * chunk ...], NaNs passed over unless there is
// nothing else; successive passes keep the first-found order.
template <typename T>
VELK_DEVICE void maxPassBody(const T* source, std::uint64_t n, T* destination, std::uint64_t i)
{
    const std::uint64_t begin = i * maxPassChunk;
    const std::uint64_t end = begin + maxPassChunk < n ? begin + maxPassChunk : n;
    T best = source[begin];
    for (std::uint64_t k = begin + 1; k < end; ++k) {
        const T v = source[k];
        if (v > best || (best != best && v == v)) best = v;
    }
    destination[i] = best;
}
