/*
 * Decides which part of an image the estimation works on. The PSF size fixes a working extent, and
 * an image below it in both directions is returned whole. Otherwise the cut is centred on a given
 * point, follows a given rectangle, or goes where a score map summed over the window peaks. That
 * last path builds the score by tiles, tapers it, box-sums it and centres the window like a given
 * point.
 */
#include <algorithm>

#include "calculation/engines/IParallelEngine.h"
#include "calculation/engines/IResizeEngine.h"
#include "calculation/engines/ISortEngine.h"
#include "calculation/estimation/CPUSelectionWorkflow.h"
#include "calculation/estimation/EdgeTaper.h"
#include "calculation/estimation/NeighbourhoodSum.h"
#include "calculation/olamat/OverlapAddMatrix.h"
#include "calculation/olamat/TileGeometry.h"
#include "interface/MemoryPool.h"
#include "interface/Status.h"

namespace {
using Size = GeneralSize<std::size_t>;

// Start of a window of `window` pixels centred on `centre` and kept inside
// `image` pixels; unsigned throughout, so no centre the record can hold
// overflows.
std::size_t centredStart(std::size_t centre, std::size_t window, std::size_t image)
{
    // The window must not exceed the image, or image - window wraps. With a window of 482 in 2000
    // pixels, centre 100 gives 0, centre 1000 gives 759, and centre 1900 is pulled back from 1659
    // to 1518.
    const std::size_t half = window / 2;
    if (centre <= half) return 0;
    return std::min(centre - half, image - window);
}

// Both sides must fall short: an image of 300 x 4000 is still cut for an extent of 482 x 482, so
// the point and score methods clamp each window side separately.
bool belowExtent(const Size& imageSize, const Size& extent)
{
    return imageSize.width < extent.width && imageSize.height < extent.height;
}
}  // namespace

template <typename T>
std::size_t CPUSelectionWorkflow<T>::estimationWindowSide(const Size& psfSize)
{
    // The larger PSF side decides and the limits are inclusive: 31 x 31 gets 512, 32 x 5 gets 768,
    // 62 x 5 gets 1024.
    if (psfSize.width > 61 || psfSize.height > 61) return 1024;
    if (psfSize.width > 31 || psfSize.height > 31) return 768;
    return 512;
}

// Counts the positions at which the PSF fits wholly inside the window: 512 - 31 + 1 = 482 a side
// for a 31 x 31 PSF.
template <typename T>
typename CPUSelectionWorkflow<T>::Size CPUSelectionWorkflow<T>::estimationExtent(const Size& psfSize)
{
    const std::size_t side = estimationWindowSide(psfSize);
    // A PSF wider than the window leaves no extent: "Size overflow".
    return Size{side, side} - psfSize + 1;
}

template <typename T>
RawImage<T> CPUSelectionWorkflow<T>::pointEstimationWindow(const RawImage<T>& image, const Size& psfSize,
                                                           const Size& centre) const
{
    const Size extent = estimationExtent(psfSize);
    const Size imageSize = image.size();
    if (belowExtent(imageSize, extent)) return image;
    const Size window{std::min(extent.width, imageSize.width), std::min(extent.height, imageSize.height)};
    const Size offset{centredStart(centre.width, window.width, imageSize.width),
                      centredStart(centre.height, window.height, imageSize.height)};
    return engineSet->resizeEngine()->cutImage(image, window, offset);
}

template <typename T>
RawImage<T> CPUSelectionWorkflow<T>::rectangleEstimationWindow(const RawImage<T>& image, const Size& psfSize,
                                                               const Size& start, const Size& end) const
{
    const Size extent = estimationExtent(psfSize);
    if (belowExtent(image.size(), extent)) return image;
    // The end is exclusive. One long side is enough: with an extent of 482 a rectangle of 100 x
    // 500 passes, and it is cut at its own size.
    const Size size = end - start;
    if (size.width < extent.width && size.height < extent.height)
        throw Status("Invalid Region", "Region must be larger for given blur size", 0);
    // The cut refuses a rectangle that does not lie inside the image.
    return engineSet->resizeEngine()->cutImage(image, size, start);
}

template <typename T>
RawImage<T> CPUSelectionWorkflow<T>::selectEstimationWindow(const RawImage<T>& image, const Size& psfSize,
                                                            SmartImage<T> mask) const
{
    const Size extent = estimationExtent(psfSize);
    const Size imageSize = image.size();
    if (belowExtent(imageSize, extent)) return image;
    RawImage<T> score = estimationScoreMap(image, psfSize, mask);
    const Size window{std::min(extent.width, imageSize.width), std::min(extent.height, imageSize.height)};

    // Sum of the score over the window placed at every pixel.
    RawImage<T> sums;
    {
        const Size grid = windowGridSize<T>(imageSize, window, T(0));
        const Windows<T> windows(engineSet, imageSize, grid, 0, 0.0);
        // Filtering with a window full of ones makes each output pixel the sum of the score under
        // that window.
        const ImageGrid<T> ones(RawImage<T>(window, T(1)), grid);
        const OverlapAddConst<T> boxSum(engineSet, ones, 1, 0, windows, transmitter, RawImage<T>(), false);
        MemoryPool<T>::purge();
        sums = boxSum.mtimes(score);
        MemoryPool<T>::purge();
        score = RawImage<T>();
    }
    // The peak serves as the window's centre, so near a border the window shifts inward. The cut
    // reads the image itself; the score only decides the place.
    const Size best = engineSet->sortEngine()->maxPosition(sums);
    const Size offset{centredStart(best.width, window.width, imageSize.width),
                      centredStart(best.height, window.height, imageSize.height)};
    return engineSet->resizeEngine()->cutImage(image, window, offset);
}

template <typename T>
RawImage<T> CPUSelectionWorkflow<T>::estimationScoreMap(const RawImage<T>& image, const Size& psfSize,
                                                        const SmartImage<T>& mask) const
{
    const PredictionTiling tiling = fixedPredictionTiling(image.size(), psfSize);
    const OverlapAddConst<T> F = neighbourhoodSum(engineSet, tiling.tileSize, psfSize, transmitter);
    // The flag of a SmartImage marks a transposed operand, so presence is the image.
    const RawImage<T> maskImage = mask.imageRef().isEmpty() ? RawImage<T>() : mask.image();
    // Both callbacks reach run by reference in this stack frame, so the tile run has to finish
    // before the score is tapered and returned.
    RawImage<T> score(image.size(), T(0));
    EdgeEnergyRun run{image, maskImage, F, tiling.step, score};
    engineSet->parallelEngine()->runTilesParallel(
        [this, &run](const Size& index, typename IParallelEngine<T>::TileCutter cutTile) {
            return usefulEdgeEnergyTile(run, index, cutTile);
        },
        [this, &run](const RawImage<T>& tile, const Size& index) { addEdgeEnergyTile(run, tile, index); }, tiling.grid,
        tiling.tileSize, tiling.step);
    taperImageEdges(engineSet, score, psfSize + 1, 2);
    return score;
}

template class CPUSelectionWorkflow<float>;
template class CPUSelectionWorkflow<double>;
