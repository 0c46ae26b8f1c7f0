#include <omp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <numbers>
#include <vector>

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

namespace {

// The bin a value of a bin image names: 0..3, or -1 for any other value.
template <typename T>
int binOf(T x)
{
    return x >= T(0) && x <= T(3) && x == std::floor(x) ? static_cast<int>(x) : -1;
}

// The value a decreasing sort of a bin (NaNs last) puts at position k (its
// last when it holds fewer than k values, 0 when it is empty), given the
// bin's count, its count of NaNs and `candidates`: the bin's min(k, numbers)
// largest numbers or more. Reorders the candidates.
template <typename T>
T kthLargest(std::uint64_t count, std::uint64_t nans, std::size_t k, T* candidates, std::size_t candidateCount)
{
    if (count == 0) return T(0);
    const std::uint64_t position = std::max<std::uint64_t>(1, std::min<std::uint64_t>(k, count));
    if (position > count - nans) return std::numeric_limits<T>::quiet_NaN();
    T* nth = candidates + (position - 1);
    std::nth_element(candidates, nth, candidates + candidateCount, std::greater<T>());
    return *nth;
}

// Each bin's k largest numbers (a min-heap each), count and NaNs over a
// stretch of the image.
template <typename T>
struct BinTops {
    std::array<std::vector<T>, 4> heaps;
    std::array<std::uint64_t, 4> counts{};
    std::array<std::uint64_t, 4> nans{};

    void scan(const T* values, const T* bins, std::size_t begin, std::size_t end, std::size_t k)
    {
        for (std::vector<T>& h : heaps) h.reserve(k);
        for (std::size_t i = begin; i < end; ++i) {
            const int b = binOf(bins[i]);
            if (b < 0) continue;
            const auto bin = static_cast<std::size_t>(b);
            ++counts[bin];
            const T x = values[i];
            if (std::isnan(x)) {
                ++nans[bin];
                continue;
            }
            std::vector<T>& h = heaps[bin];
            if (h.size() < k) {
                h.push_back(x);
                std::push_heap(h.begin(), h.end(), std::greater<T>());
            } else if (h.front() < x) {
                std::pop_heap(h.begin(), h.end(), std::greater<T>());
                h.back() = x;
                std::push_heap(h.begin(), h.end(), std::greater<T>());
            }
        }
    }
};

}  // namespace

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
    std::array<T, 4> values4{};
    const bool shared = worthForking(n) || worthRunningTogether(n);
    if (k * 8 <= n) {
        // A few largest of many: one pass keeps each bin's k largest, in
        // stretches of the image on the team, whose tops are merged after.
        const int parts = shared ? std::max(1, omp_get_max_threads()) : 1;
        std::vector<BinTops<T>> tops(static_cast<std::size_t>(parts));
        std::vector<std::exception_ptr> failures(tops.size());
        const std::size_t per = (n + static_cast<std::size_t>(parts) - 1) / static_cast<std::size_t>(parts);
        forParts(parts, [&](int part) {
            const auto p = static_cast<std::size_t>(part);
            try {
                tops[p].scan(v, m, std::min(n, p * per), std::min(n, (p + 1) * per), k);
            } catch (...) {
                failures[p] = std::current_exception();
            }
        });
        for (const std::exception_ptr& failure : failures)
            if (failure) std::rethrow_exception(failure);
        for (std::size_t b = 0; b < 4; ++b) {
            std::uint64_t count = 0, nans = 0;
            std::vector<T> candidates;
            for (const BinTops<T>& t : tops) {
                count += t.counts[b];
                nans += t.nans[b];
                candidates.insert(candidates.end(), t.heaps[b].begin(), t.heaps[b].end());
            }
            values4[b] = kthLargest(count, nans, k, candidates.data(), candidates.size());
        }
    } else {
        // Every bin's values, bin after bin, in one buffer: counted, then placed.
        std::array<std::size_t, 5> start{};
        std::array<std::uint64_t, 4> nans{};
        for (std::size_t i = 0; i < n; ++i)
            if (const int b = binOf(m[i]); b >= 0) {
                ++start[static_cast<std::size_t>(b) + 1];
                if (std::isnan(v[i])) ++nans[static_cast<std::size_t>(b)];
            }
        for (std::size_t b = 1; b < 5; ++b) start[b] += start[b - 1];
        RawImage<T> placed(GeneralSize<std::size_t>{std::max<std::size_t>(start[4], 1), 1});
        T* first = placed.data();
        std::array<std::size_t, 4> next{start[0], start[1], start[2], start[3]};
        for (std::size_t i = 0; i < n; ++i)
            if (const int b = binOf(m[i]); b >= 0 && !std::isnan(v[i]))
                first[next[static_cast<std::size_t>(b)]++] = v[i];
        // The bins are independent: from a small image up their selections
        // run at once (on a tile worker's share, one after another).
        auto select = [&](int b) {
            const auto bin = static_cast<std::size_t>(b);
            const std::uint64_t count = start[bin + 1] - start[bin];
            values4[bin] = kthLargest(count, nans[bin], k, first + start[bin], next[bin] - start[bin]);
        };
        if (shared)
            forParts(4, select);
        else
            for (int b = 0; b < 4; ++b) select(b);
    }
    // Folded in order: a NaN bin is passed over.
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
