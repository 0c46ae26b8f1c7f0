#include "calculation/engines/IPPSolveEngine.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "calculation/engines/IPPParallelEngine.h"
#include "calculation/engines/SolveTableReader.h"
#include "platform/Forking.h"

namespace {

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
    // Each sample stands alone: a large table is built in chunks on threads
    // of its own, as many as the caller's team (inline on a tile worker),
    // each taking the next chunk as it comes free. Not on the OpenMP team:
    // its threads would spin on after the build, in the way of the tile
    // workers that read the table next.
    constexpr std::size_t chunk = 4096;
    const std::size_t chunks = (n + chunk - 1) / chunk;
    const GeneralPower<T> power{alpha, alpha - T(2), alpha * (alpha - T(1))};
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t c = next++; c < chunks; c = next++) {
            const std::size_t begin = c * chunk;
            newtonTableKernel(grid.data() + begin, table.data() + begin, std::min(chunk, n - begin), alpha, beta,
                              power);
        }
    };
    const std::size_t threads = std::min<std::size_t>(
        chunks / 4 + 1,
        std::min(std::max(1u, std::thread::hardware_concurrency()), onTileWorker() ? 1u : freeThreadsHere()));
    std::vector<std::thread> helpers;
    try {
        for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(work);
    } catch (...) {
        // Fewer helpers only: the rest is built here.
    }
    work();
    for (auto& helper : helpers) helper.join();
    return table;
}

template <typename T>
RawImage<T> copyOf(const RawImage<T>& image)
{
    RawImage<T> copy(image.size());
    if (image.size().area() > 0) copyBytes(copy.data(), image.data(), image.size().area() * sizeof(T));
    return copy;
}

// Tables built in this process, newest last: every fast deconvolution (one per
// channel) asks for the same few (alpha, beta) over the same knots, and each
// build costs millions of powers. Entries and what they hand out are copies of
// their own, since a record's tables may be written by its holder.
template <typename T>
class BuiltTables {
public:
    static bool find(const RawImage<T>& grid, T alpha, T beta, RawImage<T>& table)
    {
        std::lock_guard lock(mutex);
        for (const Entry& e : entries)
            if (e.alpha == alpha && e.beta == beta && sameKnots(e.grid, grid)) {
                table = copyOf(e.table);
                return true;
            }
        return false;
    }
    static void keep(const RawImage<T>& grid, T alpha, T beta, const RawImage<T>& table)
    {
        if (grid.size().area() > maxKnots) return;
        Entry e{copyOf(grid), alpha, beta, copyOf(table)};
        std::lock_guard lock(mutex);
        entries.push_back(std::move(e));
        while (entries.size() > maxEntries) entries.pop_front();
    }

private:
    struct Entry {
        RawImage<T> grid;
        T alpha, beta;
        RawImage<T> table;
    };
    static bool sameKnots(const RawImage<T>& a, const RawImage<T>& b)
    {
        if (a.size() != b.size()) return false;
        return a.size().area() == 0 || std::memcmp(a.data(), b.data(), a.size().area() * sizeof(T)) == 0;
    }
    // Six betas of two alphas over the fast deconvolution's 200001 knots.
    static constexpr std::size_t maxEntries = 12;
    static constexpr std::size_t maxKnots = std::size_t(1) << 20;
    // Guards `entries`.
    static inline std::mutex mutex;
    static inline std::deque<Entry> entries;
};

template <typename T>
RawImage<T> buildTwoThirdsTable(const RawImage<T>& grid, T beta)
{
    const std::size_t n = grid.size().area();
    RawImage<T> table(GeneralSize<std::size_t>{n, 1});
    if (n == 0) return table;
    newtonTableKernel(grid.data(), table.data(), n, T(2) / T(3), beta, TwoThirdsPower<T>{});
    return table;
}

template <typename T>
RawImage<T> interpolate(const RawImage<T>& v, const RawImage<T>& grid, const RawImage<T>& table)
{
    const SolveTableReader<T> read(grid, table);
    RawImage<T> out(v.size());
    const std::size_t count = v.size().area();
    if (count == 0) return out;
    read(v.data(), out.data(), count);
    return out;
}

}  // namespace

template <typename T>
RawImage<T> IPPSolveEngine<T>::tableFor(T beta, T alpha, SolveLookupTable<T>& table)
{
    for (std::size_t i = 0; i < table.alphas.size(); ++i)
        if (table.alphas[i] == alpha && table.betas[i] == beta) return table.tables[i];
    RawImage<T> built;
    if (!BuiltTables<T>::find(table.grid, alpha, beta, built)) {
        built = buildTable(table.grid, alpha, beta);
        BuiltTables<T>::keep(table.grid, alpha, beta, built);
    }
    table.alphas.push_back(alpha);
    table.betas.push_back(beta);
    table.tables.push_back(built);
    return built;
}

template <typename T>
RawImage<T> IPPSolveEngine<T>::solveByLookupTable(const RawImage<T>& v, T beta, T alpha, SolveLookupTable<T>& table)
{
    std::lock_guard<std::mutex> lock(mutex);
    return interpolate(v, table.grid, tableFor(beta, alpha, table));
}

template <typename T>
RawImage<T> IPPSolveEngine<T>::lookupTable(T beta, T alpha, SolveLookupTable<T>& table)
{
    std::lock_guard<std::mutex> lock(mutex);
    return tableFor(beta, alpha, table);
}

template <typename T>
RawImage<T> IPPSolveEngine<T>::solveByNewton(const RawImage<T>& v, T beta, const RawImage<T>& grid)
{
    return interpolate(v, grid, buildTwoThirdsTable(grid, beta));
}

template class IPPSolveEngine<float>;
template class IPPSolveEngine<double>;
