// The lens path of the blind estimation: a grid of kernels per colour channel,
// one per overlap-add window, estimated coarse to fine. Each iteration
// predicts a channel's sharp gradients, solves every window's kernel, makes
// the grid consistent by regression and re-estimates the latent image.

#include <cmath>
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "calculation/engines/ICalculationStepsDelegate.h"
#include "calculation/engines/IFilterEngine.h"
#include "calculation/engines/IFourierEngine.h"
#include "calculation/engines/IImageEngine.h"
#include "calculation/engines/IMaskEngine.h"
#include "calculation/engines/IMathEngine.h"
#include "calculation/engines/IMiscEngine.h"
#include "calculation/engines/IParallelEngine.h"
#include "calculation/engines/IResizeEngine.h"
#include "calculation/engines/ISortEngine.h"
#include "calculation/engines/IWindowsEngine.h"
#include "calculation/estimation/CPUEstimationWorkflow.h"
#include "calculation/estimation/EstimationDenoise.h"
#include "calculation/estimation/KernelNormalization.h"
#include "calculation/olamat/EdgeTaper.h"
#include "calculation/olamat/GradientFilters.h"
#include "calculation/olamat/OverlapAddMatrix.h"
#include "calculation/olamat/Windows.h"
#include "interface/Log.h"
#include "interface/Status.h"
#include "platform/HugePages.h"

namespace {

using Size = GeneralSize<std::size_t>;

const char* const kLensError = "Error in Lens Estimation";

// Guards the later uses of kernels.front() and of row-major indexing: the grid must hold exactly
// width * height kernels. Just the first kernel is tested for being empty, as it supplies the
// kernel size for the whole grid.
template <typename T>
void checkLensGrid(const ImageGrid<T>& kernels, const char* operation)
{
    if (kernels.kernels.empty() || kernels.size().area() == 0 || kernels.kernels.size() != kernels.size().area() ||
        kernels.kernels.front().isEmpty())
        throw Status("Incorrect configuration parameters", std::string(operation) + ": empty kernel grid", 0);
}

// One usable window is enough, since windows that were left out or held no texture legitimately
// carry zero kernels in a lens grid.
template <typename T>
bool anyUsableKernel(const ImageGrid<T>& grid)
{
    for (const RawImage<T>& kernel : grid.kernels)
        if (isUsableKernel(kernel)) return true;
    return false;
}

// Measures the spread between the smallest and largest value, so a constant image fails whatever
// its brightness: values from 0.5 to 0.5000005 count as flat, 0.5 to 0.51 do not. A NaN in the
// first element also gives false, because comparisons with it never replace it.
template <typename T>
bool hasStructure(const RawImage<T>& image)
{
    if (image.isEmpty()) return false;
    const T* p = image.data();
    T low = p[0], high = p[0];
    for (std::size_t i = 1; i < image.elementCount(); ++i) {
        if (p[i] < low) low = p[i];
        if (p[i] > high) high = p[i];
    }
    return high - low > T(1e-6);
}

template <typename T>
void scaleValues(std::vector<T>& values, T factor)
{
    for (T& v : values) v *= factor;
}

}  // namespace

// Solves one window, or fills in zeros where the edge selection rules it out, then removes weak
// values. It runs on worker threads, so it may only read the shared inputs and must return its
// result instead of storing it.
template <typename T>
RawImage<T> CPUEstimationWorkflow<T>::estimateLensKernelTile(
    const GradientPrediction<T>& prediction, const RawImage<Complex<T>>& prior,
    const CalculationParameters<T>& parameters, const GeneralSize<std::size_t>& kernelSize,
    const GeneralSize<std::size_t>& fftSize, const GeneralSize<std::size_t>& gridSize,
    const GeneralSize<std::size_t>& position, const std::function<RawImage<T>(const RawImage<T>&)>& cut) const
{
    bool gated = false;
    if (parameters.useEdgeSelection && !parameters.windowSelection.isEmpty()) {
        // Windows are numbered row by row: in a grid 4 wide, column 2 of row 1 has index 1 * 4 + 2
        // = 6. The bounds test below keeps a selection smaller than the grid from being read past
        // its end; such windows are solved as usual.
        const std::size_t index = position.height * gridSize.width + position.width;
        gated = index < parameters.windowSelection.elementCount() && parameters.windowSelection.data()[index] == T(0);
    }
    RawImage<T> kernel;
    if (gated) {
        // The zero kernel still passes through the cleaning below. Its peak is 0, so the cutoff is
        // 0 as well and it stays all zero.
        kernel = engineSet->miscEngine()->createFilled(kernelSize, T(0));
    } else {
        // The windows solve at once, one per worker: the solve reads shared
        // inputs only and each window writes its own kernel.
        kernel = estimateKernelTile(prediction, prior, parameters, kernelSize, fftSize, gridSize, position, cut);
    }
    // Each window is cleaned against its own peak.
    const T m = engineSet->sortEngine()->max(kernel);
    RawImage<T> result(kernel.size());
    // Values under a twentieth of the peak are treated as noise and become 0: with a peak of 0.4
    // the cutoff is 0.02, so 0.015 is dropped and 0.03 kept. Using each window's own peak keeps a
    // faint window from being wiped out by a strong one.
    engineSet->maskEngine()->thresholdToValue(kernel, result, static_cast<T>(static_cast<double>(m) / 20.0),
                                              IMaskEngine<T>::belowSide, T(0));
    return result;
}

// The incoming kernels supply just the kernel size and the grid shape; their values do not enter
// the solve. The new grid is computed from the predicted gradients alone and then finished in the
// same way as in the motion path.
template <typename T>
ImageGrid<T> CPUEstimationWorkflow<T>::estimateLensKernels(const ImageGrid<T>& kernels,
                                                           const GradientPrediction<T>& prediction,
                                                           const Windows<T>& windows,
                                                           const CalculationParameters<T>& parameters) const
{
    checkLensGrid(kernels, "estimateLensKernels");
    MessageLog(0) << "Performing motion blur estimation step";
    const KernelSolveFrame frame = kernelSolveFrame(kernels, prediction, windows, parameters);
    const Size& kernelSize = frame.kernelSize;
    const Size& gridSize = frame.gridSize;
    const Size& fftSize = frame.fftSize;
    const RawImage<Complex<T>>& prior = frame.prior;

    // Sized up front so that each kernel can be stored by its window index, whatever order the
    // workers finish in.
    std::vector<RawImage<T>> results(gridSize.area());
    // The first callback solves a window on a worker, cutting its piece from the shared gradients
    // with the given cutter; the second stores the result. Both capture locals by reference, so
    // this call has to be complete before the function goes on.
    engineSet->parallelEngine()->runTilesParallel(
        [&](const Size& index, typename IParallelEngine<T>::TileCutter cutter) {
            return estimateLensKernelTile(prediction, prior, parameters, kernelSize, fftSize, gridSize, index, cutter);
        },
        [&](const RawImage<T>& kernel, const Size& index) {
            results[index.height * gridSize.width + index.width] = kernel;
        },
        gridSize, frame.windowSize, frame.step);

    return finishKernelGrid(ImageGrid<T>(results, gridSize), parameters);
}

// Deconvolves the blurred channel with the whole kernel grid, using the predicted gradients as the
// regularising target. The windows must be the ones the kernels were estimated on, or kernels and
// image regions would no longer match.
template <typename T>
RawImage<T> CPUEstimationWorkflow<T>::estimateLensLatentImage(const ImageGrid<T>& kernels, const RawImage<T>& blurred,
                                                              const GradientPrediction<T>& prediction,
                                                              const Windows<T>& windows,
                                                              const CalculationParameters<T>& parameters,
                                                              const SmartImage<T>& mask) const
{
    checkLensGrid(kernels, "estimateLensLatentImage");
    if (parameters.logEnabled) MessageLog(0) << "Performing latent image estimation step";
    const RawImage<T> weights = parameters.windowSelection;
    OverlapAddMatrix<T> op(engineSet, kernels, parameters.convolutionShape, parameters.windowFunction, windows,
                           transmitter, weights, parameters.useEdgeSelection);
    RawImage<T> source = blurred;
    if (mask.flag && !mask.image().isEmpty()) {
        // Marks the mask pixels that equal 0 and counts them by summing. With none of them there
        // is nothing to blend, and the blurred channel is used as it is.
        RawImage<T> clipped = engineSet->maskEngine()->compare(mask.image(), T(0), IMaskEngine<T>::equal);
        const T count = engineSet->mathEngine()->sum(clipped);
        // The marker image is as large as the channel and no longer needed once counted, so it is
        // released before the heavier work.
        clipped.clear();
        if (count > T(0)) source = op.blendSaturatedRegions(blurred);
    }
    return op.regularizedDeconvolution(source, prediction.latentGradientX, prediction.latentGradientY,
                                       parameters.reportProgress, parameters.latentWeight1, parameters.latentWeight2,
                                       parameters.latentFlag);
}

// Prepares the latent images for gradient prediction: smoothing first to take out noise, then the
// shock filter to steepen the edges that are left. In the other order the noise would be sharpened
// too.
template <typename T>
std::deque<RawImage<T>> CPUEstimationWorkflow<T>::denoiseChannels(const std::deque<RawImage<T>>& images,
                                                                  const PredictionSettings<T>& settings) const
{
    // The guarded smoothing: an all-zero latent image cannot turn into NaN.
    std::deque<RawImage<T>> smoothed;
    for (const RawImage<T>& image : images) smoothed.push_back(smoothForEstimation(engineSet, image, settings));
    IFilterEngine<T>* filter = engineSet->filterEngine();
    const double step = static_cast<double>(settings.shockStep);
    // Several channels go through the shock filter in one call and a single one through the plain
    // version; an empty list skips both and comes back empty.
    if (smoothed.size() == 1)
        smoothed.front() = filter->shock(smoothed.front(), settings.shockIterations, step, 1, 0, settings.shockTile);
    else if (!smoothed.empty())
        smoothed = filter->shockImages(smoothed, settings.shockIterations, step, 1, 0, settings.shockTile);
    // Runs after the shock step, in place on each channel, so negative values produced by the
    // filtering do not reach the prediction.
    for (RawImage<T>& image : smoothed)
        engineSet->maskEngine()->threshold(image, image, T(0), IMaskEngine<T>::belowSide);
    return smoothed;
}

// Works on a copy, so the caller's full-size masks stay intact and each scale is resampled from
// them instead of from the previous scale. Without masks the copy is returned unscaled.
template <typename T>
ChannelMasks<T> CPUEstimationWorkflow<T>::scaleMasks(const ChannelMasks<T>& masks,
                                                     const GeneralSize<std::size_t>& size) const
{
    ChannelMasks<T> result = masks;
    if (!result.present) return result;
    for (RawImage<T>& mask : result.masks) {
        mask = engineSet->resizeEngine()->resize(mask, size, 1);
        // Resampling blends neighbouring pixels, so a two-valued mask comes back with values in
        // between. The comparison makes it two-valued again: 0.3 passes, 0.0005 does not, so even
        // a small share of a set pixel counts.
        engineSet->maskEngine()->compareInplace(mask, T(0.001), IMaskEngine<T>::greater);
    }
    return result;
}

// Runs all iterations of one scale for all channels. The lists run in parallel, entry c of each
// belonging to channel c. With zero iterations the incoming kernels and latent images are returned
// unchanged. It writes to two of its arguments: the blurred images may be tapered and
// parameters.windowSelection may be replaced.
template <typename T>
std::deque<LensChannelEstimate<T>> CPUEstimationWorkflow<T>::estimateLensKernelsAtScale(
    std::deque<RawImage<T>>& blurred, const std::deque<ImageGrid<T>>& kernels, std::deque<RawImage<T>> latents,
    int scaleIndex, int scaleCount, CalculationParameters<T>& parameters, const ChannelMasks<T>& masks) const
{
    const std::size_t count = blurred.size();
    if (count == 0 || kernels.size() != count || latents.size() != count)
        throw Status("Incorrect configuration parameters", "estimateLensKernelsAtScale: one entry per channel needed",
                     0);
    if (masks.present && masks.masks.size() != count)
        throw Status("Incorrect configuration parameters", "estimateLensKernelsAtScale: one mask per channel needed",
                     0);
    checkLensGrid(kernels.front(), "estimateLensKernelsAtScale");
    // The first channel's sizes stand for the others: windows, sample grids and predictions below
    // are shared, so the channels must agree in image, kernel and grid size.
    const Size kernelSize = kernels.front().kernels.front().size();
    const Size latentSize = latents.front().size();
    const Size gridSize = kernels.front().size();

    // The taper overwrites the caller's images on purpose: kernel solve, edge selection and
    // deconvolution then see the same borders. It must happen once per scale, before the loop, or
    // the borders would be tapered again on each iteration.
    if (parameters.taperEdges)
        for (RawImage<T>& image : blurred) image = taperImageEdges(engineSet, image, kernelSize, 1);

    std::deque<ImageGrid<T>> grids = kernels;
    std::deque<RawImage<T>> current = std::move(latents);
    // Local copies, because both are decayed below. Each scale thus starts again from the
    // configured strengths instead of from what the previous scale ended with.
    PredictionSettings<T> denoiseSettings = parameters.prediction;
    TileThresholds<T> thresholds = parameters.weightSchedule;
    const int iterations = parameters.estimation.iterationsPerScale;
    const T decay = parameters.estimation.weightDecay;
    const bool progress = parameters.reportProgress;
    // Sends a report with iteration 0 between the long steps. The real count is reported once, at
    // the end of each iteration.
    auto poll = [&] {
        if (progress) reportIterationProgress(0, 0, 0, parameters);
    };

    // The scale's windows and sample grids serve all its iterations.
    const Windows<T> windows(engineSet, latentSize, gridSize, parameters.windowFunction, parameters.windowOverlap);
    // The coordinates depend on the kernel size and the windows, both fixed within a scale, so
    // they are made once and must be rebuilt if either changes.
    const KernelSampleGrids<T> coordinates = kernelSampleCoordinates(kernelSize, windows);
    for (int t = 1; t <= iterations; ++t) {
        if (parameters.logEnabled) MessageLog(0) << "Iteration" << t << "/" << iterations;
        poll();
        // A selection made for another grid (a record reused for an image of
        // the other orientation) would be read out of bounds: made afresh.
        if (parameters.windowSelection.size() != gridSize) {
            // The selection holds one value per window and 0 leaves a window out. It is stored in
            // the parameters, so later iterations reuse it, and so do later scales as long as the
            // grid keeps its size. Without edge selection it is filled with ones, which keeps
            // every window in.
            if (parameters.useEdgeSelection)
                parameters.windowSelection = computeEdgeSelection(blurred, kernelSize, windows, masks);
            else
                parameters.windowSelection = RawImage<T>(gridSize, T(1));
        }
        std::deque<RawImage<T>> denoised = denoiseChannels(current, denoiseSettings);
        // Empties the old latent images now that smoothed copies exist, so both sets are not held
        // through the channel loop, while keeping count slots for the results.
        current.assign(count, RawImage<T>());
        poll();

        for (std::size_t c = 0; c < count; ++c) {
            if (parameters.logEnabled) MessageLog(0) << "channel" << c + 1 << "/" << count;
            SmartImage<T> mask;
            if (masks.present) mask = SmartImage<T>(masks.masks[c]);
            // Set for both cases, so that the later steps can tell a channel without a mask by the
            // flag.
            mask.flag = masks.present;
            // Reads the smoothed image at the front of the queue, which belongs to channel c
            // because exactly one entry is removed per pass. Skipping a channel without removing
            // its entry would shift the images of all channels after it.
            GradientPrediction<T> predicted = prediction.predictChannel(denoised.front(), blurred[c], kernelSize,
                                                                        windows, thresholds, mask, parameters);
            denoised.pop_front();
            // The thresholds are handed from channel to channel: channel 1 starts with those that
            // channel 0 returned, and the last channel's go on to the next iteration. The channel
            // order therefore affects the result.
            thresholds.first = predicted.usefulnessThresholds;
            thresholds.second = predicted.gradientThresholds;
            poll();
            grids[c] = estimateLensKernels(grids[c], predicted, windows, parameters);
            poll();
            // The regression makes neighbouring kernels agree, and its result replaces the raw
            // grid. It has to come before the latent step, which would otherwise deconvolve with
            // the inconsistent kernels.
            grids[c] = projectKernels(grids[c], coordinates, parameters);
            // Every window clipped, flat or left out: nothing to deblur with.
            if (!anyUsableKernel(grids[c])) throw Status(kLensError, "no usable structure", 0);
            poll();
            // Uses the tapered blurred channel, not the previous latent image, so deconvolution
            // errors do not pile up from one iteration to the next.
            current[c] = estimateLensLatentImage(grids[c], blurred[c], predicted, windows, parameters, mask);
        }

        // Smoothing, shock strength and thresholds shrink together after each iteration, so weaker
        // edges are let in as the estimate improves. With a decay of 0.9 the fifth iteration works
        // with 0.9^4, about 0.656 of the starting strength.
        denoiseSettings.bilateralSigma2 *= decay;
        denoiseSettings.shockStep *= decay;
        scaleValues(thresholds.first, decay);
        scaleValues(thresholds.second, decay);
        if (progress) reportIterationProgress(t, scaleIndex, scaleCount, parameters);
    }

    std::deque<LensChannelEstimate<T>> estimates;
    for (std::size_t c = 0; c < count; ++c) estimates.push_back(LensChannelEstimate<T>{current[c], grids[c]});
    return estimates;
}

// Drives the whole lens path: check the input, split it into channels, then refine kernels and
// latent images from the coarsest scale to full size. The result has three grids, one per colour
// channel. The window grid stays the same on every scale; only image and kernel sizes grow.
template <typename T>
std::deque<ImageGrid<T>> CPUEstimationWorkflow<T>::estimateLensKernelsMultiscale(const RawImage<T>& image,
                                                                                 CalculationParameters<T>& parameters,
                                                                                 const ChannelMasks<T>& masks) const
{
    const std::size_t count = image.elementsPerPixel();
    // The per-channel result is indexed by colour channel downstream; fewer
    // channels would leave grids empty.
    if (parameters.estimationChannels == 3 && count != 3)
        throw Status("Incorrect configuration parameters",
                     "estimationChannels 3 needs a three-channel image, got " + std::to_string(count), 0);
    if (parameters.estimationChannels != 3 && count != 1)
        throw Status("Incorrect configuration parameters", "lens estimation needs a one-channel estimation image", 0);
    // An empty grid size means that no starting kernels were given. Otherwise the grid must match
    // now, since the kernel count per channel is fixed for all scales.
    const ImageGrid<T>& start = parameters.estimation.initialKernels;
    if (!start.gridSize.isEmpty() && start.gridSize != parameters.windowGrid)
        throw Status("Incorrect configuration parameters",
                     "estimation.initialKernels must have one kernel per window of windowGrid", 0);

    const Size inputSize = image.size();
    const Size fullLatent = sizeForShape(inputSize, parameters.psfSize, parameters);
    std::deque<RawImage<T>> channels;
    // One channel with structure is enough to go on. A flat one among them is left to the check
    // for usable kernels inside the scale loop.
    bool structure = false;
    for (std::size_t c = 0; c < count; ++c) {
        channels.push_back(engineSet->imageEngine()->getChannel(image, c));
        structure = structure || hasStructure(channels.back());
    }
    // A flat image holds no edge to measure a blur from; the edge taper
    // would invent some at the border.
    if (!structure) throw Status(kLensError, "no usable structure", 0);

    if (parameters.logEnabled) MessageLog(0) << "Building image pyramid";
    const int n = scaleCount(parameters.psfSize, parameters);
    if (parameters.logEnabled) MessageLog(0) << n << "scales";
    IResizeEngine<T>* resize = engineSet->resizeEngine();

    // Every iteration makes and drops images of its scale's few sizes: blocks
    // dropped are kept for the next ones, not faulted in and zeroed anew.
    const HugePageReuse reuse;
    std::deque<LensChannelEstimate<T>> estimates;
    for (int i = 1; i <= n; ++i) {
        std::deque<ImageGrid<T>> kernels;
        std::deque<RawImage<T>> latents;
        // Splits the previous scale's results into the two lists that the resampling needs. On the
        // first pass there are no results, and both lists stay empty until the initialisation
        // fills them.
        for (LensChannelEstimate<T>& e : estimates) {
            kernels.push_back(e.kernels);
            latents.push_back(e.latent);
        }
        estimates.clear();
        const ScaleGeometry g = scaleGeometry(inputSize, parameters.psfSize, n, i, parameters);
        if (parameters.logEnabled)
            MessageLog(0) << "Scale" << i << "with sf=" << static_cast<int>(g.sf.width) << "x"
                          << static_cast<int>(g.sf.height) << "csf=" << static_cast<int>(parameters.windowGrid.width)
                          << "x" << static_cast<int>(parameters.windowGrid.height)
                          << "and sy=" << static_cast<int>(g.sy.width) << "x" << static_cast<int>(g.sy.height);
        // Resampled from the full-size channels on each scale, so the blurred data never goes
        // through repeated interpolation. Only kernels and latent images are carried from scale to
        // scale.
        std::deque<RawImage<T>> blurred = resize->resizeImages(channels, g.sy, 1);
        const ChannelMasks<T> scaledMasks = scaleMasks(masks, g.sy);
        if (i == 1) {
            if (parameters.logEnabled) MessageLog(0) << "Initialization";
            // Makes one starting grid per channel at the coarsest kernel size. The grids are then
            // normalised so that the first step works with kernels of known sum.
            kernels = initialKernelArray(g.sf, parameters, static_cast<std::int32_t>(count));
            for (ImageGrid<T>& grid : kernels) grid = normalizedGrid(grid);
            // fullLatent is the size that a given start image has to have, while g.pad is the size
            // it is brought to for this scale.
            for (const RawImage<T>& channel : channels)
                latents.push_back(initializeCleanImage(channel, fullLatent, g.pad, parameters));
        } else {
            kernels = resize->resizePatchGrids(kernels, g.sf, 1);
            // Enlarging a kernel raises its sum: from 11 x 11 to 21 x 21 it grows by about
            // (21/11)^2, or 3.6 times. Without normalising, the deconvolution would darken the
            // image by that factor.
            for (ImageGrid<T>& grid : kernels) grid = normalizedGrid(grid);
            // Latent images take the padded size g.pad, blurred ones g.sy. The two must not be
            // mixed up, because the windows are laid out on the latent size.
            latents = resize->resizeImages(latents, g.pad, 1);
        }
        estimates = estimateLensKernelsAtScale(blurred, kernels, std::move(latents), i, n, parameters, scaledMasks);
    }

    // There are always three entries, so that callers can index by colour. With three estimation
    // channels each grid goes to its own colour; with one, the same grid is copied to all three.
    std::deque<ImageGrid<T>> result(3);
    if (parameters.estimationChannels == 3) {
        for (std::size_t c = 0; c < estimates.size() && c < 3; ++c) result[c] = estimates[c].kernels;
    } else {
        for (ImageGrid<T>& grid : result) grid = estimates.front().kernels;
    }
    return result;
}

#define VELK_INSTANTIATE(T)                                                                                           \
    template RawImage<T> CPUEstimationWorkflow<T>::estimateLensKernelTile(                                            \
        const GradientPrediction<T>&, const RawImage<Complex<T>>&, const CalculationParameters<T>&,                   \
        const GeneralSize<std::size_t>&, const GeneralSize<std::size_t>&, const GeneralSize<std::size_t>&,            \
        const GeneralSize<std::size_t>&, const std::function<RawImage<T>(const RawImage<T>&)>&) const;                \
    template ImageGrid<T> CPUEstimationWorkflow<T>::estimateLensKernels(                                              \
        const ImageGrid<T>&, const GradientPrediction<T>&, const Windows<T>&, const CalculationParameters<T>&) const; \
    template RawImage<T> CPUEstimationWorkflow<T>::estimateLensLatentImage(                                           \
        const ImageGrid<T>&, const RawImage<T>&, const GradientPrediction<T>&, const Windows<T>&,                     \
        const CalculationParameters<T>&, const SmartImage<T>&) const;                                                 \
    template std::deque<RawImage<T>> CPUEstimationWorkflow<T>::denoiseChannels(const std::deque<RawImage<T>>&,        \
                                                                               const PredictionSettings<T>&) const;   \
    template ChannelMasks<T> CPUEstimationWorkflow<T>::scaleMasks(const ChannelMasks<T>&,                             \
                                                                  const GeneralSize<std::size_t>&) const;             \
    template std::deque<LensChannelEstimate<T>> CPUEstimationWorkflow<T>::estimateLensKernelsAtScale(                 \
        std::deque<RawImage<T>>&, const std::deque<ImageGrid<T>>&, std::deque<RawImage<T>>, int, int,                 \
        CalculationParameters<T>&, const ChannelMasks<T>&) const;                                                     \
    template std::deque<ImageGrid<T>> CPUEstimationWorkflow<T>::estimateLensKernelsMultiscale(                        \
        const RawImage<T>&, CalculationParameters<T>&, const ChannelMasks<T>&) const;
// Both element types are instantiated here because the method bodies are not in the header. A lens
// method called from another source needs its line in the macro above.
VELK_INSTANTIATE(float)
VELK_INSTANTIATE(double)
#undef VELK_INSTANTIATE
