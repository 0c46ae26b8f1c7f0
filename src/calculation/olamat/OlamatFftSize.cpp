#include "calculation/olamat/OlamatFftSize.h"

#include <map>
#include <mutex>
#include <tuple>

namespace {
constexpr int candidatesPerAxis = 6;

// Guards both maps below: per-length costs and chosen sizes, never erased.
std::mutex choiceMutex;

template <typename T>
std::map<std::pair<std::uint64_t, FftwPlanning>, FftwLengthCost>& lengthCosts()
{
    static std::map<std::pair<std::uint64_t, FftwPlanning>, FftwLengthCost> costs;
    return costs;
}

template <typename T>
std::map<std::tuple<std::size_t, std::size_t, FftwPlanning>, GeneralSize<std::size_t>>& chosenSizes()
{
    static std::map<std::tuple<std::size_t, std::size_t, FftwPlanning>, GeneralSize<std::size_t>> sizes;
    return sizes;
}

// choiceMutex held.
template <typename T>
const FftwLengthCost& lengthCost(std::uint64_t length, FftwPlanning planning)
{
    auto& costs = lengthCosts<T>();
    const auto key = std::make_pair(length, planning);
    auto it = costs.find(key);
    if (it == costs.end()) it = costs.emplace(key, measureFftwLength<T>(static_cast<int>(length), planning)).first;
    return it->second;
}

// choiceMutex held.
template <typename T>
double pairCost(const GeneralSize<std::size_t>& size, FftwPlanning planning)
{
    const double rows = static_cast<double>(size.height) * lengthCost<T>(size.width, planning).realPair;
    const double columns = static_cast<double>(size.width / 2 + 1) * lengthCost<T>(size.height, planning).complexPair;
    return rows + columns;
}
}  // namespace

bool isSevenSmooth(std::uint64_t n)
{
    if (n == 0) return false;
    for (std::uint64_t p : {2, 3, 5, 7})
        while (n % p == 0) n /= p;
    return n == 1;
}

std::uint64_t nthSevenSmoothFrom(std::uint64_t n, int count)
{
    std::uint64_t length = n == 0 ? 1 : n;
    for (int found = 0;; ++length)
        if (isSevenSmooth(length) && ++found == count) return length;
}

template <typename T>
GeneralSize<std::size_t> olamatFftSize(const GeneralSize<std::size_t>& minimum, FftwPlanning planning)
{
    std::lock_guard lock(choiceMutex);
    auto& chosen = chosenSizes<T>();
    const auto key = std::make_tuple(minimum.width, minimum.height, planning);
    if (auto it = chosen.find(key); it != chosen.end()) return it->second;

    GeneralSize<std::size_t> best = {nthSevenSmoothFrom(minimum.width, 1), nthSevenSmoothFrom(minimum.height, 1)};
    double bestCost = pairCost<T>(best, planning);
    for (int i = 1; i <= candidatesPerAxis; ++i)
        for (int j = 1; j <= candidatesPerAxis; ++j) {
            const GeneralSize<std::size_t> size{nthSevenSmoothFrom(minimum.width, i),
                                                nthSevenSmoothFrom(minimum.height, j)};
            const double cost = pairCost<T>(size, planning);
            // Ties go to the smaller frame: less to zero and to add.
            if (cost < bestCost || (cost == bestCost && size.area() < best.area())) {
                best = size;
                bestCost = cost;
            }
        }
    chosen.emplace(key, best);
    return best;
}

template <typename T>
double olamatFftPairCost(const GeneralSize<std::size_t>& size, FftwPlanning planning)
{
    std::lock_guard lock(choiceMutex);
    return pairCost<T>(size, planning);
}

template GeneralSize<std::size_t> olamatFftSize<float>(const GeneralSize<std::size_t>&, FftwPlanning);
template GeneralSize<std::size_t> olamatFftSize<double>(const GeneralSize<std::size_t>&, FftwPlanning);
template double olamatFftPairCost<float>(const GeneralSize<std::size_t>&, FftwPlanning);
template double olamatFftPairCost<double>(const GeneralSize<std::size_t>&, FftwPlanning);
