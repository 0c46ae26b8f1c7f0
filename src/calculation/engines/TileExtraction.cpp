#include "calculation/engines/TileExtraction.h"

#include <algorithm>

#include "calculation/engines/IPatchEngine.h"
#include "interface/Status.h"

namespace {
// Extent of the tile along one axis: what is left of the image from origin,
// at most the tile side. An origin past the image leaves nothing (unsigned
// subtraction there would wrap to a huge region).
std::size_t copiedExtent(std::size_t origin, std::size_t tileSide, std::size_t imageSide)
{
    if (origin >= imageSide) return 0;
    return std::min(tileSide, imageSide - origin);
}
}  // namespace

template <typename T>
RawImage<T> extractTile(ICalculationStepsDelegate<T>* delegate, const RawImage<T>& image, RawImage<T>& tileBuffer,
                        const GeneralSize<std::size_t>& index, const GeneralSize<std::size_t>& tileSize,
                        const GeneralSize<std::size_t>& step)
{
    const GeneralSize<std::size_t> origin = index.elementwiseProduct(step);
    const std::size_t x = origin.width;
    const std::size_t y = origin.height;
    const GeneralSize<std::size_t> region{copiedExtent(x, tileSize.width, image.width()),
                                          copiedExtent(y, tileSize.height, image.height())};
    if (region.width > tileBuffer.width() || region.height > tileBuffer.height())
        throw Status("Size mismatch", "extractTile: tile buffer is smaller than the tile", 0);
    if (!region.isEmpty()) delegate->patchEngine()->copyRegionUnchecked(image, x, y, tileBuffer, region);
    return tileBuffer;
}

template RawImage<float> extractTile(ICalculationStepsDelegate<float>*, const RawImage<float>&, RawImage<float>&,
                                     const GeneralSize<std::size_t>&, const GeneralSize<std::size_t>&,
                                     const GeneralSize<std::size_t>&);
template RawImage<double> extractTile(ICalculationStepsDelegate<double>*, const RawImage<double>&, RawImage<double>&,
                                      const GeneralSize<std::size_t>&, const GeneralSize<std::size_t>&,
                                      const GeneralSize<std::size_t>&);
