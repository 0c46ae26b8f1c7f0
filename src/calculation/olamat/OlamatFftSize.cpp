#include "calculation/olamat/OlamatFftSize.h"

#include <algorithm>
#include <limits>
#include <map>
#include <mutex>
#include <tuple>
#include <utility>
#include <vector>

namespace {
constexpr int candidatesPerAxis = 4;
// Sizes timed as 2-D pairs, the smallest frame included.
constexpr std::size_t timedCandidates = 4;
constexpr std::size_t largestTimedArea = std::size_t(1) << 20;
// Relative differences of measured costs below this count as equal.
constexpr double noise = 0.03;
constexpr int timingRounds = 4;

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
    using Size = GeneralSize<std::size_t>;
    std::lock_guard lock(choiceMutex);
    auto& chosen = chosenSizes<T>();
    const auto key = std::make_tuple(minimum.width, minimum.height, planning);
    if (auto it = chosen.find(key); it != chosen.end()) return it->second;

    // The per-length model ranks the candidates; the few best, and the
    // smallest frame, are then timed as whole 2-D pairs.
    std::vector<std::pair<double, Size>> ranked;
    for (int i = 1; i <= candidatesPerAxis; ++i)
        for (int j = 1; j <= candidatesPerAxis; ++j) {
            const Size size{nthSevenSmoothFrom(minimum.width, i), nthSevenSmoothFrom(minimum.height, j)};
            ranked.emplace_back(pairCost<T>(size, planning), size);
        }
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // A frame this large takes longer to time than its choice can save in
    // most calls: the model alone decides.
    if (minimum.area() > largestTimedArea) {
        chosen.emplace(key, ranked.front().second);
        return ranked.front().second;
    }
    std::vector<Size> timed{{nthSevenSmoothFrom(minimum.width, 1), nthSevenSmoothFrom(minimum.height, 1)}};
    for (const auto& [cost, size] : ranked) {
        if (timed.size() >= timedCandidates) break;
        if (std::find(timed.begin(), timed.end(), size) == timed.end()) timed.push_back(size);
    }
    // Rounds over all candidates, each keeping its fastest time, so a burst
    // of load from elsewhere does not fall on one candidate only.
    std::vector<double> costs(timed.size(), std::numeric_limits<double>::infinity());
    for (int round = 0; round < timingRounds; ++round)
        for (std::size_t k = 0; k < timed.size(); ++k) {
            const double cost =
                measureFftwPair<T>(static_cast<int>(timed[k].width), static_cast<int>(timed[k].height), planning);
            if (cost > 0) costs[k] = std::min(costs[k], cost);
        }
    Size best = timed.front();
    double bestCost = std::numeric_limits<double>::infinity();
    for (std::size_t k = 0; k < timed.size(); ++k) {
        const Size& size = timed[k];
        const double cost = costs[k];
        if (!(cost < std::numeric_limits<double>::infinity())) continue;
        // Within the timing noise the smaller frame wins: less to zero and to add.
        const bool clearlyCheaper = cost < bestCost * (1 - noise);
        const bool asCheapAndSmaller = cost < bestCost * (1 + noise) && size.area() < best.area();
        if (clearlyCheaper || asCheapAndSmaller) {
            best = size;
            bestCost = cost;
        }
    }
    chosen.emplace(key, best);
    return best;
}

template GeneralSize<std::size_t> olamatFftSize<float>(const GeneralSize<std::size_t>&, FftwPlanning);
template GeneralSize<std::size_t> olamatFftSize<double>(const GeneralSize<std::size_t>&, FftwPlanning);
