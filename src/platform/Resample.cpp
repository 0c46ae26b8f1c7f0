#include "platform/Resample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace resample {
namespace {

int tapsFor(int interpolation)
{
    if (interpolation == kLinear) return 2;
    if (interpolation == kCubic) return 4;
    return 0;
}

std::size_t roundUp(std::size_t n, std::size_t to)
{
    return (n + to - 1) / to * to;
}

// Catmull-Rom kernel (a = -0.5) at distance d >= 0.
double cubicWeight(double d)
{
    if (d <= 1.0) return (1.5 * d - 2.5) * d * d + 1.0;
    if (d < 2.0) return ((-0.5 * d + 2.5) * d - 4.0) * d + 2.0;
    return 0.0;
}

// Source indices (clamped to the plane) and weights of destination sample j.
template <typename T>
void sampleTaps(std::size_t j, double factor, double shift, std::size_t sourceLength, int taps, std::size_t* index,
                T* weight)
{
    const double position = (static_cast<double>(j) + 0.5 - shift) / factor - 0.5;
    const double base = std::floor(position);
    const double t = position - base;
    const double last = static_cast<double>(sourceLength - 1);
    // Clamp in double first: a far-off position must not overflow the cast.
    auto clamped = [&](double i) { return static_cast<std::size_t>(std::clamp(i, 0.0, last)); };
    if (taps == 2) {
        index[0] = clamped(base);
        index[1] = clamped(base + 1.0);
        weight[0] = static_cast<T>(1.0 - t);
        weight[1] = static_cast<T>(t);
    } else {
        for (int k = 0; k < 4; ++k) {
            index[k] = clamped(base + (k - 1));
            weight[k] = static_cast<T>(cubicWeight(std::fabs(t - (k - 1))));
        }
    }
}

struct Layout {
    std::size_t xIndex, xWeight, row, total;
};

template <typename T>
bool layoutFor(std::size_t sourceWidth, std::size_t destinationWidth, int taps, Layout* layout)
{
    constexpr std::size_t limit = std::numeric_limits<std::size_t>::max() / 4;
    const std::size_t n = static_cast<std::size_t>(taps);
    if (destinationWidth > limit / n / 16 || sourceWidth > limit / 16) return false;
    const std::size_t align = std::max(alignof(T), alignof(std::size_t));
    layout->xIndex = 0;
    layout->xWeight = roundUp(destinationWidth * n * sizeof(std::size_t), align);
    layout->row = layout->xWeight + roundUp(destinationWidth * n * sizeof(T), align);
    layout->total = layout->row + roundUp(sourceWidth * sizeof(T), align);
    return true;
}

template <int Taps, typename T>
void resampleRows(const T* source, std::size_t sourceWidth, std::size_t sourceHeight, std::size_t sourceStride,
                  T* destination, std::size_t destinationWidth, std::size_t destinationHeight,
                  std::size_t destinationStride, double yFactor, double yShift, const std::size_t* xIndex,
                  const T* xWeight, T* row)
{
    for (std::size_t j = 0; j < destinationHeight; ++j) {
        std::size_t yIndex[Taps];
        T yWeight[Taps];
        sampleTaps(j, yFactor, yShift, sourceHeight, Taps, yIndex, yWeight);
        // Vertical pass over whole source rows: a plain loop that vectorises.
        {
            const T* __restrict s0 = source + yIndex[0] * sourceStride;
            T* __restrict r = row;
            const T w0 = yWeight[0];
            for (std::size_t x = 0; x < sourceWidth; ++x) r[x] = w0 * s0[x];
            for (int k = 1; k < Taps; ++k) {
                const T* __restrict s = source + yIndex[k] * sourceStride;
                const T w = yWeight[k];
                for (std::size_t x = 0; x < sourceWidth; ++x) r[x] += w * s[x];
            }
        }
        // Horizontal pass through the precomputed taps.
        T* __restrict d = destination + j * destinationStride;
        for (std::size_t i = 0; i < destinationWidth; ++i) {
            const std::size_t* idx = xIndex + i * Taps;
            const T* w = xWeight + i * Taps;
            T sum = w[0] * row[idx[0]];
            for (int k = 1; k < Taps; ++k) sum += w[k] * row[idx[k]];
            d[i] = sum;
        }
    }
}

}  // namespace

template <typename T>
int bufferSize(std::size_t sourceWidth, std::size_t sourceHeight, std::size_t destinationWidth,
               std::size_t destinationHeight, int interpolation, std::size_t* bytes)
{
    if (sourceWidth == 0 || sourceHeight == 0 || destinationWidth == 0 || destinationHeight == 0) return kSizeError;
    const int taps = tapsFor(interpolation);
    if (taps == 0) return kInterpolationError;
    Layout layout;
    if (!layoutFor<T>(sourceWidth, destinationWidth, taps, &layout)) return kNoMemoryError;
    *bytes = layout.total;
    return kOk;
}

template <typename T>
int resample(const T* source, std::size_t sourceWidth, std::size_t sourceHeight, std::size_t sourceStride,
             T* destination, std::size_t destinationWidth, std::size_t destinationHeight, std::size_t destinationStride,
             double xFactor, double yFactor, double xShift, double yShift, int interpolation, unsigned char* buffer)
{
    if (sourceWidth == 0 || sourceHeight == 0 || destinationWidth == 0 || destinationHeight == 0) return kSizeError;
    const int taps = tapsFor(interpolation);
    if (taps == 0) return kInterpolationError;
    if (!(std::isfinite(xFactor) && xFactor > 0.0 && std::isfinite(yFactor) && yFactor > 0.0)) return kFactorError;
    Layout layout;
    if (!layoutFor<T>(sourceWidth, destinationWidth, taps, &layout)) return kNoMemoryError;

    auto* xIndex = reinterpret_cast<std::size_t*>(buffer + layout.xIndex);
    auto* xWeight = reinterpret_cast<T*>(buffer + layout.xWeight);
    auto* row = reinterpret_cast<T*>(buffer + layout.row);
    for (std::size_t i = 0; i < destinationWidth; ++i)
        sampleTaps(i, xFactor, xShift, sourceWidth, taps, xIndex + i * taps, xWeight + i * taps);

    if (taps == 2)
        resampleRows<2>(source, sourceWidth, sourceHeight, sourceStride, destination, destinationWidth,
                        destinationHeight, destinationStride, yFactor, yShift, xIndex, xWeight, row);
    else
        resampleRows<4>(source, sourceWidth, sourceHeight, sourceStride, destination, destinationWidth,
                        destinationHeight, destinationStride, yFactor, yShift, xIndex, xWeight, row);
    return kOk;
}

template int bufferSize<float>(std::size_t, std::size_t, std::size_t, std::size_t, int, std::size_t*);
template int bufferSize<double>(std::size_t, std::size_t, std::size_t, std::size_t, int, std::size_t*);
template int resample<float>(const float*, std::size_t, std::size_t, std::size_t, float*, std::size_t, std::size_t,
                             std::size_t, double, double, double, double, int, unsigned char*);
template int resample<double>(const double*, std::size_t, std::size_t, std::size_t, double*, std::size_t, std::size_t,
                              std::size_t, double, double, double, double, int, unsigned char*);

}  // namespace resample
