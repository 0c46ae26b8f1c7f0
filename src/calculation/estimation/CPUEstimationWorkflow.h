#pragma once
// The blind PSF estimation of both correction modes and its start kernels.
// Holds the engine set and the host's transmitter; owns neither.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>

#include "calculation/engines/IParallelEngine.h"
#include "calculation/estimation/CPUPredictionWorkflow.h"
#include "calculation/estimation/ChannelMasks.h"
#include "calculation/estimation/KernelSampleCoordinates.h"
#include "calculation/estimation/PyramidGeometry.h"
#include "interface/CalculationParameters.h"
#include "interface/GeneralSize.h"
#include "interface/ImageGrid.h"

template <typename T>
class Windows;

// The latent image and kernel grid of one scale of the motion path.
template <typename T>
struct MotionEstimate {
    RawImage<T> latent;
    ImageGrid<T> kernels;
};

// The latent image and kernel grid of one colour channel at one scale of the
// lens path.
template <typename T>
struct LensChannelEstimate {
    RawImage<T> latent;
    ImageGrid<T> kernels;
};

template <typename T>
class CPUEstimationWorkflow {
public:
    CPUEstimationWorkflow(ICalculationStepsDelegate<T>* engineSet, ITransmitter* transmitter)
        : engineSet(engineSet),
          prediction(engineSet, transmitter),
          derivatives(engineSet),
          transmitter(transmitter)
    {
    }

    // Uniform kernels of `size` on the parameters' window grid, or the
    // parameters' start kernels resampled to `size` when it carries some.
    ImageGrid<T> initialKernel(const GeneralSize<std::size_t>& size, const CalculationParameters<T>& parameters) const;
    // `count` grids equal to initialKernel's, sharing its kernel buffers.
    std::deque<ImageGrid<T>> initialKernelArray(const GeneralSize<std::size_t>& size,
                                                const CalculationParameters<T>& parameters, std::int32_t count) const;

    // Pyramid geometry, the mask at a scale and the progress poll
    // (PyramidGeometry.h); the progress report throws on a cancel request.
    int scaleCount(const GeneralSize<std::size_t>& psfSize, const CalculationParameters<T>& parameters) const;
    ScaleGeometry scaleGeometry(const GeneralSize<std::size_t>& imageSize, const GeneralSize<std::size_t>& psfSize,
                                int scaleCount, int scaleIndex, const CalculationParameters<T>& parameters) const;
    GeneralSize<std::size_t> sizeForShape(const GeneralSize<std::size_t>& imageSize,
                                          const GeneralSize<std::size_t>& psfSize,
                                          const CalculationParameters<T>& parameters) const;
    SmartImage<T> scaleMask(const SmartImage<T>& mask, const GeneralSize<std::size_t>& size) const;
    void reportIterationProgress(int iteration, int scaleIndex, int scaleCount,
                                 const CalculationParameters<T>& parameters) const;

    // Denoising of a latent image before each prediction (EstimationDenoise.h).
    RawImage<T> denoise(const RawImage<T>& image, const PredictionSettings<T>& settings) const;
    RawImage<T> bilateralDenoise(const RawImage<T>& image, std::uint64_t radius, T spatialSigma, T rangeSigma) const;
    RawImage<T> gaussianDenoise(const RawImage<T>& image, std::uint64_t kernelSide, T sigma) const;

    // Lens kernel consistency (KernelSampleCoordinates.h, KernelProjection.h,
    // KernelRegression.h); the definitions forward to those functions.
    KernelSampleGrids<T> kernelSampleCoordinates(const GeneralSize<std::uint64_t>& kernelSize,
                                                 const IWindows<T>& windows) const;
    ImageGrid<T> projectKernels(ImageGrid<T>& kernels, const KernelSampleGrids<T>& coordinates,
                                const CalculationParameters<T>& params) const;
    RawImage<T> kernelRegression(const RawImage<T>& x, const RawImage<T>& y, const RawImage<T>& scales,
                                 const RawImage<T>& z, const RawImage<T>& h, int kernelType,
                                 const CalculationParameters<T>& params) const;

    // Edge selection of the lens path (CPUEstimationWorkflowEdgeSelection.cpp):
    // 1 for the window of every mirrored group of four whose useful edges in
    // the usable area score highest (ties all selected, a zero score never), 0
    // elsewhere; one value per window of the set, which needs even counts.
    // The channel form takes one or three channels and one mask per channel.
    RawImage<T> computeEdgeSelection(const std::deque<RawImage<T>>& channels,
                                     const GeneralSize<std::size_t>& kernelSize, const IWindows<T>& windows,
                                     const ChannelMasks<T>& masks) const;
    RawImage<T> computeEdgeSelection(const RawImage<T>& image, const GeneralSize<std::size_t>& kernelSize,
                                     const IWindows<T>& windows, const RawImage<T>& mask) const;
    RawImage<T> selectBestMirroredWindows(const RawImage<T>& scores) const;
    // Step bodies of the window sums: the sum over the cut window of A times B
    // as a 1 x 1 image, and its store at x + W y of the sum image.
    static RawImage<T> sumSelectedInTile(IMathEngine<T>* math, const RawImage<T>& A, const RawImage<T>& B,
                                         const typename IParallelEngine<T>::TileCutter& cut);
    static void storeTileSum(RawImage<T>& sums, const RawImage<T>& tile, const GeneralSize<std::size_t>& index);

    // Motion path (CPUEstimationWorkflowMotion.cpp). Failures and cancel
    // requests are thrown as Status.
    // The blurred image brought to the latent size of the convolution shape.
    RawImage<T> padForShape(const RawImage<T>& image, const GeneralSize<std::size_t>& size,
                            const CalculationParameters<T>& parameters) const;
    // The start latent image resampled to scaleSize.
    RawImage<T> initializeCleanImage(const RawImage<T>& image, const GeneralSize<std::size_t>& expected,
                                     const GeneralSize<std::size_t>& scaleSize,
                                     const CalculationParameters<T>& parameters) const;
    // Where the blurred gradients sit in a window's Fourier frame.
    static GeneralSize<std::size_t> shape2paddingOffset(int shape, const GeneralSize<std::size_t>& kernelSize);
    // Closed-form kernel of one window from the four gradient tiles.
    RawImage<T> estimateKernelTile(const GradientPrediction<T>& prediction, const RawImage<Complex<T>>& prior,
                                   const CalculationParameters<T>& parameters,
                                   const GeneralSize<std::size_t>& kernelSize, const GeneralSize<std::size_t>& fftSize,
                                   const GeneralSize<std::size_t>& gridSize, const GeneralSize<std::size_t>& position,
                                   const std::function<RawImage<T>(const RawImage<T>&)>& cut) const;
    // What every window's kernel solve of a step shares: the FFT frame and
    // the scaled gradient prior (empty without regularisation). Brings the
    // prediction's images to the host, so workers only read them.
    struct KernelSolveFrame {
        GeneralSize<std::size_t> kernelSize, windowSize, step, gridSize, fftSize;
        RawImage<Complex<T>> prior;
    };
    KernelSolveFrame kernelSolveFrame(const ImageGrid<T>& kernels, const GradientPrediction<T>& prediction,
                                      const Windows<T>& windows, const CalculationParameters<T>& parameters) const;
    // The step's window kernels made one grid: averaged when the blur is
    // spatially invariant, normalised, then centred when asked.
    ImageGrid<T> finishKernelGrid(ImageGrid<T> grid, const CalculationParameters<T>& parameters) const;
    ImageGrid<T> estimateMotionKernel(const ImageGrid<T>& kernels, const GradientPrediction<T>& prediction,
                                      const Windows<T>& windows, const CalculationParameters<T>& parameters) const;
    // One whole-pixel shift for all kernels, moving their mean centre of mass
    // to the middle; all-zero kernels have no centre and do not vote.
    ImageGrid<T> centerKernels(ImageGrid<T> kernels) const;
    RawImage<T> estimateLatentImage(const ImageGrid<T>& kernels, const RawImage<T>& blurred,
                                    const GradientPrediction<T>& prediction, const Windows<T>& windows,
                                    const CalculationParameters<T>& parameters, const SmartImage<T>& mask) const;
    MotionEstimate<T> estimateMotionKernelAtScale(RawImage<T>& blurred, const ImageGrid<T>& kernels,
                                                  const RawImage<T>& latent, int scaleIndex, int scaleCount,
                                                  const CalculationParameters<T>& parameters, const SmartImage<T>& mask,
                                                  bool haveEstimate) const;
    MotionEstimate<T> estimateMotionKernelMultiscale(const RawImage<T>& image, CalculationParameters<T>& parameters,
                                                     const SmartImage<T>& mask) const;

    // Lens path (CPUEstimationWorkflowLens.cpp): a kernel grid per colour
    // channel, estimated coarse to fine on the fixed window grid. Failures
    // and cancel requests are thrown as Status.
    // One window's kernel: the motion solve, then values below a twentieth of
    // its own maximum set to 0.
    RawImage<T> estimateLensKernelTile(const GradientPrediction<T>& prediction, const RawImage<Complex<T>>& prior,
                                       const CalculationParameters<T>& parameters,
                                       const GeneralSize<std::size_t>& kernelSize,
                                       const GeneralSize<std::size_t>& fftSize,
                                       const GeneralSize<std::size_t>& gridSize,
                                       const GeneralSize<std::size_t>& position,
                                       const std::function<RawImage<T>(const RawImage<T>&)>& cut) const;
    ImageGrid<T> estimateLensKernels(const ImageGrid<T>& kernels, const GradientPrediction<T>& prediction,
                                     const Windows<T>& windows, const CalculationParameters<T>& parameters) const;
    RawImage<T> estimateLensLatentImage(const ImageGrid<T>& kernels, const RawImage<T>& blurred,
                                        const GradientPrediction<T>& prediction, const Windows<T>& windows,
                                        const CalculationParameters<T>& parameters, const SmartImage<T>& mask) const;
    std::deque<RawImage<T>> denoiseChannels(const std::deque<RawImage<T>>& images,
                                            const PredictionSettings<T>& settings) const;
    ChannelMasks<T> scaleMasks(const ChannelMasks<T>& masks, const GeneralSize<std::size_t>& size) const;
    // The blurred images may be tapered in place; the latents are consumed.
    std::deque<LensChannelEstimate<T>> estimateLensKernelsAtScale(std::deque<RawImage<T>>& blurred,
                                                                  const std::deque<ImageGrid<T>>& kernels,
                                                                  std::deque<RawImage<T>> latents, int scaleIndex,
                                                                  int scaleCount, CalculationParameters<T>& parameters,
                                                                  const ChannelMasks<T>& masks) const;
    // Three grids in colour-channel order; writes parameters.windowSelection.
    std::deque<ImageGrid<T>> estimateLensKernelsMultiscale(const RawImage<T>& image,
                                                           CalculationParameters<T>& parameters,
                                                           const ChannelMasks<T>& masks) const;

protected:
    ICalculationStepsDelegate<T>* engineSet;
    CPUPredictionWorkflow<T> prediction;
    DerivativeOperator<T> derivatives;
    ITransmitter* transmitter;
};
