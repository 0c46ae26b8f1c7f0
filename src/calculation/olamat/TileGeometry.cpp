#include "calculation/olamat/TileGeometry.h"

#include <algorithm>
#include <cmath>

#include "interface/Status.h"

namespace {
const char* const configurationTitle = "Incorrect configuration parameters";

std::size_t tileSide(std::size_t psfSide)
{
    // The product is formed as a 32-bit int; a PSF that large is no use anyway.
    const std::int32_t side = static_cast<std::int32_t>(5 * static_cast<std::int64_t>(psfSide));
    return static_cast<std::size_t>(std::max<std::int32_t>(1024, nextPowerOfTwo(side)));
}

template <typename T>
std::size_t windowCount(std::size_t side, std::size_t psfSide, std::size_t tile, T overlap)
{
    const T s = static_cast<T>(side);
    const T p = static_cast<T>(psfSide);
    const T t = static_cast<T>(tile);
    const T keep = T(1) - overlap;
    std::size_t n = 1;
    while (std::ceil(s / (static_cast<T>(n) * keep + overlap)) + p - T(1) > t) ++n;
    return n;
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
