/*
 * Sorts, de-duplicates, differences and searches image buffers on the CPU. The maxima share one
 * path: a public method chooses the element count and the key, largestKey finds the largest key,
 * and a second scan in order finds the first index holding it, so ties do not depend on how
 * threads split the work. The value is then read from the image at that index, which keeps its
 * sign in magnitude searches. Bad sizes are thrown as Status before any data is touched.
 */
#include "calculation/engines/IPPSortEngine.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>

#include "interface/Status.h"
#include "platform/Forking.h"

namespace {

using Size = GeneralSize<std::size_t>;

// NaNs are moved behind every number first: operator< alone is no strict
// weak order once a NaN is present, and std::sort would be undefined.
template <typename T>
void sortValues(T* values, std::size_t count, bool decreasing)
{
    // The NaN tail stays outside both sorts, so it ends up last in either direction: 1, NaN, 3
    // sorted decreasing gives 3, 1, NaN.
    T* numbersEnd = std::stable_partition(values, values + count, [](T v) { return !std::isnan(v); });
    if (decreasing)
        std::sort(values, numbersEnd, std::greater<T>());
    else
        std::sort(values, numbersEnd, std::less<T>());
}

// The largest of key(values[i]) over the numbers (NaNs passed over), or
// -infinity when there are none: lanes of `v > m ? v : m`, which the
// compiler maps to vector max instructions, on the team for large arrays.
template <typename T, typename Key>
T largestKey(const T* values, std::size_t count, Key key)
{
    constexpr std::size_t lanes = 16;
    const auto n = static_cast<std::int64_t>(count);
    const std::int64_t blocks = n / static_cast<std::int64_t>(lanes);
    // Takes a half-open range of 16-element blocks; an empty range, as a thread gets when blocks
    // are fewer than threads, returns -infinity and cannot win the merge.
    auto blockMax = [&](std::int64_t first, std::int64_t last) {
        T m[lanes];
        std::fill_n(m, lanes, -std::numeric_limits<T>::infinity());
        for (std::int64_t b = first; b < last; ++b) {
            const T* v = values + b * static_cast<std::int64_t>(lanes);
            for (std::size_t j = 0; j < lanes; ++j) {
                const T k = key(v[j]);
                // The operand order matters: a comparison with NaN is false, so the lane keeps its
                // old maximum.
                m[j] = k > m[j] ? k : m[j];
            }
        }
        return *std::max_element(m, m + lanes);
    };
    T best = -std::numeric_limits<T>::infinity();
    // Small arrays enter no OpenMP region (see forIndices).
    if (!worthForking(count)) {
        best = blockMax(0, blocks);
    } else {
#pragma omp parallel
        {
            const auto thread = static_cast<std::int64_t>(omp_get_thread_num());
            const auto size = static_cast<std::int64_t>(omp_get_num_threads());
            // Neighbouring threads compute the same boundary, so no block is skipped or read
            // twice: 10 blocks on 4 threads split at 0, 2, 5, 7 and 10.
            const T local = blockMax(blocks * thread / size, blocks * (thread + 1) / size);
#pragma omp critical(velk_largest_key)
            best = local > best ? local : best;
        }
    }
    // Elements left over after the last full block: with 35 values the blocks cover 0 to 31 and
    // this loop 32 to 34. Below 16 values it does all the work.
    for (std::int64_t i = n / static_cast<std::int64_t>(lanes) * static_cast<std::int64_t>(lanes); i < n; ++i) {
        const T k = key(values[i]);
        best = k > best ? k : best;
    }
    return best;
}

// Index of the first element whose key is the largest; NaNs are passed over
// unless there is nothing else (then 0). count >= 1.
template <typename T, typename Key>
std::size_t firstLargestKey(const T* values, std::size_t count, Key key)
{
    const T best = largestKey(values, count, key);
    for (std::size_t i = 0; i < count; ++i)
        if (key(values[i]) == best) return i;
    return 0;
}

template <typename T>
std::size_t firstLargestMagnitude(const T* values, std::size_t count)
{
    return firstLargestKey(values, count, [](T v) { return std::abs(v); });
}

template <typename T>
std::size_t firstLargest(const T* values, std::size_t count)
{
    return firstLargestKey(values, count, [](T v) { return v; });
}

// For 2, -5, 5 the largest key is 5, first met at index 1, so the result is -5.
template <typename T>
T signedLargestMagnitude(const RawImage<T>& image)
{
    std::size_t count = image.size().area();
    if (count == 0) return T(0);
    const T* values = image.data();
    return values[firstLargestMagnitude(values, count)];
}

template <typename T>
void minmodKernel(const T* a, const T* b, T* out, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        T p = a[i] * b[i];
        T absA = std::abs(a[i]);
        T absB = std::abs(b[i]);
        out[i] = p < T(0) ? T(0) : (absA < absB ? absA : absB);
    }
}

}  // namespace

// Sorts the first n elements in buffer order and leaves the rest alone; n = 0 means the whole
// image. Order 1 is decreasing, any other value increasing. With n = 3 and order 0, 5, 1, 4, 0
// becomes 1, 4, 5, 0.
template <typename T>
void IPPSortEngine<T>::sort(RawImage<T>& image, int order, std::uint64_t n)
{
    std::size_t available = image.size().area();
    if (n > available) throw Status("Incorrect parameters", "sort: more elements requested than the image holds", 0);
    std::size_t count = n > 0 ? n : available;
    if (count == 0) return;
    sortValues(image.data(), count, order == 1);
}

// Keeps values in order of first appearance, as one row: 3, 1, 3, 2 gives 3, 1, 2. The linear
// search makes the cost quadratic in the number of distinct values.
template <typename T>
RawImage<T> IPPSortEngine<T>::unique(const RawImage<T>& image)
{
    std::size_t count = image.size().area();
    std::vector<T> seen;
    seen.reserve(count);
    const T* values = count ? image.data() : nullptr;
    for (std::size_t i = 0; i < count; ++i) {
        T v = values[i];
        // Floating-point equality: each NaN is new, 0 and -0 are one value.
        if (std::find(seen.begin(), seen.end(), v) == seen.end()) seen.push_back(v);
    }
    return RawImage<T>(seen.data(), Size{seen.size(), 1});
}

template <typename T>
RawImage<T> IPPSortEngine<T>::diff(const RawImage<T>& vector)
{
    if (vector.height() != 1) throw Status("Error in diff", "input should be an vector", 0);
    std::size_t width = vector.width();
    // A row without elements has no differences either.
    RawImage<T> result(Size{width > 0 ? width - 1 : 0, 1});
    // Below two elements there is no pair to subtract, and the result is already empty.
    if (width < 2) return result;
    const T* v = vector.data();
    T* out = result.data();
    for (std::size_t i = 1; i < width; ++i) out[i - 1] = v[i] - v[i - 1];
    return result;
}

// Starting from 0 means the result is never negative, and an empty list gives 0. Images holding 1,
// -5 and 2, 1 contribute -5 and 2, so the result is 2.
template <typename T>
T IPPSortEngine<T>::maxOfImages(const std::vector<RawImage<T>>& images)
{
    T result = T(0);
    for (const RawImage<T>& image : images) {
        T m = signedLargestMagnitude(image);
        if (m > result) result = m;
    }
    return result;
}

template <typename T>
T IPPSortEngine<T>::maxMagnitudeValue(const RawImage<T>& image)
{
    return signedLargestMagnitude(image);
}

// Searches every channel: a 4 by 3 image with 2 elements per pixel has 24 values here, while max
// looks at the first 12.
template <typename T>
T IPPSortEngine<T>::maxAllChannels(const RawImage<T>& image)
{
    std::size_t count = image.elementsPerPixel() * image.size().area();
    if (count == 0) return T(0);
    const T* values = image.data();
    return values[firstLargest(values, count)];
}

template <typename T>
T IPPSortEngine<T>::max(const RawImage<T>& image)
{
    std::size_t count = image.size().area();
    if (count == 0) return T(0);
    const T* values = image.data();
    return values[firstLargest(values, count)];
}

template <typename T>
typename IPPSortEngine<T>::Size IPPSortEngine<T>::maxPosition(const RawImage<T>& image)
{
    std::size_t count = image.size().area();
    if (count == 0) return Size{0, 0};
    std::size_t k = firstLargest(image.data(), count);
    // Row-major index to column and row: k = 7 in a width of 5 gives column 2, row 1. An empty
    // image also reports 0, 0, so callers must tell the two apart by size.
    return Size{k % image.width(), k / image.width()};
}

template <typename T>
RawImage<T> IPPSortEngine<T>::minmod(const RawImage<T>& a, const RawImage<T>& b)
{
    if (a.size() != b.size()) throw Status("Incorrect parameters", "minmod: arguments must have the same size", 0);
    RawImage<T> result(a.size());
    std::size_t count = a.size().area();
    if (count) minmodKernel(a.data(), b.data(), result.data(), count);
    return result;
}

// These pair with the extern declarations in the header; another element type needs a line in both
// places.
template class IPPSortEngine<float>;
template class IPPSortEngine<double>;
