// The motion path of the blind estimation: one kernel for the whole frame,
// estimated coarse to fine by alternating prediction, kernel and latent steps.

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "calculation/engines/EngineSetBinding.h"
#include "calculation/engines/ICalculationStepsDelegate.h"
#include "calculation/engines/IFourierEngine.h"
#include "calculation/engines/IMaskEngine.h"
#include "calculation/engines/IMiscEngine.h"
#include "calculation/engines/IPPFourierEngine.h"
#include "calculation/engines/IPPParallelEngine.h"
#include "calculation/engines/IParallelEngine.h"
#include "calculation/engines/IResizeEngine.h"
#include "calculation/engines/ISortEngine.h"
#include "calculation/engines/IWindowsEngine.h"
#include "calculation/estimation/CPUEstimationWorkflow.h"
#include "calculation/estimation/KernelNormalization.h"
#include "calculation/olamat/EdgeTaper.h"
#include "calculation/olamat/GradientFilters.h"
#include "calculation/olamat/OverlapAddMatrix.h"
#include "calculation/olamat/TileGeometry.h"
#include "calculation/olamat/Windows.h"
#include "interface/Log.h"
#include "interface/Status.h"
#include "platform/Forking.h"
#include "platform/HugePages.h"

namespace {

using Size = GeneralSize<std::size_t>;

const char* const kIncorrectConfiguration = "Incorrect configuration parameters";

// Makes sure that kernels.front() exists and that row-major indexing fits: a 3 x 2 grid must hold
// exactly 6 kernels. Only the first kernel is tested for being empty.
template <typename T>
void checkKernelGrid(const ImageGrid<T>& kernels, const char* operation)
{
    if (kernels.kernels.empty() || kernels.size().area() == 0 || kernels.kernels.size() != kernels.size().area() ||
        kernels.kernels.front().isEmpty())
        throw Status(kIncorrectConfiguration, std::string(operation) + ": empty kernel grid", 0);
}

// True when the values spread over more than 1e-6. An empty image has none, and neither does one
// whose first element is NaN, since the comparisons leave it in place and the final test fails.
template <typename T>
bool hasStructure(const RawImage<T>& image)
{
    if (image.isEmpty()) return false;
    const T* p = image.data();
    T low = p[0], high = p[0];
    for (std::size_t i = 1; i < image.elementCount(); ++i) {
        low = std::min(low, p[i]);
        high = std::max(high, p[i]);
    }
    return high - low > T(1e-6);
}

template <typename T>
void scaleValues(std::vector<T>& values, T factor)
{
    for (T& v : values) v *= factor;
}

}  // namespace

// With shape 1 the latent image is as large as the blurred one, so the image itself can serve as
// the start. The other shapes end in an error, which means that they need a start image supplied
// in the parameters.
template <typename T>
RawImage<T> CPUEstimationWorkflow<T>::padForShape(const RawImage<T>& image, const GeneralSize<std::size_t>& size,
                                                  const CalculationParameters<T>& parameters) const
{
    if (parameters.convolutionShape == 1) return image;
    // The full shape's padding swaps the axes and never reaches the latent
    // size, so it is refused rather than failing later on a size check.
    if (parameters.convolutionShape == 0)
        throw Status(kIncorrectConfiguration, "Full convolution shape has no padded start image", 0);
    (void)size;
    throw Status(kIncorrectConfiguration, "Cannot calculate size - incorrect shape passed", 0);
}

// A supplied start image takes precedence and skips padForShape altogether. Both estimation paths
// call this for the coarsest scale only.
template <typename T>
RawImage<T> CPUEstimationWorkflow<T>::initializeCleanImage(const RawImage<T>& image,
                                                           const GeneralSize<std::size_t>& expected,
                                                           const GeneralSize<std::size_t>& scaleSize,
                                                           const CalculationParameters<T>& parameters) const
{
    const RawImage<T>& given = parameters.estimation.initialImage;
    RawImage<T> start = given.isEmpty() ? padForShape(image, expected, parameters) : given;
    // The size is checked before the resize, because the resize would stretch a wrong-sized image
    // to scaleSize and hide the mistake.
    if (start.size() != expected)
        throw Status(kIncorrectConfiguration, "Size mismatch when initializing clean image", 0);
    return engineSet->resizeEngine()->resize(start, scaleSize, 1);
}

// Tells how far the blurred gradients are moved inside the transform frame. For a kernel 21 wide
// the offsets are 20, 10 and 0 for shapes 0, 1 and 2; the halving rounds down, so a width of 4
// gives 2.
template <typename T>
GeneralSize<std::size_t> CPUEstimationWorkflow<T>::shape2paddingOffset(int shape,
                                                                       const GeneralSize<std::size_t>& kernelSize)
{
    switch (shape) {
    case 0: return Size{kernelSize.width - 1, kernelSize.height - 1};
    case 1: return Size{kernelSize.width / 2, kernelSize.height / 2};
    case 2: return Size{0, 0};
    default: throw Status("Incorrect parameters", "shape2paddingOffset: unknown shape", 0);
    }
}

// Solves one window's kernel as a regularised division of spectra: the kernel that best turns the
// latent gradients into the blurred ones, with both directions sharing one quotient. The lens path
// calls it too, so a change here affects both. It runs on worker threads and must not write to
// shared data.
template <typename T>
RawImage<T> CPUEstimationWorkflow<T>::estimateKernelTile(
    const GradientPrediction<T>& prediction, const RawImage<Complex<T>>& prior,
    const CalculationParameters<T>& parameters, const GeneralSize<std::size_t>& kernelSize,
    const GeneralSize<std::size_t>& fftSize, const GeneralSize<std::size_t>& gridSize,
    const GeneralSize<std::size_t>& position, const std::function<RawImage<T>(const RawImage<T>&)>& cut) const
{
    // A window deselected with a 0 gets a zero kernel without any transform. An index past the end
    // of the selection counts as selected.
    if (parameters.useEdgeSelection && !parameters.windowSelection.isEmpty()) {
        const std::size_t index = position.height * gridSize.width + position.width;
        if (index < parameters.windowSelection.elementCount() && parameters.windowSelection.data()[index] == T(0))
            return RawImage<T>(kernelSize, T(0));
    }
    IFourierEngine<T>* fourier = engineSet->fourierEngine();
    IResizeEngine<T>* resize = engineSet->resizeEngine();
    // The blurred gradients are shifted by this offset to where they would lie in the full
    // convolution of latent window and kernel. That makes the solved kernel start at the frame's
    // origin, where it is cut out below.
    const Size offset = shape2paddingOffset(parameters.convolutionShape, kernelSize);

    // The four cuts are independent: a frame too small to share a copy well
    // has them made at once, one thread each; their transforms then share
    // the team together.
    RawImage<T> latentX, latentY, blurredX, blurredY;
    // Each lambda writes its own image and reads shared ones, so the order of running does not
    // matter. All four are complete before the transforms start.
    runTogetherBound(
        worthRunningTogether(fftSize.area()),
        {[&] { latentX = cut(prediction.latentGradientX); }, [&] { latentY = cut(prediction.latentGradientY); },
         [&] { blurredX = resize->padImage(cut(prediction.blurredGradientX), fftSize, offset); },
         [&] { blurredY = resize->padImage(cut(prediction.blurredGradientY), fftSize, offset); }});
    // The order of this list gives the spectra their meaning: latent x, latent y, blurred x,
    // blurred y. The references below rely on it.
    std::vector<RawImage<Complex<T>>> spectra =
        forwardFFTs(fourier, {&latentX, &latentY, &blurredX, &blurredY}, fftSize);
    const RawImage<Complex<T>>& lx = spectra[0];
    const RawImage<Complex<T>>& ly = spectra[1];
    const RawImage<Complex<T>>& bx = spectra[2];
    const RawImage<Complex<T>>& by = spectra[3];

    const bool usePrior = static_cast<double>(parameters.kernelRegularization) > 0 && !prior.isEmpty();
    // Without the prior, a frequency where both latent gradients vanish would give 0 / 0 when
    // kernelDamping is 0. The added epsilon keeps the denominator above zero there.
    const T damping = parameters.kernelDamping + (usePrior ? T(0) : std::numeric_limits<T>::epsilon());
    RawImage<Complex<T>> quotient(lx.size());
    const Complex<T>* pLx = lx.data();
    const Complex<T>* pLy = ly.data();
    const Complex<T>* pBx = bx.data();
    const Complex<T>* pBy = by.data();
    const Complex<T>* pR = usePrior ? prior.data() : nullptr;
    Complex<T>* q = quotient.data();
    // On the team of the calling tile worker: its share of the workers. Two
    // divisions a value make it worth the team from a transform's size on.
    const auto count = static_cast<std::ptrdiff_t>(lx.elementCount());
    // Threads are only used when the spectrum is large enough and this worker has some to spare;
    // otherwise the loop runs on the calling thread. The result is the same, since each index
    // writes only its own element.
    const bool fork = lx.elementCount() >= sharedTransformMinimumArea && freeThreadsHere() > 1;
    forIndices(count, fork, [&](std::ptrdiff_t i) {
        const Complex<T> ax = pLx[i], ay = pLy[i], gx = pBx[i], gy = pBy[i];
        // B * conj(A) summed over both directions, over |A|^2 + damping (+ prior).
        const T nRe = gx.re * ax.re + gx.im * ax.im + gy.re * ay.re + gy.im * ay.im;
        const T nIm = gx.im * ax.re - gx.re * ax.im + gy.im * ay.re - gy.re * ay.im;
        // The damping limits how far weak frequencies are amplified. With real values ax = 2, gx =
        // 1 and the y direction 0, the quotient is 2 / 4 = 0.5; a damping of 1 turns it into 2 / 5
        // = 0.4.
        T dRe = ax.re * ax.re + ax.im * ax.im + ay.re * ay.re + ay.im * ay.im + damping;
        T dIm = 0;
        if (pR) {
            dRe += pR[i].re;
            dIm += pR[i].im;
        }
        // A complex division multiplies by the conjugate of the denominator and divides by its
        // squared magnitude. The general form is needed because the prior can add an imaginary
        // part.
        const T norm = dRe * dRe + dIm * dIm;
        q[i].re = (nRe * dRe + nIm * dIm) / norm;
        q[i].im = (nIm * dRe - nRe * dIm) / norm;
    });
    const RawImage<T> full = fourier->backwardFFT(quotient, fftSize);
    // The kernel fills only the top left corner of the transform frame; whatever the solve left
    // outside the kernel size is discarded.
    return resize->cutImage(full, kernelSize, Size{0, 0});
}

// Solves all windows, cleans them against one common cutoff and finishes the grid. As in the lens
// path, the incoming kernels give only the kernel size and the grid shape.
template <typename T>
ImageGrid<T> CPUEstimationWorkflow<T>::estimateMotionKernel(const ImageGrid<T>& kernels,
                                                            const GradientPrediction<T>& prediction,
                                                            const Windows<T>& windows,
                                                            const CalculationParameters<T>& parameters) const
{
    checkKernelGrid(kernels, "estimateMotionKernel");
    MessageLog(0) << "Performing motion blur estimation step";
    const KernelSolveFrame frame = kernelSolveFrame(kernels, prediction, windows, parameters);
    const Size& kernelSize = frame.kernelSize;
    const Size& gridSize = frame.gridSize;
    const Size& fftSize = frame.fftSize;
    const RawImage<Complex<T>>& prior = frame.prior;

    std::vector<RawImage<T>> results(gridSize.area());
    // Starts at the lowest finite value so that the first kernel replaces it, even one without
    // positive values.
    T runningMax = std::numeric_limits<T>::lowest();
    engineSet->parallelEngine()->runTilesParallel(
        [&](const Size& index, typename IParallelEngine<T>::TileCutter cutter) {
            return estimateKernelTile(prediction, prior, parameters, kernelSize, fftSize, gridSize, index, cutter);
        },
        [&](const RawImage<T>& kernel, const Size& index) {
            results[index.height * gridSize.width + index.width] = kernel;
            const T m = engineSet->sortEngine()->max(kernel);
            // Plain shared state updated while results are collected: it must not be written by
            // two threads at once. Written as "not less than", the test also lets a NaN in, which
            // the next kernel's peak then replaces.
            if (!(m < runningMax)) runningMax = m;
        },
        gridSize, frame.windowSize, frame.step);

    ImageGrid<T> grid(results, gridSize);
    // One cutoff for the whole grid, a twentieth of the largest peak. With window peaks of 0.5 and
    // 0.01 the cutoff is 0.025 and the second window is wiped out entirely, so weak windows do not
    // disturb the average. The lens path, in contrast, cleans each window by its own peak.
    engineSet->maskEngine()->thresholdToValuePatchesInplace(grid, static_cast<T>(runningMax / T(20)), 1, T(0));
    return finishKernelGrid(std::move(grid), parameters);
}

// Collects what all window solves of one iteration share, for both the motion and the lens path.
// It has to run before the workers start, because it prepares the images they read.
template <typename T>
typename CPUEstimationWorkflow<T>::KernelSolveFrame CPUEstimationWorkflow<T>::kernelSolveFrame(
    const ImageGrid<T>& kernels, const GradientPrediction<T>& prediction, const Windows<T>& windows,
    const CalculationParameters<T>& parameters) const
{
    KernelSolveFrame frame;
    frame.kernelSize = kernels.kernels.front().size();
    frame.windowSize = windows.windowSize();
    frame.step = windows.step();
    frame.gridSize = kernels.size();
    // Window plus kernel minus 1 is the length of their full convolution, so it does not wrap
    // around in the frame: a window of 100 and a kernel of 21 ask for 120. The engine then picks a
    // size that suits its transforms.
    frame.fftSize = engineSet->fourierEngine()->fftFriendlySize(Size{
        frame.windowSize.width + frame.kernelSize.width - 1, frame.windowSize.height + frame.kernelSize.height - 1});
    if (static_cast<double>(parameters.kernelRegularization) > 0) {
        // The weight is multiplied in once here, so the window solves add the prior as it is. When
        // the regularisation is not positive the prior stays empty, and the solves fall back to
        // damping alone.
        frame.prior = gradientPriorSpectrum<T>(frame.fftSize).image();
        Complex<T>* r = frame.prior.data();
        for (std::size_t i = 0; i < frame.prior.elementCount(); ++i) {
            r[i].re *= parameters.kernelRegularization;
            r[i].im *= parameters.kernelRegularization;
        }
    }
    // Workers only read the shared images: bring their host copies up first.
    prediction.latentGradientX.syncToHost();
    prediction.latentGradientY.syncToHost();
    prediction.blurredGradientX.syncToHost();
    prediction.blurredGradientY.syncToHost();
    return frame;
}

// Last step of every kernel solve in both paths. A frame-wide kernel is averaged before
// normalising, so windows left at zero add nothing to its shape and the lower sum they cause is
// corrected by the normalisation that follows.
template <typename T>
ImageGrid<T> CPUEstimationWorkflow<T>::finishKernelGrid(ImageGrid<T> grid,
                                                        const CalculationParameters<T>& parameters) const
{
    if (!parameters.spatiallyVarying) grid = engineSet->windowsEngine()->averagePatches(grid);
    for (RawImage<T>& kernel : grid.kernels) kernel = normalizedKernel(kernel);
    grid.index = -1;
    if (parameters.centerKernels) grid = centerKernels(grid);
    return grid;
}

// Moves all kernels by one common whole-pixel shift that brings their mean centre of mass to the
// middle. A shift per kernel would destroy the relative offsets between windows.
template <typename T>
ImageGrid<T> CPUEstimationWorkflow<T>::centerKernels(ImageGrid<T> kernels) const
{
    checkKernelGrid(kernels, "centerKernels");
    double sumX = 0, sumY = 0;
    std::size_t counted = 0;
    for (const RawImage<T>& kernel : kernels.kernels) {
        const T* k = kernel.data();
        double mass = 0, mx = 0, my = 0;
        for (std::size_t y = 0; y < kernel.height(); ++y)
            for (std::size_t x = 0; x < kernel.width(); ++x) {
                const double v = k[y * kernel.width() + x];
                mass += v;
                // Coordinates count from 1 here, and the 0.5 added below belongs to that. For
                // width 5 a centre of mass at 3 gives 2.5 - 3 + 0.5 = 0, so no shift; one at 2
                // gives 1.
                mx += v * static_cast<double>(x + 1);
                my += v * static_cast<double>(y + 1);
            }
        // A kernel with zero, negative or non-finite mass has no centre of mass, and dividing by
        // it would spoil the mean, so it is left out of the count. It is still shifted with the
        // others.
        if (!(std::isfinite(mass) && mass > 0)) continue;
        const double halfX = static_cast<double>(static_cast<T>(kernel.width()) / T(2));
        const double halfY = static_cast<double>(static_cast<T>(kernel.height()) / T(2));
        sumX += halfX - mx / mass + 0.5;
        sumY += halfY - my / mass + 0.5;
        ++counted;
    }
    // With no kernel counted the mean would be 0 / 0, so the grid is returned as it came.
    if (counted == 0) return kernels;
    // Rounds to the nearest pixel, halves away from zero: a mean of 0.4 gives no shift, 0.5 gives
    // 1. Whole-pixel shifts avoid interpolation, which would blur the kernels.
    const GeneralSize<std::int32_t> shift{static_cast<std::int32_t>(std::round(sumX / static_cast<double>(counted))),
                                          static_cast<std::int32_t>(std::round(sumY / static_cast<double>(counted)))};
    if (shift.width == 0 && shift.height == 0) return kernels;
    return engineSet->miscEngine()->circularShiftPatches(kernels, shift);
}

// Restores the sharp image by deconvolving window by window with the current kernels, pulled
// towards the predicted gradients. The result feeds the next iteration's denoising.
template <typename T>
RawImage<T> CPUEstimationWorkflow<T>::estimateLatentImage(const ImageGrid<T>& kernels, const RawImage<T>& blurred,
                                                          const GradientPrediction<T>& prediction,
                                                          const Windows<T>& windows,
                                                          const CalculationParameters<T>& parameters,
                                                          const SmartImage<T>& mask) const
{
    checkKernelGrid(kernels, "estimateLatentImage");
    if (parameters.logEnabled) MessageLog(0) << "Performing latent image estimation step";
    OverlapAddConst<T> op(engineSet, kernels, parameters.convolutionShape, parameters.windowFunction, windows,
                          transmitter, parameters.windowSelection, parameters.useEdgeSelection);
    // An empty mask image means that there are no clipped regions to treat. Otherwise the blending
    // replaces the source for this call only; the caller's image is left alone.
    const RawImage<T> source = mask.image().isEmpty() ? blurred : op.blendSaturatedRegions(blurred);
    return op.regularizedDeconvolution(source, prediction.latentGradientX, prediction.latentGradientY,
                                       parameters.reportProgress, parameters.latentWeight1, parameters.latentWeight2,
                                       parameters.latentFlag);
}

// Alternates denoising, gradient prediction, kernel solve and latent restoration at one image
// size, each step feeding on the one before. haveEstimate tells whether an earlier scale already
// gave a usable kernel. With zero iterations the inputs are returned as the estimate.
template <typename T>
MotionEstimate<T> CPUEstimationWorkflow<T>::estimateMotionKernelAtScale(
    RawImage<T>& blurred, const ImageGrid<T>& kernels, const RawImage<T>& latent, int scaleIndex, int scaleCount,
    const CalculationParameters<T>& parameters, const SmartImage<T>& mask, bool haveEstimate) const
{
    checkKernelGrid(kernels, "estimateMotionKernelAtScale");
    const Size kernelSize = kernels.kernels.front().size();
    const Size latentSize = latent.size();
    const Size gridSize = kernels.size();
    // The taper goes into a separate image that all iterations share, so it is applied once and
    // the caller's blurred image keeps its borders.
    RawImage<T> working = parameters.taperEdges ? taperImageEdges(engineSet, blurred, kernelSize, 1) : blurred;

    MotionEstimate<T> estimate{latent, kernels};
    // Copies, since both are decayed in the loop. The next scale starts again from the configured
    // values.
    PredictionSettings<T> denoiseSettings = parameters.prediction;
    TileThresholds<T> thresholds = parameters.weightSchedule;
    const int iterations = parameters.estimation.iterationsPerScale;
    const T decay = parameters.estimation.weightDecay;
    const bool progress = parameters.reportProgress;

    // The scale's windows serve all its iterations.
    const Windows<T> windows(engineSet, latentSize, gridSize, parameters.windowFunction, parameters.windowOverlap);
    for (int t = 1; t <= iterations; ++t) {
        if (parameters.logEnabled) MessageLog(0) << "Iteration" << t << "/" << iterations;
        GradientPrediction<T> prediction;
        {
            // The inner block frees the denoised image before the kernel solve, which does not
            // need it.
            const RawImage<T> denoised = denoise(estimate.latent, denoiseSettings);
            if (progress) reportIterationProgress(0, 0, 0, parameters);
            // The local result hides the member of the same name, so the predictor is only
            // reachable through this->.
            prediction = this->prediction.predict(denoised, working, kernelSize, thresholds, mask);
        }
        // The thresholds that the prediction settled on become the next iteration's starting
        // values, after the decay at the end of the loop.
        thresholds.first = prediction.usefulnessThresholds;
        thresholds.second = prediction.gradientThresholds;
        if (progress) reportIterationProgress(0, 0, 0, parameters);
        ImageGrid<T> next = estimateMotionKernel(estimate.kernels, prediction, windows, parameters);
        // A texture-free window gives an all-zero kernel; deconvolving with it
        // divides 0 by 0. Keep the last usable kernel, or give up when there
        // has never been one.
        if (isUsableKernel(next.kernels.front())) {
            // Only a usable kernel replaces the current one, so the latent step below never sees a
            // failed solve. Testing the first kernel is how this path judges the whole grid.
            estimate.kernels = next;
            haveEstimate = true;
        } else if (!haveEstimate) {
            throw Status("Error in Motion Estimation", "no usable structure", 0);
        }
        if (progress) reportIterationProgress(0, 0, 0, parameters);
        // Starts from the blurred image again each time instead of refining the last latent image.
        // If the solve failed, it uses the kept kernel with the new gradients.
        estimate.latent = estimateLatentImage(estimate.kernels, working, prediction, windows, parameters, mask);
        // The strengths fall geometrically, so later iterations smooth less and admit weaker
        // edges. With a decay of 0.9, iteration 3 uses 0.81 of the configured values.
        denoiseSettings.bilateralSigma2 *= decay;
        denoiseSettings.shockStep *= decay;
        scaleValues(thresholds.first, decay);
        scaleValues(thresholds.second, decay);
        if (progress) reportIterationProgress(t, scaleIndex, scaleCount, parameters);
    }
    return estimate;
}

// Runs the motion path over the whole pyramid and returns the last scale's kernel grid and latent
// image. It changes the caller's parameters: windowGrid holds the last scale's grid afterwards.
template <typename T>
MotionEstimate<T> CPUEstimationWorkflow<T>::estimateMotionKernelMultiscale(const RawImage<T>& image,
                                                                           CalculationParameters<T>& parameters,
                                                                           const SmartImage<T>& mask) const
{
    // A flat image holds no edge to measure a blur from; the edge taper
    // would invent some at the border.
    if (!hasStructure(image)) throw Status("Error in Motion Estimation", "no usable structure", 0);
    // Every iteration makes and drops images of its scale's few sizes: blocks
    // dropped are kept for the next ones, not faulted in and zeroed anew.
    const HugePageReuse reuse;
    const Size inputSize = image.size();
    // The latent size at full resolution, which a supplied start image must match. It is used on
    // the first scale only.
    const Size fullLatent = sizeForShape(inputSize, parameters.psfSize, parameters);
    if (parameters.logEnabled) MessageLog(0) << "Building image pyramid";
    const int n = scaleCount(parameters.psfSize, parameters);
    if (parameters.logEnabled) MessageLog(0) << n << "scales";
    IResizeEngine<T>* resize = engineSet->resizeEngine();

    MotionEstimate<T> estimate;
    bool haveEstimate = false;
    for (int i = 1; i <= n; ++i) {
        const ScaleGeometry g = scaleGeometry(inputSize, parameters.psfSize, n, i, parameters);
        // The window grid is chosen anew for each scale from the padded image and kernel sizes.
        // That is possible because a single kernel is carried between scales, whereas the lens
        // path has to keep its grid.
        parameters.windowGrid = windowGridSize<T>(g.pad, g.sf, static_cast<T>(parameters.windowOverlap));
        if (parameters.logEnabled)
            MessageLog(0) << "Scale" << i << "with sf=" << static_cast<int>(g.sf.width) << "x"
                          << static_cast<int>(g.sf.height) << "csf=" << static_cast<int>(parameters.windowGrid.width)
                          << "x" << static_cast<int>(parameters.windowGrid.height)
                          << "and sy=" << static_cast<int>(g.sy.width) << "x" << static_cast<int>(g.sy.height);
        // Always taken from the full-size image, so interpolation losses do not add up over the
        // scales.
        RawImage<T> blurred = resize->resize(image, g.sy, 1);
        const SmartImage<T> scaledMask = scaleMask(mask, g.sy);
        ImageGrid<T> kernels;
        RawImage<T> latent;
        if (i == 1) {
            if (parameters.logEnabled) MessageLog(0) << "Initialization";
            // The starting kernel is normalised just like those of later scales, so every scale
            // begins with kernels on the same footing.
            kernels = normalizedGrid(initialKernel(g.sf, parameters));
            latent = initializeCleanImage(image, fullLatent, g.pad, parameters);
        } else {
            // Resampling to a larger side raises the kernel's sum with its area.
            kernels = ImageGrid<T>(normalizedKernel(resize->resize(estimate.kernels.kernels.front(), g.sf, 1)),
                                   parameters.windowGrid);
            // The finer scale begins with the enlarged latent image of the coarser one. This is
            // how large blurs are resolved: first as a few pixels, then in growing detail.
            latent = resize->resize(estimate.latent, g.pad, 1);
        }
        estimate = estimateMotionKernelAtScale(blurred, kernels, latent, i, n, parameters, scaledMask, haveEstimate);
        // Once true it stays true, so a later scale without texture keeps the kernel it was given
        // instead of ending the estimation with an error.
        haveEstimate = haveEstimate || isUsableKernel(estimate.kernels.kernels.front());
    }
    return estimate;
}

#define VELK_INSTANTIATE(T)                                                                                           \
    template RawImage<T> CPUEstimationWorkflow<T>::padForShape(const RawImage<T>&, const GeneralSize<std::size_t>&,   \
                                                               const CalculationParameters<T>&) const;                \
    template RawImage<T> CPUEstimationWorkflow<T>::initializeCleanImage(                                              \
        const RawImage<T>&, const GeneralSize<std::size_t>&, const GeneralSize<std::size_t>&,                         \
        const CalculationParameters<T>&) const;                                                                       \
    template GeneralSize<std::size_t> CPUEstimationWorkflow<T>::shape2paddingOffset(int,                              \
                                                                                    const GeneralSize<std::size_t>&); \
    template ImageGrid<T> CPUEstimationWorkflow<T>::estimateMotionKernel(                                             \
        const ImageGrid<T>&, const GradientPrediction<T>&, const Windows<T>&, const CalculationParameters<T>&) const; \
    template ImageGrid<T> CPUEstimationWorkflow<T>::centerKernels(ImageGrid<T>) const;                                \
    template ImageGrid<T> CPUEstimationWorkflow<T>::finishKernelGrid(ImageGrid<T>, const CalculationParameters<T>&)   \
        const;                                                                                                        \
    template RawImage<T> CPUEstimationWorkflow<T>::estimateLatentImage(                                               \
        const ImageGrid<T>&, const RawImage<T>&, const GradientPrediction<T>&, const Windows<T>&,                     \
        const CalculationParameters<T>&, const SmartImage<T>&) const;                                                 \
    template MotionEstimate<T> CPUEstimationWorkflow<T>::estimateMotionKernelMultiscale(                              \
        const RawImage<T>&, CalculationParameters<T>&, const SmartImage<T>&) const;
// Other sources link against these instantiations for float and double, as the bodies are only
// visible here. The lens path depends on several of them, so removing a line from the macro can
// break its link.
VELK_INSTANTIATE(float)
VELK_INSTANTIATE(double)
#undef VELK_INSTANTIATE
