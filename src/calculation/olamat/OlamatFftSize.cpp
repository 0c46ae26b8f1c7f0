#include "calculation/olamat/OlamatFftSize.h"

#include <array>

namespace {
constexpr int candidatesPerAxis = 4;

// Nanoseconds per element of a pair of 1-D transforms on one desktop x86
// core with FFTW's measured plans, fitted over the 7-smooth lengths 24 to
// 1400: a constant, a term per factor of 2, 3, 5 and 7, and extra for lengths
// with no or one factor of 2, whose odd-length passes run far slower. Only
// their ratios matter.
struct LengthModel {
    double base;
    std::array<double, 4> perFactor;  // 2, 3, 5, 7
    double noFactorTwo;
    double oneFactorTwo;
};
constexpr LengthModel realPair{0.6, {0.17, 0.5, 0.55, 1.0}, 3.0, 0.45};
constexpr LengthModel complexPair{-0.3, {0.2, 0.9, 0.9, 1.75}, 1.75, 1.2};
// Zeroing the frame, the spectrum product and the adding per element.
constexpr double perFrameElement = 0.5;

double perElement(std::uint64_t n, const LengthModel& model)
{
    std::array<int, 4> exponents{};
    constexpr std::array<std::uint64_t, 4> primes{2, 3, 5, 7};
    for (std::size_t k = 0; k < primes.size(); ++k)
        while (n > 0 && n % primes[k] == 0) {
            n /= primes[k];
            ++exponents[k];
        }
    double cost = model.base;
    for (std::size_t k = 0; k < primes.size(); ++k) cost += model.perFactor[k] * exponents[k];
    if (exponents[0] == 0) cost += model.noFactorTwo;
    if (exponents[0] == 1) cost += model.oneFactorTwo;
    return cost > 0.1 ? cost : 0.1;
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

double olamatFrameCost(const GeneralSize<std::size_t>& frame)
{
    const double width = static_cast<double>(frame.width), height = static_cast<double>(frame.height);
    // Rows as real transforms, then the half spectrum's columns as complex ones.
    const double rows = height * width * perElement(frame.width, realPair);
    const double columns = static_cast<double>(frame.width / 2 + 1) * height * perElement(frame.height, complexPair);
    return rows + columns + perFrameElement * width * height;
}

GeneralSize<std::size_t> olamatFftSize(const GeneralSize<std::size_t>& minimum)
{
    using Size = GeneralSize<std::size_t>;
    Size best{nthSevenSmoothFrom(minimum.width, 1), nthSevenSmoothFrom(minimum.height, 1)};
    double bestCost = olamatFrameCost(best);
    for (int i = 1; i <= candidatesPerAxis; ++i)
        for (int j = 1; j <= candidatesPerAxis; ++j) {
            const Size size{nthSevenSmoothFrom(minimum.width, i), nthSevenSmoothFrom(minimum.height, j)};
            const double cost = olamatFrameCost(size);
            if (cost < bestCost || (cost == bestCost && size.area() < best.area())) {
                best = size;
                bestCost = cost;
            }
        }
    return best;
}
