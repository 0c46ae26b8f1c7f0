// CPUEstimationWorkflow's edge selection of the lens path: which windows of
// the estimation grid carry edges reliable enough to estimate a kernel from.

#include <cstddef>
#include <deque>

#include "calculation/engines/ICalculationStepsDelegate.h"
#include "calculation/engines/IFilterEngine.h"
#include "calculation/engines/IImageEngine.h"
#include "calculation/engines/IMaskEngine.h"
#include "calculation/engines/IMathEngine.h"
#include "calculation/engines/IParallelEngine.h"
#include "calculation/engines/IResizeEngine.h"
#include "calculation/estimation/CPUEstimationWorkflow.h"
#include "calculation/estimation/NeighbourhoodSum.h"
#include "calculation/olamat/Windows.h"

namespace {

using Size = GeneralSize<std::size_t>;

// Per-window sums of A times the usable-pixel mask, windows clipped at the
// image border (the cutter zero-fills past it).
template <typename T>
RawImage<T> windowSums(ICalculationStepsDelegate<T>* engineSet, const RawImage<T>& A, const RawImage<T>& mask,
                       const IWindows<T>& windows)
{
    // One sum per window, so the result has the shape of the window grid and not of the image.
    const Size grid = windows.gridSize();
    RawImage<T> sums(grid, T(0));
    IMathEngine<T>* math = engineSet->mathEngine();
    // The first callback computes a tile's sum and the second stores it at the window's index.
    // Both hold references to A, mask and sums, so the run has to end before this function
    // returns.
    engineSet->parallelEngine()->runTilesParallel(
        [math, &A, &mask](const Size&, typename IParallelEngine<T>::TileCutter cut) {
            return CPUEstimationWorkflow<T>::sumSelectedInTile(math, A, mask, cut);
        },
        [&sums](const RawImage<T>& tile, const Size& index) {
            CPUEstimationWorkflow<T>::storeTileSum(sums, tile, index);
        },
        grid, windows.windowSize(), windows.step());
    return sums;
}

}  // namespace

// The product is written over the tile cut from A, so the cutter must hand out pixels separate
// from A itself and from the tile cut from B. The sum is wrapped in a 1 x 1 image because the tile
// runner passes images from the step to the store.
template <typename T>
RawImage<T> CPUEstimationWorkflow<T>::sumSelectedInTile(IMathEngine<T>* math, const RawImage<T>& A,
                                                        const RawImage<T>& B,
                                                        const typename IParallelEngine<T>::TileCutter& cut)
{
    RawImage<T> a = cut(A);
    math->multiplyInplace(a, cut(B));
    return RawImage<T>(Size{1, 1}, math->sum(a));
}

template <typename T>
void CPUEstimationWorkflow<T>::storeTileSum(RawImage<T>& sums, const RawImage<T>& tile, const Size& index)
{
    // Row-major position: in a grid 4 windows wide, index (1, 2) lands at 2 * 4 + 1 = 9. Each
    // window has an element of its own, so stores for different windows never overlap.
    sums.data()[index.height * sums.width() + index.width] = tile.data()[0];
}

template <typename T>
RawImage<T> CPUEstimationWorkflow<T>::computeEdgeSelection(const std::deque<RawImage<T>>& channels,
                                                           const Size& kernelSize, const IWindows<T>& windows,
                                                           const ChannelMasks<T>& masks) const
{
    IImageEngine<T>* images = engineSet->imageEngine();
    // The list is filled whether or not anything was clipped, so the flag is not read.
    const RawImage<T> image = images->mergeChannels(channels);
    // Merged the same way as the image. With channel masks 1, 1 and 0 at a pixel the mean is 2/3,
    // which the single-image form then rejects.
    const RawImage<T> mask = images->mergeChannels(masks.masks);
    return computeEdgeSelection(image, kernelSize, windows, mask);
}

// A window's score is the product of two sums over its usable pixels: the edge usefulness and the
// edge mask. A window where either sum is 0 therefore scores 0 and cannot be selected, however
// large the other is.
template <typename T>
RawImage<T> CPUEstimationWorkflow<T>::computeEdgeSelection(const RawImage<T>& image, const Size& kernelSize,
                                                           const IWindows<T>& windows, const RawImage<T>& mask) const
{
    IMathEngine<T>* math = engineSet->mathEngine();
    // Declared outside the block so that the gradients and the neighbourhood sum are released at
    // its end, before the mask and the window sums need memory.
    RawImage<T> usefulness;
    {
        const RawImage<T> gx = derivatives.directionalDerivative(image, 0);
        const RawImage<T> gy = derivatives.directionalDerivative(image, 1);
        // The neighbourhood operator is built for the gradients' size, with the kernel size as its
        // neighbourhood, and must match gx and gy.
        const OverlapAddConst<T> F = tiledNeighbourhoodSum(engineSet, gx.size(), kernelSize, transmitter);
        usefulness = prediction.edgeUsefulnessMap(gx, gy, F);
    }
    // A mean of channel masks is 1 only where every channel is usable.
    RawImage<T> usable = engineSet->resizeEngine()->resize(mask, image.size(), 0);
    // Cubic resampling gives values below or above 1 near mask borders. The exact test turns these
    // into 0 as well, leaving a strict 0 or 1 mask.
    engineSet->maskEngine()->compareInplace(usable, T(1), IMaskEngine<T>::equal);

    RawImage<T> scores = windowSums(engineSet, usefulness, usable, windows);
    // Only the window sums are needed from here on, so the full-size map is dropped before the
    // edge mask is made.
    usefulness.clear();
    const RawImage<T> edges = engineSet->filterEngine()->edgeMask(image, T(0));
    math->multiplyInplace(scores, windowSums(engineSet, edges, usable, windows));
    return selectBestMirroredWindows(scores);
}

// Works by comparing each score with its group's maximum. Scores 3, 7, 7, 0 have the maximum 7 and
// differences -4, 0, 0, -7, which become the flags 0, 1, 1, 0. A group of four zeros also has
// differences of 0, and the second test clears those flags.
template <typename T>
RawImage<T> CPUEstimationWorkflow<T>::selectBestMirroredWindows(const RawImage<T>& scores) const
{
    IImageEngine<T>* images = engineSet->imageEngine();
    IMathEngine<T>* math = engineSet->mathEngine();
    IMaskEngine<T>* masks = engineSet->maskEngine();
    // Folding lays the four mirrored windows of a group on one position of
    // the quarters; stacked as channels, each group is one pixel.
    const ImageGrid<T> quarters = images->Fold(scores);
    RawImage<T> stack = images->Cubify(quarters);
    // Taken before the loop, because the loop overwrites the stacked scores with flags channel by
    // channel. Adding the negated maximum to an equal finite score gives exactly 0, so the
    // equality test below needs no tolerance.
    const RawImage<T> negatedMax = math->multiplyConst(images->maxChannel(stack), T(-1));
    const std::uint64_t count = stack.elementsPerPixel();
    for (std::uint64_t c = 0; c < count; ++c) {
        // Read before setChannel replaces this channel; both tests below need the scores, not the
        // flags.
        const RawImage<T> channel = images->getChannel(stack, c);
        RawImage<T> best = math->add(channel, negatedMax);
        masks->compareInplace(best, T(0), IMaskEngine<T>::equal);
        // A group whose best score is zero has nothing worth selecting.
        math->multiplyInplace(best, masks->compare(channel, T(0), IMaskEngine<T>::notEqual));
        images->setChannel(stack, best, c);
    }
    // Undoes the two rearrangements in reverse order, so each flag returns to the position of the
    // window it was computed from. The quarters' grid size is passed along to split the channels
    // back into the same grid.
    return images->UnFold(images->UnCubify(stack, quarters.gridSize));
}

// These members are defined in this source file only, so the class instantiation in the main
// workflow source cannot generate them. A member added here that is called from other files needs
// a line in this macro, or linking fails.
#define VELK_INSTANTIATE_EDGE_SELECTION(T)                                                                             \
    template RawImage<T> CPUEstimationWorkflow<T>::computeEdgeSelection(                                               \
        const std::deque<RawImage<T>>&, const Size&, const IWindows<T>&, const ChannelMasks<T>&) const;                \
    template RawImage<T> CPUEstimationWorkflow<T>::computeEdgeSelection(const RawImage<T>&, const Size&,               \
                                                                        const IWindows<T>&, const RawImage<T>&) const; \
    template RawImage<T> CPUEstimationWorkflow<T>::selectBestMirroredWindows(const RawImage<T>&) const;                \
    template RawImage<T> CPUEstimationWorkflow<T>::sumSelectedInTile(                                                  \
        IMathEngine<T>*, const RawImage<T>&, const RawImage<T>&, const typename IParallelEngine<T>::TileCutter&);      \
    template void CPUEstimationWorkflow<T>::storeTileSum(RawImage<T>&, const RawImage<T>&, const Size&);
VELK_INSTANTIATE_EDGE_SELECTION(float)
VELK_INSTANTIATE_EDGE_SELECTION(double)
#undef VELK_INSTANTIATE_EDGE_SELECTION
