#include "platform/Resample.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/Forking.h"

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
    std::size_t xIndex, xWeight, rows, total;
};

// Tables of the horizontal taps, then room for either pass order: one
// source-width row, or `taps` destination-width rows.
template <typename T>
bool layoutFor(std::size_t sourceWidth, std::size_t destinationWidth, int taps, Layout* layout)
{
    constexpr std::size_t limit = std::numeric_limits<std::size_t>::max() / 64;
    if (destinationWidth > limit / 8 || sourceWidth > limit / 8) return false;
    const std::size_t n = static_cast<std::size_t>(taps);
    const std::size_t align = std::max(alignof(T), alignof(std::size_t));
    layout->xIndex = 0;
    layout->xWeight = roundUp(destinationWidth * n * sizeof(std::size_t), align);
    layout->rows = layout->xWeight + roundUp(destinationWidth * n * sizeof(T), align);
    layout->total = layout->rows + roundUp(std::max(sourceWidth, destinationWidth * n) * sizeof(T), align);
    return true;
}

template <int Taps, typename T>
void horizontalPass(const T* __restrict row, const std::size_t* xIndex, const T* xWeight, std::size_t width,
                    T* __restrict out)
{
    for (std::size_t i = 0; i < width; ++i) {
        const std::size_t* idx = xIndex + i * Taps;
        const T* w = xWeight + i * Taps;
        T sum = w[0] * row[idx[0]];
        for (int k = 1; k < Taps; ++k) sum += w[k] * row[idx[k]];
        out[i] = sum;
    }
}

// out = sum of weight[k] * rows[k], one pass over out; the loop over x
// vectorises (the compiler checks the pointers for overlap at run time).
template <int Taps, typename T>
void verticalPass(const T* const* rows, const T* weight, std::size_t width, T* out)
{
    const T* r[Taps];
    T w[Taps];
    for (int k = 0; k < Taps; ++k) r[k] = rows[k], w[k] = weight[k];
    for (std::size_t x = 0; x < width; ++x) {
        T sum = w[0] * r[0][x];
        for (int k = 1; k < Taps; ++k) sum += w[k] * r[k][x];
        out[x] = sum;
    }
}

struct Plane {
    std::size_t width, height, stride;
};

// Destination rows [first, end). The scalar gather of the horizontal pass is
// the expensive part, so it runs on whichever is fewer: the destination rows
// (vertical pass first, over source-width rows) or the source rows (each
// filtered once and kept while successive destination rows need it). Each
// row comes out the same whatever range it is made in.
template <int Taps, typename T>
void resampleRows(const T* source, Plane from, T* destination, Plane to, double yFactor, double yShift,
                  const std::size_t* xIndex, const T* xWeight, T* scratch, std::size_t first, std::size_t end)
{
    if (from.height >= to.height) {
        for (std::size_t j = first; j < end; ++j) {
            std::size_t yIndex[Taps];
            T yWeight[Taps];
            sampleTaps(j, yFactor, yShift, from.height, Taps, yIndex, yWeight);
            const T* rows[Taps];
            for (int k = 0; k < Taps; ++k) rows[k] = source + yIndex[k] * from.stride;
            verticalPass<Taps>(rows, yWeight, from.width, scratch);
            horizontalPass<Taps>(scratch, xIndex, xWeight, to.width, destination + j * to.stride);
        }
        return;
    }
    // Slot s of the cache holds the filtered source row cached[s]. A row not
    // cached goes into a slot whose row this destination row does not need;
    // one exists, since at most Taps distinct rows are needed and one of them
    // is not cached. Source rows only move down, so each is filtered once.
    constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
    std::size_t cached[Taps];
    for (int s = 0; s < Taps; ++s) cached[s] = none;
    for (std::size_t j = first; j < end; ++j) {
        std::size_t yIndex[Taps];
        T yWeight[Taps];
        sampleTaps(j, yFactor, yShift, from.height, Taps, yIndex, yWeight);
        auto needed = [&](std::size_t row) {
            for (int k = 0; k < Taps; ++k)
                if (yIndex[k] == row) return true;
            return false;
        };
        const T* rows[Taps];
        for (int k = 0; k < Taps; ++k) {
            int slot = 0;
            while (slot < Taps && cached[slot] != yIndex[k]) ++slot;
            if (slot == Taps) {
                slot = 0;
                while (cached[slot] != none && needed(cached[slot])) ++slot;
                horizontalPass<Taps>(source + yIndex[k] * from.stride, xIndex, xWeight, to.width,
                                     scratch + static_cast<std::size_t>(slot) * to.width);
                cached[slot] = yIndex[k];
            }
            rows[k] = scratch + static_cast<std::size_t>(slot) * to.width;
        }
        verticalPass<Taps>(rows, yWeight, to.width, destination + j * to.stride);
    }
}

// The rows in bands on the OpenMP team for a large plane, each band with
// scratch of its own (the caller's buffer serves the first); in one go otherwise.
template <int Taps, typename T>
void resamplePlane(const T* source, Plane from, T* destination, Plane to, double yFactor, double yShift,
                   const std::size_t* xIndex, const T* xWeight, T* scratch, std::size_t scratchSize)
{
    // A shrinking pass reads whole source rows for each destination row: its
    // work goes with the source width, and its rows share nothing, so small
    // bands spread a few rows over the team.
    const bool shrinking = from.height >= to.height;
    const std::size_t work = to.height * std::max(to.width, shrinking ? from.width : std::size_t(0));
    const std::size_t threads = static_cast<std::size_t>(std::max(1, omp_get_max_threads()));
    const std::size_t bandRows = shrinking ? std::clamp<std::size_t>(to.height / (4 * threads), 1, 64) : 64;
    const auto bands = static_cast<std::ptrdiff_t>((to.height + bandRows - 1) / bandRows);
    if (bands <= 1 || !worthForking(work)) {
        resampleRows<Taps>(source, from, destination, to, yFactor, yShift, xIndex, xWeight, scratch, 0, to.height);
        return;
    }
#pragma omp parallel
    {
        std::vector<T> own;
#pragma omp for schedule(static)
        for (std::ptrdiff_t b = 0; b < bands; ++b) {
            T* rows = scratch;
            if (omp_get_thread_num() != 0) {
                own.resize(scratchSize);
                rows = own.data();
            }
            const std::size_t first = static_cast<std::size_t>(b) * bandRows;
            resampleRows<Taps>(source, from, destination, to, yFactor, yShift, xIndex, xWeight, rows, first,
                               std::min(to.height, first + bandRows));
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
    auto* scratch = reinterpret_cast<T*>(buffer + layout.rows);
    for (std::size_t i = 0; i < destinationWidth; ++i)
        sampleTaps(i, xFactor, xShift, sourceWidth, taps, xIndex + i * taps, xWeight + i * taps);

    const Plane from{sourceWidth, sourceHeight, sourceStride};
    const Plane to{destinationWidth, destinationHeight, destinationStride};
    const std::size_t scratchSize = (layout.total - layout.rows) / sizeof(T);
    if (taps == 2)
        resamplePlane<2>(source, from, destination, to, yFactor, yShift, xIndex, xWeight, scratch, scratchSize);
    else
        resamplePlane<4>(source, from, destination, to, yFactor, yShift, xIndex, xWeight, scratch, scratchSize);
    return kOk;
}

template int bufferSize<float>(std::size_t, std::size_t, std::size_t, std::size_t, int, std::size_t*);
template int bufferSize<double>(std::size_t, std::size_t, std::size_t, std::size_t, int, std::size_t*);
template int resample<float>(const float*, std::size_t, std::size_t, std::size_t, float*, std::size_t, std::size_t,
                             std::size_t, double, double, double, double, int, unsigned char*);
template int resample<double>(const double*, std::size_t, std::size_t, std::size_t, double*, std::size_t, std::size_t,
                              std::size_t, double, double, double, double, int, unsigned char*);

}  // namespace resample
