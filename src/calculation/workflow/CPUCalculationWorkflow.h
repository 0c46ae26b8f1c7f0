#pragma once
// The deblurring workflow of one precision T and pixel type P. It keeps the
// engine set and the host's transmitter without owning either; both must
// outlive it. Operations run on the caller's thread, one at a time, and
// return a Status instead of throwing.

#include <cstddef>
#include <cstdint>
#include <deque>

#include "calculation/estimation/CPUEstimationWorkflow.h"
#include "calculation/estimation/CPUSelectionWorkflow.h"
#include "calculation/estimation/ChannelMasks.h"
#include "calculation/olamat/SmartImage.h"
#include "calculation/workflow/IntImageTools.h"
#include "calculation/workflow/ParameterCheck.h"
#include "interface/ICalculationWorkflow.h"

class ITransmitter;
template <typename T>
class ICalculationStepsDelegate;

template <typename T, typename P>
class CPUCalculationWorkflow final : public ICalculationWorkflow<T, P> {
public:
    using Size = GeneralSize<std::size_t>;
    using Kernels = std::deque<ImageGrid<T>>;

    CPUCalculationWorkflow(ICalculationStepsDelegate<T>* engineSet, ITransmitter* transmitter);

    Status deblur(const IntImage<P>& input, CalculationParameters<T>& parameters, IntImage<P>& output) override;
    Status estimateMotionPsf(const IntImage<P>& input, CalculationParameters<T>& parameters,
                             ImageGrid<T>& kernels) override;
    Status estimateLensPsfs(const IntImage<P>& input, CalculationParameters<T>& parameters, Kernels& kernels) override;
    Status deconvolveWithPsfs(const IntImage<P>& input, const Kernels& kernels, CalculationParameters<T>& parameters,
                              IntImage<P>& output) override;

    // The block of whole windows around a correction region, and the cells
    // of the kernel grids that cover it (first and end count from 1).
    struct RegionGeometry {
        Size blockSize;
        Size blockOffset;
        Size first;
        Size end;
    };
    struct PreparedRegion {
        IntImage<P> block;
        Kernels kernels;
        Size blockOffset;
    };
    bool hasDeconvolutionRegion(const CalculationParameters<T>& parameters, const Size& imageSize) const;
    RegionGeometry deconvolutionRegionGeometry(const CalculationParameters<T>& parameters, const Size& gridSize,
                                               const Size& imageSize) const;
    Kernels cutKernelGrids(const Kernels& kernels, const Size& first, const Size& end) const;
    PreparedRegion prepareDeconvolutionRegion(const IntImage<P>& input, const Kernels& kernels,
                                              const CalculationParameters<T>& parameters) const;
    // A copy of input with block written at offset.
    IntImage<P> pasteDeconvolvedRegion(const IntImage<P>& input, const IntImage<P>& block, const Size& offset) const;

    // Non-blind deconvolution of a three-channel image, channel by channel.
    // Throws; the entry operation turns failures into its Status.
    IntImage<P> finalDeconvolution(const IntImage<P>& input, const Kernels& kernels,
                                   CalculationParameters<T>* parameters);
    // Non-local-means radius by image size and the strength curve above 20.
    static void denoisingSettings(std::uint64_t pixelCount, float intensity, int& radius, float& mappedIntensity);

    const IntImageTools<T, P>& intImageTools() const { return intImageTools_; }

    // Input preparation (IntImageToolsInput.cpp); failures are thrown as Status.
    // Samples to [0, 1] by P, optionally sRGB-decoded, reduced to the
    // channels that estimationChannels names.
    RawImage<T> prepareInput(const IntImage<P>& input, const CalculationParameters<T>& parameters) const;
    // One channel passes through, three become grey, others are refused.
    RawImage<T> convertToGrayscale(const RawImage<T>& image, const CalculationParameters<T>& parameters) const;
    // Flag set and a 0/1 mask when the one-channel image holds a clipped
    // sample; flag clear and an empty image otherwise.
    SmartImage<T> saturationMask(const RawImage<T>& image, const CalculationParameters<T>& parameters) const;
    ChannelMasks<T> saturationMasks(const RawImage<T>& image, const CalculationParameters<T>& parameters) const;

private:
    // The motion estimate of the estimation image that regionMode selects
    // (CPUCalculationWorkflowMotion.cpp); throws Status.
    MotionEstimate<T> estimateMotion(const IntImage<P>& input, CalculationParameters<T>& parameters);
    // The three lens kernel grids of the image's even-sized part
    // (CPUCalculationWorkflowLens.cpp); throws Status.
    Kernels estimateLens(const IntImage<P>& input, CalculationParameters<T>& parameters);

    void checkInput(const IntImage<P>& input, const CalculationParameters<T>& parameters,
                    WorkflowOperation operation) const;
    // The final deconvolution takes three channels only; deblur asks before
    // its estimation, which would otherwise run to no use.
    static void checkColourImage(const IntImage<P>& input);

    ICalculationStepsDelegate<T>* engineSet;
    CPUEstimationWorkflow<T> estimation;
    CPUSelectionWorkflow<T> selection;
    ITransmitter* transmitter;
    IntImageTools<T, P> intImageTools_;
};
