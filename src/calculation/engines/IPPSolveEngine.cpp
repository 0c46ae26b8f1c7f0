#include "calculation/engines/IPPSolveEngine.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "interface/Status.h"

namespace {

// Status codes of the data-fitting interface these failures used to come from.
constexpr int dfErrorBadNx = -1004;
constexpr int dfErrorBadX = -1005;

template <typename T>
const char* newTaskMessage()
{
    return sizeof(T) == sizeof(float) ? "dfsNewTask1D returned an error" : "dfdNewTask1D returned an error";
}

// Energy |w|^alpha + beta/2 (w - g)^2 minimised from w = g by exactly four
// Newton steps; a step from w = 0 is NaN (infinite curvature) and ends at 0.
// The Newton point is kept only when it is strictly cheaper than w = 0.
template <typename T, typename Power>
void newtonTableKernel(const T* g, T* out, std::size_t n, T alpha, T beta, Power absPow)
{
    const T half = beta / T(2);
    for (std::size_t i = 0; i < n; ++i) {
        const T gi = g[i];
        T w = gi;
        for (int iteration = 0; iteration < 4; ++iteration) {
            const T p = absPow.pMinus2(std::fabs(w));
            const T gradient = alpha * w * p + beta * (w - gi);
            const T curvature = absPow.curvature(p) + beta;
            w = w - gradient / curvature;
        }
        if (std::isnan(w)) w = T(0);
        const T cost0 = half * (gi * gi);
        const T d = w - gi;
        const T costw = absPow.pow(std::fabs(w)) + half * (d * d);
        out[i] = cost0 > costw ? w : T(0);
    }
}

template <typename T>
struct GeneralPower {
    T alpha;
    T alphaMinus2;
    T curvatureFactor;  // alpha (alpha - 1)
    T pMinus2(T a) const { return std::pow(a, alphaMinus2); }
    T curvature(T p) const { return curvatureFactor * p; }
    T pow(T a) const { return std::pow(a, alpha); }
};

// alpha = 2/3 through cube roots, constants in T's precision.
template <typename T>
struct TwoThirdsPower {
    T pMinus2(T a) const { return (T(1) / std::cbrt(a)) / a; }
    T curvature(T p) const { return T(-2) / T(9) * p; }
    T pow(T a) const
    {
        const T c = std::cbrt(a);
        return c * c;
    }
};

template <typename T>
RawImage<T> buildTable(const RawImage<T>& grid, T alpha, T beta)
{
    const std::size_t n = grid.size().area();
    RawImage<T> table(GeneralSize<std::size_t>{n, 1});
    if (n == 0) return table;
    newtonTableKernel(grid.data(), table.data(), n, alpha, beta,
                      GeneralPower<T>{alpha, alpha - T(2), alpha * (alpha - T(1))});
    return table;
}

template <typename T>
RawImage<T> buildTwoThirdsTable(const RawImage<T>& grid, T beta)
{
    const std::size_t n = grid.size().area();
    RawImage<T> table(GeneralSize<std::size_t>{n, 1});
    if (n == 0) return table;
    newtonTableKernel(grid.data(), table.data(), n, T(2) / T(3), beta, TwoThirdsPower<T>{});
    return table;
}

// Linear interpolation on the uniform partition first .. last of n knots;
// outside it the first or last segment is extended. NaN stays NaN. Written
// without branches or floor calls: random values would mispredict them.
template <typename T>
void interpolateKernel(const T* v, T* out, std::size_t count, const T* knots, std::size_t n, T first, T scale)
{
    const T lastSegment = static_cast<T>(n - 2);
    // In float, n - 2 rounds up past 2^24: the index is clamped again as an integer.
    const std::int32_t lastIndex = static_cast<std::int32_t>(n - 2);
    for (std::size_t i = 0; i < count; ++i) {
        const T t = (v[i] - first) * scale;
        // Written as the compare-and-select that maps onto single max/min
        // instructions; NaN goes to segment 0, where f keeps it NaN.
        T clamped = t > T(0) ? t : T(0);
        clamped = clamped < lastSegment ? clamped : lastSegment;
        // Truncation is floor here, as clamped >= 0; lengths fit 32 bits.
        const std::int32_t truncated = static_cast<std::int32_t>(clamped);
        const std::int32_t k = truncated < lastIndex ? truncated : lastIndex;
        const T f = t - static_cast<T>(k);
        const T left = knots[k];
        out[i] = left + f * (knots[k + 1] - left);
    }
}

template <typename T>
RawImage<T> interpolate(const RawImage<T>& v, const RawImage<T>& grid, const RawImage<T>& table)
{
    const std::size_t n = grid.size().area();
    if (n < 2) throw Status("Error occurred when computing interpolation", newTaskMessage<T>(), dfErrorBadNx);
    const T first = grid.data()[0];
    const T last = grid.data()[n - 1];
    // A grid that does not ascend has no uniform partition to read from.
    if (!(first < last)) throw Status("Error occurred when computing interpolation", newTaskMessage<T>(), dfErrorBadX);
    const T scale = static_cast<T>(n - 1) / (last - first);

    RawImage<T> out(v.size());
    const std::size_t count = v.size().area();
    if (count == 0) return out;
    interpolateKernel(v.data(), out.data(), count, table.data(), n, first, scale);
    return out;
}

}  // namespace

template <typename T>
RawImage<T> IPPSolveEngine<T>::solveByLookupTable(const RawImage<T>& v, T beta, T alpha, SolveLookupTable<T>& table)
{
    std::lock_guard<std::mutex> lock(mutex);
    for (std::size_t i = 0; i < table.alphas.size(); ++i) {
        if (table.alphas[i] == alpha && table.betas[i] == beta) return interpolate(v, table.grid, table.tables[i]);
    }
    RawImage<T> built = buildTable(table.grid, alpha, beta);
    table.alphas.push_back(alpha);
    table.betas.push_back(beta);
    table.tables.push_back(built);
    return interpolate(v, table.grid, built);
}

template <typename T>
RawImage<T> IPPSolveEngine<T>::solveByNewton(const RawImage<T>& v, T beta, const RawImage<T>& grid)
{
    return interpolate(v, grid, buildTwoThirdsTable(grid, beta));
}

template class IPPSolveEngine<float>;
template class IPPSolveEngine<double>;
