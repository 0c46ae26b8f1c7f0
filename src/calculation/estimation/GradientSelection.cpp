#include <omp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <exception>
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

// Gradient direction in four 45-degree bins, opposite directions together.
template <typename T>
RawImage<T> CPUPredictionWorkflow<T>::orientationBins(const RawImage<T>& dx, const RawImage<T>& dy) const
{
    IMathEngine<T>* math = engineSet->mathEngine();
    RawImage<T> bins = math->atan2(dx, dy);
    math->multiplyConstInplace(bins, T(4) / std::numbers::pi_v<T>);
    math->round(bins);
    math->mod(bins, 4);
    return bins;
}

// The smallest over the bins of each bin's k-th largest value (its smallest
// when it holds fewer than k, 0 when it is empty). The value a decreasing
// sort (NaNs last) puts at position k, found by selection: a tile's bin holds
// up to a quarter million values, and only one position is read.
template <typename T>
T CPUPredictionWorkflow<T>::binStatistic(const RawImage<T>& values, const RawImage<T>& bins, std::size_t k) const
{
    IMaskEngine<T>* masks = engineSet->maskEngine();
    // The bins are independent: a whole image's four selections run at once
    // (on a tile worker's share, one after another), and are folded in order.
    std::array<T, 4> values4{};
    std::array<std::exception_ptr, 4> failures{};
    const int threads = worthForking(values.elementCount()) ? std::min(4, omp_get_max_threads()) : 1;
#pragma omp parallel for schedule(static, 1) num_threads(threads) if (threads > 1)
    for (int b = 0; b < 4; ++b) {
        try {
            std::uint64_t count = 0;
            RawImage<T> selected = masks->select(values, bins, T(b), count);
            T value = T(0);
            if (count > 0) {
                const std::uint64_t position = std::max<std::uint64_t>(1, std::min<std::uint64_t>(k, count));
                T* first = selected.data();
                T* numbersEnd = std::partition(first, first + count, [](T v) { return !std::isnan(v); });
                T* nth = first + (position - 1);
                if (nth < numbersEnd) {
                    std::nth_element(first, nth, numbersEnd, std::greater<T>());
                    value = *nth;
                } else {
                    value = std::numeric_limits<T>::quiet_NaN();
                }
            }
            values4[b] = value;
        } catch (...) {
            failures[b] = std::current_exception();
        }
    }
    T statistic = std::numeric_limits<T>::infinity();
    for (int b = 0; b < 4; ++b) {
        if (failures[b]) std::rethrow_exception(failures[b]);
        statistic = std::min(statistic, values4[b]);
    }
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
