#include "calculation/olamat/TileGeometry.h"

#include <algorithm>
#include <cmath>

#include "interface/Status.h"

namespace {
const char* const configurationTitle = "Incorrect configuration parameters";

std::size_t tileSide(std::size_t psfSide)
{
    // In 64 bits: a 32-bit product wraps from a side of about 2.1e8 on and
    // leaves a tile smaller than the PSF.
    if (psfSide > (std::uint64_t{1} << 60) / 5)
        throw Status(configurationTitle, "PSF size is larger than the largest tile", 0);
    std::uint64_t tile = 1024;
    while (tile < 5 * static_cast<std::uint64_t>(psfSide)) tile *= 2;
    return static_cast<std::size_t>(tile);
}

// The smallest n whose window (ceil(side / (n(1 - a) + a))) plus the PSF
// support fits the tile. The test is monotone in n, so a search over
// [1, side] finds the count the one-by-one loop would, in a few dozen steps
// however close to 1 the overlap is. More windows than pixels cannot step.
template <typename T>
std::size_t windowCount(std::size_t side, std::size_t psfSide, std::size_t tile, T overlap)
{
    if (psfSide > tile) throw Status(configurationTitle, "PSF size is larger than the largest tile", 0);
    const T s = static_cast<T>(side);
    const T p = static_cast<T>(psfSide);
    const T t = static_cast<T>(tile);
    const T keep = T(1) - overlap;
    auto fits = [&](std::size_t n) { return !(std::ceil(s / (static_cast<T>(n) * keep + overlap)) + p - T(1) > t); };
    std::size_t high = std::max<std::size_t>(side, 1);
    if (!fits(high)) throw Status(configurationTitle, "Window overlap leaves more windows than pixels", 0);
    std::size_t low = 1;
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (fits(middle))
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}
}  // namespace

std::int32_t nextPowerOfTwo(std::int32_t n)
{
    if (n <= 0) return 0;
    std::uint32_t v = static_cast<std::uint32_t>(n) - 1;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return static_cast<std::int32_t>(v + 1);
}

GeneralSize<std::size_t> maxTileSize(const GeneralSize<std::size_t>& psfSize)
{
    return {tileSide(psfSize.width), tileSide(psfSize.height)};
}

void checkWindowOverlap(double overlap)
{
    if (std::isnan(overlap) || overlap >= 1.0)
        throw Status(configurationTitle, "Window overlap must be a number below 1", 0);
}

void checkWindowGrid(const GeneralSize<std::size_t>& gridSize)
{
    if (gridSize.isEmpty()) throw Status(configurationTitle, "Window grid must hold at least one window", 0);
}

void checkWindowStep(const GeneralSize<std::size_t>& step)
{
    if (step.isEmpty()) throw Status(configurationTitle, "Window step must be at least one pixel", 0);
}

template <typename T>
GeneralSize<std::size_t> windowGridSize(const GeneralSize<std::size_t>& imageSize,
                                        const GeneralSize<std::size_t>& psfSize, T overlap)
{
    // In T: an overlap just below 1 in double may round to 1 in float.
    if (std::isnan(overlap) || overlap >= T(1)) checkWindowOverlap(1.0);
    const GeneralSize<std::size_t> tile = maxTileSize(psfSize);
    return {windowCount<T>(imageSize.width, psfSize.width, tile.width, overlap),
            windowCount<T>(imageSize.height, psfSize.height, tile.height, overlap)};
}

template GeneralSize<std::size_t> windowGridSize<float>(const GeneralSize<std::size_t>&,
                                                        const GeneralSize<std::size_t>&, float);
template GeneralSize<std::size_t> windowGridSize<double>(const GeneralSize<std::size_t>&,
                                                         const GeneralSize<std::size_t>&, double);
