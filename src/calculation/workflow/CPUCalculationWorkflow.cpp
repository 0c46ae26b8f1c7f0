/*
 * Runs the four public operations: deblurring, motion kernel estimation, lens kernel estimation
 * and deconvolution with given kernels. Each binds the workflow's engine set, then checks its
 * input and does its work inside runGuarded, which turns exceptions into a Status and fills the
 * output with a placeholder. Deblurring passes the estimated kernel straight to
 * finalDeconvolution; the two estimations stop at the kernels and purge the memory pools.
 * Deconvolution with given kernels can be limited to a correction region: a block of whole window
 * steps is cut out with its kernel cells, deconvolved like an image of its own and pasted back.
 */
#include "calculation/workflow/CPUCalculationWorkflow.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "calculation/engines/EngineSetBinding.h"
#include "calculation/engines/ICalculationStepsDelegate.h"
#include "calculation/olamat/Windows.h"
#include "interface/Complex.h"
#include "interface/Log.h"
#include "interface/MemoryPool.h"
#include "platform/HugePages.h"
#include "platform/MemoryRelease.h"

namespace {

using Size = GeneralSize<std::size_t>;

// Photographs up to this size keep freed blocks from the estimation for the
// final deconvolution: half a megapixel then peaks about 20 MiB higher, a
// megapixel already 150 MiB, where the pages it saves weigh less.
constexpr std::uint64_t keptBetweenStepsMaximumPixels = std::uint64_t(1) << 19;

// Hands the pooled blocks of one precision back to the system.
template <typename T>
void purgePools()
{
    // Both pools are emptied before the release call, because a block that a pool still holds has
    // not been freed yet.
    MemoryPool<T>::purge();
    MemoryPool<Complex<T>>::purge();
    releaseFreedMemory();
}

// The frame every operation shares: a thrown Status comes back whole, any
// other exception as an error with the operation's title; on failure the
// output gets its placeholder.
template <typename Body, typename Placeholder>
Status runGuarded(const char* fallbackTitle, Body body, Placeholder placeholder)
{
    // A default Status means success, so the catch-all branch has to set isError itself.
    Status result;
    try {
        body();
        return result;
    } catch (const Status& thrown) {
        result = thrown;
    } catch (...) {
        result = Status();
        result.isError = true;
        result.title = fallbackTitle;
        result.message = "Unknown error occurred";
        result.code = 0;
    }
    // Runs outside the try block: a placeholder whose work may throw has to catch for itself, as
    // the two kernel placeholders do.
    placeholder();
    return result;
}

// One pixel with one channel, so that after a failure the output holds a small valid image and not
// the result of an earlier call.
template <typename P>
IntImage<P> placeholderImage()
{
    return IntImage<P>(Size{1, 1}, 1, 1, false);
}

}  // namespace

template <typename T, typename P>
CPUCalculationWorkflow<T, P>::CPUCalculationWorkflow(ICalculationStepsDelegate<T>* engineSet, ITransmitter* transmitter)
    : engineSet(engineSet),
      estimation(engineSet, transmitter),
      selection(engineSet, transmitter),
      transmitter(transmitter)
{
    returnLargeBlocksToSystem();
}

// Throws Status on the first violation, so it has to be called inside a runGuarded body. The
// geometry check comes last because it needs both the parameters and the image size. Only deblur
// asks for three channels here; for given kernels finalDeconvolution makes the same check, and
// motion estimation also accepts a grey image.
template <typename T, typename P>
void CPUCalculationWorkflow<T, P>::checkInput(const IntImage<P>& input, const CalculationParameters<T>& parameters,
                                              WorkflowOperation operation) const
{
    checkParameters(parameters, operation, static_cast<std::uint32_t>(IntImageTools<T, P>::bits));
    intImageTools_.checkImage(input, "input");
    checkImageGeometry(parameters, Size{input.width, input.height});
    if (operation == WorkflowOperation::Deblur) checkColourImage(input);
}

template <typename T, typename P>
void CPUCalculationWorkflow<T, P>::checkColourImage(const IntImage<P>& input)
{
    // The channel loop and the tools step through three samples per pixel.
    if (input.channels != 3)
        throw Status("Incorrect parameters", "finalDeconvolution: image must have 3 color channels",
                     static_cast<int>(input.channels));
}

// Estimates one motion kernel grid and deconvolves the same input with it. The parameters are
// passed on as a mutable object, and finalDeconvolution may overwrite psfSize and windowGrid in
// them.
template <typename T, typename P>
Status CPUCalculationWorkflow<T, P>::deblur(const IntImage<P>& input, CalculationParameters<T>& parameters,
                                            IntImage<P>& output)
{
    // Every step of the operation, on this thread and on the tile workers,
    // runs on this workflow's own engine set, whatever other devices do.
    const EngineSetBinding<T> bound(engineSet);
    return runGuarded(
        "Unknown error occurred",
        [&] {
            checkInput(input, parameters, WorkflowOperation::Deblur);
            // On a small photograph the estimation and the final deconvolution
            // make and drop images of a few sizes, many the same, and clearing
            // fresh pages costs them more than the work in them: blocks that
            // one drops serve the other. A large one would only keep blocks
            // of its own sizes that the final deconvolution cannot use.
            std::optional<HugePageReuse> reuse;
            // The product is formed in 64 bits. For example, 800 x 600 = 480000 pixels stays
            // within the limit of 524288 and turns reuse on, while 1024 x 768 = 786432 does not.
            // The scope lasts until the body ends, so it spans both steps.
            if (std::uint64_t{input.width} * input.height <= keptBetweenStepsMaximumPixels) reuse.emplace();
            MotionEstimate<T> estimate = estimateMotion(input, parameters);
            // The deconvolution needs only the kernels, so the latent image is dropped before that
            // step makes its own large images.
            estimate.latent.clear();
            // A list with a single grid makes finalDeconvolution use that grid for all three
            // channels. It has to be built before the estimate's own grid is cleared.
            const Kernels list{estimate.kernels};
            estimate.kernels.clear();
            IntImage<P> result = finalDeconvolution(input, list, &parameters);
            if (parameters.logEnabled) MessageLog() << "Done";
            // Assigned as the last step, so the output is either a complete result or, after an
            // exception, the placeholder.
            output = result;
        },
        [&] { output = placeholderImage<P>(); });
}

template <typename T, typename P>
Status CPUCalculationWorkflow<T, P>::estimateMotionPsf(const IntImage<P>& input, CalculationParameters<T>& parameters,
                                                       ImageGrid<T>& kernels)
{
    const EngineSetBinding<T> bound(engineSet);
    Status result = runGuarded(
        "Error in Motion Estimation",
        [&] {
            checkInput(input, parameters, WorkflowOperation::MotionEstimation);
            MotionEstimate<T> estimate = estimateMotion(input, parameters);
            kernels = estimate.kernels;
            if (parameters.logEnabled) MessageLog() << "Performed Motion Estimation";
        },
        [&] {
            try {
                // The placeholder is a 1 x 1 starting kernel from the estimation. That call can
                // fail too, for instance on the parameters that caused the first failure, so a
                // hand-made grid backs it up.
                kernels = estimation.initialKernel(Size{1, 1}, parameters);
            } catch (...) {
                // A single sample of weight 1 is the identity kernel: convolving with it leaves an
                // image unchanged.
                kernels = ImageGrid<T>(RawImage<T>(Size{1, 1}, T(1)), Size{1, 1});
            }
        });
    // Reached after success and after failure alike. The body's estimate has been destroyed by
    // now, so its blocks can be purged as well.
    purgePools<T>();
    return result;
}

// Delivers three kernel grids, one per colour channel, in the order in which finalDeconvolution
// indexes them. windowGrid is expected as for a landscape image: with a portrait one, 6 x 4
// windows become 4 x 6 in the caller's parameters.
template <typename T, typename P>
Status CPUCalculationWorkflow<T, P>::estimateLensPsfs(const IntImage<P>& input, CalculationParameters<T>& parameters,
                                                      Kernels& kernels)
{
    const EngineSetBinding<T> bound(engineSet);
    // The grid follows the image's orientation, and the caller keeps the
    // exchanged grid for the deconvolution, also after a failure.
    if (input.height > input.width) std::swap(parameters.windowGrid.width, parameters.windowGrid.height);
    Status result = runGuarded(
        "Error in Lens Estimation",
        [&] {
            checkInput(input, parameters, WorkflowOperation::LensEstimation);
            kernels = estimateLens(input, parameters);
            if (parameters.logEnabled) MessageLog() << "Performed Lens Estimation";
        },
        [&] {
            try {
                kernels = estimation.initialKernelArray(Size{1, 1}, parameters, 3);
            } catch (...) {
                // Three grids here too, so that the list keeps one entry per channel even after a
                // failure.
                kernels = Kernels(3, ImageGrid<T>(RawImage<T>(Size{1, 1}, T(1)), Size{1, 1}));
            }
        });
    purgePools<T>();
    return result;
}

// With a correction region only the block around it is deconvolved, yet the output has the full
// size of the input. Without one the whole image is processed.
template <typename T, typename P>
Status CPUCalculationWorkflow<T, P>::deconvolveWithPsfs(const IntImage<P>& input, const Kernels& kernels,
                                                        CalculationParameters<T>& parameters, IntImage<P>& output)
{
    const EngineSetBinding<T> bound(engineSet);
    engineSet->setGpuAllowed(parameters.gpuAllowed);
    const Status result = runGuarded(
        "Unknown error occurred",
        [&] {
            checkInput(input, parameters, WorkflowOperation::Deconvolution);
            // Has to come before the region branch, which reads the first grid of the list to
            // learn the number of windows.
            checkKernelList(kernels);
            const Size imageSize{input.width, input.height};
            IntImage<P> result;
            if (hasDeconvolutionRegion(parameters, imageSize)) {
                PreparedRegion region = prepareDeconvolutionRegion(input, kernels, parameters);
                // The block is treated as a complete image: finalDeconvolution pads it and tapers
                // its edges. The cut kernel grids match the block's windows, not those of the full
                // image.
                IntImage<P> deconvolved = finalDeconvolution(region.block, region.kernels, &parameters);
                result = pasteDeconvolvedRegion(input, deconvolved, region.blockOffset);
            } else {
                result = finalDeconvolution(input, kernels, &parameters);
            }
            if (parameters.logEnabled) MessageLog() << "Done";
            output = result;
        },
        [&] {
            output = placeholderImage<P>();
            // finalDeconvolution purges the pools at its normal end only; an exception skips that,
            // so the failure path does it here.
            purgePools<T>();
        });
    // The body's working images are gone only now.
    releaseFreedMemory();
    return result;
}

// A size of zero in either direction means no region, while an offset of zero is valid. Offset
// plus size may still reach past the image; deconvolutionRegionGeometry trims the block to the
// room that is left.
template <typename T, typename P>
bool CPUCalculationWorkflow<T, P>::hasDeconvolutionRegion(const CalculationParameters<T>& parameters,
                                                          const Size& imageSize) const
{
    // Signed fields: a negative component is no region, never a huge size.
    const GeneralSize<std::int64_t>& o = parameters.correctionPosition;
    const GeneralSize<std::int64_t>& r = parameters.correctionSize;
    if (o.width < 0 || o.height < 0 || r.width <= 0 || r.height <= 0) return false;
    const Size offset{static_cast<std::size_t>(o.width), static_cast<std::size_t>(o.height)};
    const Size size{static_cast<std::size_t>(r.width), static_cast<std::size_t>(r.height)};
    // An offset on the far edge would start the block past the image.
    return size <= imageSize && offset.width < imageSize.width && offset.height < imageSize.height;
}

// Turns the correction region into window indices and a pixel block. Example for one direction:
// window 200 and overlap 0.5 give a step of 100; with 6 windows, an offset of 250 and a size of
// 120, first = floor(2.5) = 2 and end = ceil(3.7) = 4. The block then starts at (2 - 1) * 100 =
// 100 and ends at 400, a size of 300.
template <typename T, typename P>
typename CPUCalculationWorkflow<T, P>::RegionGeometry CPUCalculationWorkflow<T, P>::deconvolutionRegionGeometry(
    const CalculationParameters<T>& parameters, const Size& n, const Size& imageSize) const
{
    const double a = parameters.windowOverlap;
    const Size window = windowSizeFor(imageSize, n, a);
    const Size overlap = (window * a).floorToSize();
    const Size step = window - overlap;
    // Guards the divisions by step below; an overlap as large as the window would leave no step.
    if (step.isEmpty()) throw Status("Incorrect parameters", "deconvolveWithPsfs: window step cannot be 0", 0);
    const Size offset{static_cast<std::size_t>(parameters.correctionPosition.width),
                      static_cast<std::size_t>(parameters.correctionPosition.height)};
    const Size size{static_cast<std::size_t>(parameters.correctionSize.width),
                    static_cast<std::size_t>(parameters.correctionSize.height)};

    RegionGeometry g;
    g.first = offset.toDouble().elementwiseQuotient(step.toDouble()).floorToSize();
    // Indices count from 1, so an offset within the first step, which gives 0, is raised to 1.
    // Otherwise the unsigned subtraction for blockOffset would wrap around.
    g.first = {std::max<std::size_t>(g.first.width, 1), std::max<std::size_t>(g.first.height, 1)};
    g.end = offset.elementwiseSum(size).toDouble().elementwiseQuotient(step.toDouble()).ceilToSize();
    g.end = {std::min(g.end.width, n.width), std::min(g.end.height, n.height)};
    g.blockOffset = g.first.shrunkBy(1).elementwiseProduct(step);
    Size blockEnd = g.end.elementwiseProduct(step);
    // The last window has no successor, so its block has to run on to the image edge. Adding a
    // whole window overshoots, and the trim below corrects it: with 4 windows of 200, step 100,
    // image width 500 and first = 2, the end becomes 600, the size 500, and the room of 400
    // decides.
    if (g.end.width == n.width) blockEnd.width += window.width;
    if (g.end.height == n.height) blockEnd.height += window.height;
    g.blockSize = blockEnd - g.blockOffset;
    const Size room = imageSize - g.blockOffset;
    g.blockSize = {std::min(g.blockSize.width, room.width), std::min(g.blockSize.height, room.height)};
    return g;
}

// Copies the cells first to end, both included, out of every grid in the list.
template <typename T, typename P>
typename CPUCalculationWorkflow<T, P>::Kernels CPUCalculationWorkflow<T, P>::cutKernelGrids(const Kernels& kernels,
                                                                                            const Size& first,
                                                                                            const Size& end) const
{
    // An offset in the overlap of the last window can put first past end.
    if (first.width < 1 || first.height < 1 || end.width < first.width || end.height < first.height)
        throw Status("Incorrect parameters", "deconvolveWithPsfs: correction region covers no kernel window", 0);
    // Both ends count: first 2 and end 4 give 3 cells, which are the columns 1 to 3 counted from
    // 0.
    const Size cells{end.width - first.width + 1, end.height - first.height + 1};
    Kernels result;
    // A one-grid list serves every channel, so it stays one grid.
    for (const ImageGrid<T>& grid : kernels) {
        // Tested for each grid, because the geometry was derived from the first grid's size alone.
        if (end.width > grid.gridSize.width || end.height > grid.gridSize.height)
            throw Status("Incorrect parameters", "deconvolveWithPsfs: correction region lies outside the kernel grid",
                         0);
        // Filled row by row with the column running fastest; first counts from 1 and kernelAt from
        // 0, hence the subtraction.
        std::vector<RawImage<T>> cut;
        cut.reserve(cells.area());
        for (std::size_t j = 0; j < cells.height; ++j)
            for (std::size_t k = 0; k < cells.width; ++k)
                cut.push_back(grid.kernelAt(first.width - 1 + k, first.height - 1 + j));
        result.emplace_back(cut, cells);
    }
    return result;
}

template <typename T, typename P>
typename CPUCalculationWorkflow<T, P>::PreparedRegion CPUCalculationWorkflow<T, P>::prepareDeconvolutionRegion(
    const IntImage<P>& input, const Kernels& kernels, const CalculationParameters<T>& parameters) const
{
    const Size n = kernels.front().size();
    const RegionGeometry g = deconvolutionRegionGeometry(parameters, n, Size{input.width, input.height});
    PreparedRegion region;
    // The kernels are cut before the pixels, so a region that covers no window is refused before
    // an image block is made.
    region.kernels = cutKernelGrids(kernels, g.first, g.end);
    region.block = intImageTools_.cutImage(input, g.blockSize, g.blockOffset);
    region.blockOffset = g.blockOffset;
    return region;
}

// The entire block is written back, so pixels around the requested rectangle change as well, out
// to the borders of the block.
template <typename T, typename P>
IntImage<P> CPUCalculationWorkflow<T, P>::pasteDeconvolvedRegion(const IntImage<P>& input, const IntImage<P>& block,
                                                                 const Size& offset) const
{
    IntImage<P> output(input.data(), Size{input.width, input.height}, input.channels, IntImageTools<T, P>::bits);
    intImageTools_.copyRegion(output, offset, block, Size{0, 0}, Size{block.width, block.height});
    return output;
}

template <typename T, typename P>
void CPUCalculationWorkflow<T, P>::denoisingSettings(std::uint64_t pixelCount, float intensity, int& radius,
                                                     float& mappedIntensity)
{
    // Both limits themselves belong to radius 2. For example, 4000 x 3000 pixels give 1, 6000 x
    // 4000 give 2 and 8000 x 6000 give 3.
    radius = pixelCount < 12582912u ? 1 : (pixelCount > 25165824u ? 3 : 2);
    // The two branches meet at 20, where the exponent is 1. Above that the strength grows steeply:
    // 25 gives 20^1.5, about 89.4, and 30 gives 20^2 = 400.
    mappedIntensity =
        intensity <= 20 ? intensity : std::pow(20.0f, static_cast<float>((intensity - 20.0) / 10.0 + 1.0));
}

// Instantiates the members defined in this file. estimateMotion, estimateLens and
// finalDeconvolution are instantiated next to their own definitions, so a new pair of T and P has
// to be added there too.
template class CPUCalculationWorkflow<float, unsigned char>;
template class CPUCalculationWorkflow<float, unsigned short>;
template class CPUCalculationWorkflow<float, unsigned int>;
template class CPUCalculationWorkflow<double, unsigned char>;
template class CPUCalculationWorkflow<double, unsigned short>;
template class CPUCalculationWorkflow<double, unsigned int>;
