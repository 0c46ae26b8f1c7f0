#include <omp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <numbers>

#include "calculation/engines/IMaskEngine.h"
#include "calculation/engines/IMathEngine.h"
#include "calculation/estimation/CPUPredictionWorkflow.h"
#include "platform/Forking.h"

template <typename T>
std::size_t CPUPredictionWorkflow<T>::gradientCount(const Size& psfSize)
{
    const T count = std::ceil(T(2) * std::sqrt(static_cast<T>(psfSize.area())));
    return static_cast<std::size_t>(count);
}

template <typename T>
std::size_t CPUPredictionWorkflow<T>::usefulnessCount(const Size& psfSize, const Size& tileSize)
{
    const T count = std::ceil(T(0.5) * std::sqrt(static_cast<T>(psfSize.area()) * static_cast<T>(tileSize.area())));
    return static_cast<std::size_t>(count);
}

// Gradient direction in four 45-degree bins, opposite directions together:
// atan2(dx, dy) in steps of pi/4, rounded half away from zero, folded into
// 0..3 (NaN where a gradient is NaN). One pass with the very operations of
// the math engine's atan2, scaling, rounding and remainder, whose four passes
// over the image each paid for a round trip through memory.
template <typename T>
RawImage<T> CPUPredictionWorkflow<T>::orientationBins(const RawImage<T>& dx, const RawImage<T>& dy) const
{
    if (dx.size() != dy.size())
        throw Status("Incorrect parameters", "orientationBins: gradients must have the same size", 0);
    RawImage<T> bins(dx.size());
    const T* a = dx.data();
    const T* b = dy.data();
    T* out = bins.data();
    const T steps = T(4) / std::numbers::pi_v<T>;
    const auto n = static_cast<std::ptrdiff_t>(dx.elementCount());
    // Tens of cycles an element: the team pays from a smaller image.
    forIndices(n, n >= (std::ptrdiff_t(1) << 13), [&](std::ptrdiff_t i) {
        const T v = std::round(std::atan2(a[i], b[i]) * steps);
        if (std::isnan(v)) {
            out[i] = v;
            return;
        }
        // v is a whole number in [-4, 4]: the remainder of the two's
        // complement integer by 4 is the folded one, -0 included.
        out[i] = static_cast<T>(static_cast<int>(v) & 3);
    });
    return bins;
}

// The smallest over the bins of each bin's k-th largest value (its smallest
// when it holds fewer than k, 0 when it is empty). The value a decreasing
// sort (NaNs last) puts at position k, found by selection: a tile's bin holds
// up to a quarter million values, and only one position is read.
template <typename T>
T CPUPredictionWorkflow<T>::binStatistic(const RawImage<T>& values, const RawImage<T>& bins, std::size_t k) const
{
    if (values.size() != bins.size())
        throw Status("Incorrect parameters", "select: arguments must have the same size", 0);
    const std::size_t n = values.elementCount();
    const T* v = values.data();
    const T* m = bins.data();
    // Every bin's values, bin after bin, in one buffer: counted, then placed.
    // The bin a value of `bins` names: 0..3, or -1 for any other value.
    auto binOf = [](T x) { return x >= T(0) && x <= T(3) && x == std::floor(x) ? static_cast<int>(x) : -1; };
    std::array<std::size_t, 5> start{};
    for (std::size_t i = 0; i < n; ++i)
        if (const int b = binOf(m[i]); b >= 0) ++start[static_cast<std::size_t>(b) + 1];
    for (std::size_t b = 1; b < 5; ++b) start[b] += start[b - 1];
    RawImage<T> sorted(GeneralSize<std::size_t>{std::max<std::size_t>(start[4], 1), 1});
    T* first = sorted.data();
    {
        std::array<std::size_t, 4> next{start[0], start[1], start[2], start[3]};
        for (std::size_t i = 0; i < n; ++i)
            if (const int b = binOf(m[i]); b >= 0) first[next[static_cast<std::size_t>(b)]++] = v[i];
    }
    // The bins are independent: from a small image up their selections run at
    // once (on a tile worker's share, one after another), folded in order.
    std::array<T, 4> values4{};
    const int threads = worthForking(n) || worthRunningTogether(n) ? std::min(4, omp_get_max_threads()) : 1;
#pragma omp parallel for schedule(static, 1) num_threads(threads) if (threads > 1)
    for (int b = 0; b < 4; ++b) {
        const std::uint64_t count = start[static_cast<std::size_t>(b) + 1] - start[static_cast<std::size_t>(b)];
        T value = T(0);
        if (count > 0) {
            const std::uint64_t position = std::max<std::uint64_t>(1, std::min<std::uint64_t>(k, count));
            T* begin = first + start[static_cast<std::size_t>(b)];
            T* numbersEnd = std::partition(begin, begin + count, [](T x) { return !std::isnan(x); });
            T* nth = begin + (position - 1);
            if (nth < numbersEnd) {
                std::nth_element(begin, nth, numbersEnd, std::greater<T>());
                value = *nth;
            } else {
                value = std::numeric_limits<T>::quiet_NaN();
            }
        }
        values4[b] = value;
    }
    T statistic = std::numeric_limits<T>::infinity();
    for (int b = 0; b < 4; ++b) statistic = std::min(statistic, values4[b]);
    return statistic;
}

template <typename T>
T CPUPredictionWorkflow<T>::orientationBinThreshold(const RawImage<T>& dx, const RawImage<T>& dy,
                                                    const RawImage<T>& strength, const Size& psfSize) const
{
    return binStatistic(strength, orientationBins(dx, dy), gradientCount(psfSize));
}

template <typename T>
std::pair<T, T> CPUPredictionWorkflow<T>::predictionThresholds(const RawImage<T>& dx, const RawImage<T>& dy,
                                                               const RawImage<T>& magnitude, RawImage<T>& R,
                                                               const Size& psfSize) const
{
    const RawImage<T> bins = orientationBins(dx, dy);
    const T usefulness = binStatistic(R, bins, usefulnessCount(psfSize, dx.size()));
    engineSet->maskEngine()->compareInplace(R, usefulness, IMaskEngine<T>::greater);
    engineSet->mathEngine()->multiplyInplace(R, magnitude);
    const T gradient = binStatistic(R, bins, gradientCount(psfSize));
    return {usefulness, gradient};
}

#define VELK_INSTANTIATE_SELECTION(T)                                                                             \
    template std::size_t CPUPredictionWorkflow<T>::gradientCount(const Size&);                                    \
    template std::size_t CPUPredictionWorkflow<T>::usefulnessCount(const Size&, const Size&);                     \
    template RawImage<T> CPUPredictionWorkflow<T>::orientationBins(const RawImage<T>&, const RawImage<T>&) const; \
    template T CPUPredictionWorkflow<T>::binStatistic(const RawImage<T>&, const RawImage<T>&, std::size_t) const; \
    template T CPUPredictionWorkflow<T>::orientationBinThreshold(const RawImage<T>&, const RawImage<T>&,          \
                                                                 const RawImage<T>&, const Size&) const;          \
    template std::pair<T, T> CPUPredictionWorkflow<T>::predictionThresholds(                                      \
        const RawImage<T>&, const RawImage<T>&, const RawImage<T>&, RawImage<T>&, const Size&) const;

VELK_INSTANTIATE_SELECTION(float)
VELK_INSTANTIATE_SELECTION(double)
