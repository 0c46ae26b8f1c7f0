// The non-blind deconvolution that ends the deblur and the deconvolution with
// given kernels: channel by channel through the overlap-add operator.

#include <cmath>
#include <cstdint>
#include <memory>
#include <sstream>
#include <vector>

#include "calculation/engines/ICalculationStepsDelegate.h"
#include "calculation/engines/IFilterEngine.h"
#include "calculation/engines/IImageEngine.h"
#include "calculation/engines/IMaskEngine.h"
#include "calculation/engines/IParallelEngine.h"
#include "calculation/engines/IResizeEngine.h"
#include "calculation/engines/ISortEngine.h"
#include "calculation/estimation/EdgeTaper.h"
#include "calculation/olamat/OverlapAddMatrix.h"
#include "calculation/olamat/TileGeometry.h"
#include "calculation/olamat/Windows.h"
#include "calculation/workflow/CPUCalculationWorkflow.h"
#include "interface/Complex.h"
#include "interface/ITransmitter.h"
#include "interface/Log.h"
#include "interface/MemoryPool.h"
#include "platform/Forking.h"
#include "platform/HugePages.h"
#include "platform/MemoryRelease.h"

namespace {

using Size = GeneralSize<std::size_t>;

// The deconvolution weight derived from the user's sharpness s, in T.
template <typename T>
T deconvolutionWeight(int method, T sharpness, bool fromSharpness)
{
    // Without the conversion, the sharpness value already is the weight.
    if (!fromSharpness) return sharpness;
    switch (method) {
    // The weight rises with sharpness for methods 0 and 2 and falls for method 1. Sharpness 1
    // gives 10 for method 0, 1.5 gives 2 * 10^1 = 20 for method 1, and 0.5 gives 5^2 = 25 for
    // method 2.
    case 0: return std::pow(T(10), sharpness);
    case 1: return T(2) * std::pow(T(10), T(1.75) - T(0.5) * sharpness);
    case 2: return std::pow(T(5), sharpness + T(1.5));
    default: return sharpness;
    }
}

// A NaN or an infinity would be clipped or quantised to black and pass as a
// result; the whole deconvolved image is tested, padding included.
template <typename T>
void requireFiniteResult(const RawImage<T>& image)
{
    const T* values = image.data();
    const std::int64_t n = static_cast<std::int64_t>(image.elementCount());
    bool finite = true;
#pragma omp parallel for schedule(static) reduction(&& : finite) if (worthForking(image.elementCount()))
    for (std::int64_t i = 0; i < n; ++i) finite = finite && std::isfinite(values[i]);
    // Thrown after the loop, since an exception must not leave an OpenMP parallel region.
    if (!finite) throw Status("Calculation error occurred", "finalDeconvolution: deconvolved image is not finite", 0);
}

// The stream's default precision keeps six significant digits, so 20^1.5 is logged as 89.4427.
std::string formatFloat(float value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

}  // namespace

// Pads the image, deconvolves each channel as one tile, then quantises the three results into one
// image and denoises it on request. The parameters are updated on the way: a spatially varying
// blur takes psfSize and windowGrid from the kernels, whatever the caller had set.
template <typename T, typename P>
IntImage<P> CPUCalculationWorkflow<T, P>::finalDeconvolution(const IntImage<P>& input, const Kernels& kernels,
                                                             CalculationParameters<T>* parameters)
{
    CalculationParameters<T>& p = *parameters;
    checkColourImage(input);
    checkKernelList(kernels);

    if (p.spatiallyVarying) p.psfSize = kernels.front().kernels.front().size();
    const Size psfSize = p.psfSize;
    const Size inputSize{input.width, input.height};
    // One kernel size of margin on every side: a width of 1000 with a kernel of 31 becomes 1062.
    const Size paddedSize = inputSize.elementwiseSum(psfSize.elementwiseProduct(Size{2, 2}));
    Size gridSize;
    if (p.spatiallyVarying) {
        gridSize = kernels.front().gridSize;
        p.windowGrid = gridSize;
    } else {
        // An invariant blur may choose its windows freely, so their number follows from the padded
        // size and the overlap; a varying blur is tied to the grid of its kernels.
        gridSize = windowGridSize<T>(paddedSize, psfSize, static_cast<T>(p.windowOverlap));
    }
    MessageLog() << "Final non-blind image deconvolution";

    // The windows' weights and the channels make and drop images of the same
    // sizes in turn: blocks one drops serve the next instead of fresh pages
    // the system must clear.
    const HugePageReuse reuse;
    const Windows<T> windows(engineSet, paddedSize, gridSize, p.windowFunction, p.windowOverlap);
    IntImage<P> result(inputSize, input.channels, IntImageTools<T, P>::bits, false);
    std::vector<RawImage<T>> channelResults(3);
    // Drops the blocks left over from building the windows before the channels make their own
    // images.
    MemoryPool<T>::purge();

    // Runs once per channel, with position.width as the channel index. It reads the shared windows
    // and kernels, and leaves writing the shared results to storeChannel.
    auto deconvolveChannel = [&](const Size& position) -> RawImage<T> {
        const std::size_t c = position.width;
        // One grid serves every channel with its first kernel in every window;
        // a spatially invariant blur spreads each channel's first kernel over
        // the window grid, which may hold more windows than the kernel grid.
        const ImageGrid<T>& source = kernels.size() == 1 ? kernels.front() : kernels.at(c);
        const ImageGrid<T> grid =
            kernels.size() == 1 || !p.spatiallyVarying ? ImageGrid<T>(source.kernelAt(0, 0), gridSize) : source;
        std::shared_ptr<IOverlapAddMatrix<T>> op;
        // A varying blur needs an operator with a kernel per window; otherwise all windows hold
        // the same kernel and the constant operator serves.
        if (p.spatiallyVarying)
            op = std::make_shared<OverlapAddMatrix<T>>(engineSet, grid, 1, p.windowFunction, windows, transmitter,
                                                       RawImage<T>(), false);
        else
            op = std::make_shared<OverlapAddConst<T>>(engineSet, grid, 1, p.windowFunction, windows, transmitter,
                                                      RawImage<T>(), false);
        // Cancellation is asked for before a channel's work begins. The thrown Status passes
        // through runGuarded unchanged, so the caller can tell it from an error.
        if (p.reportProgress && transmitter) {
            bool cancelled = false;
            transmitter->progress(static_cast<int>(c), static_cast<int>(input.channels), &cancelled);
            if (cancelled) throw Status(Status::Cancelled);
        }
        RawImage<T> x = intImageTools_.getChannel(input, c, p.linearizeInput);
        // The amounts are totals for both sides, which is why the closing cut starts at psfSize.
        // The taper follows because it works on the padded margin.
        x = engineSet->resizeEngine()->padImageReplicate(x, 2 * psfSize.height, 2 * psfSize.width, 0);
        taperImageEdges(engineSet, x, psfSize, 1);
        const double peak = static_cast<double>(engineSet->sortEngine()->max(x));
        // Blending is skipped when no sample reaches the saturation level, even if the option is
        // on.
        if (peak >= p.saturationLevel && p.blendSaturated) x = op->blendSaturatedRegions(x);

        const T w = deconvolutionWeight(p.deconvolutionMethod, p.sharpness, p.weightFromSharpness);
        RawImage<T> deconvolved;
        switch (p.deconvolutionMethod) {
        case 0:
            deconvolved = op->regularizedDeconvolution(x, RawImage<T>(), RawImage<T>(), p.reportProgress, w,
                                                       p.regularizedWeight2, false);
            break;
        case 1: deconvolved = op->fastDeconvolution(x, p.reportProgress, w, p.fastDeconvolutionLimit); break;
        case 2: deconvolved = op->lucyRichardsonDeconvolution(x, p.reportProgress, w, p.iterations); break;
        default:
            throw Status("Incorrect parameters", "finalDeconvolution: Unknown deconvolution method",
                         p.deconvolutionMethod);
        }
        requireFiniteResult(deconvolved);
        // Takes the margin off again: inputSize samples starting one kernel size in, so the
        // channel lines up with the input.
        return engineSet->resizeEngine()->cutImage(deconvolved, inputSize, psfSize);
    };
    auto storeChannel = [&](const RawImage<T>& channel, const Size& position) {
        RawImage<T> y = channel;
        // Negatives go first, so the gamma curve receives no sample below zero. It is applied only
        // if getChannel linearised the samples, which it undoes.
        y = engineSet->maskEngine()->clipNegatives(y);
        if (p.linearizeInput) y = engineSet->imageEngine()->gammaCompressGray(y);
        // Stored by channel index, so the order in which the tiles finish does not matter.
        channelResults[position.width] = y;
    };
    engineSet->parallelEngine()->runTiles(deconvolveChannel, storeChannel, Size{input.channels, 1});

    // The largest sample value: 8 bits give 255, 16 bits 65535. The shift is done in 64 bits so
    // that a depth of 32 stays in range.
    const T scale = static_cast<T>((std::uint64_t{1} << p.bitsPerSample) - 1);
    for (std::uint64_t c = 0; c < 3; ++c) {
        const IntImage<P> q = intImageTools_.quantizeChannel(channelResults[c], scale);
        intImageTools_.setChannel(result, q, c);
    }
    // The floating-point channels are no longer needed once quantised; they go before the
    // denoising makes its images.
    channelResults.clear();

    if (p.denoise) {
        float lumaMax = 0;
        float chromaMax = 0;
        // Denoising works on the quantised image and in float, also when T is double. The
        // conversion sets both maxima, which the filter call below takes.
        const RawImage<float> ycbcr = engineSet->imageEngine()->RGBToYCbCr(result, lumaMax, chromaMax);
        int radius = 0;
        float mapped = 0;
        denoisingSettings(inputSize.area(), static_cast<float>(p.denoiseStrength), radius, mapped);
        MessageLog() << "Denoising started with intensity =" << formatFloat(mapped);
        const RawImage<float> denoised =
            engineSet->filterEngine()->denoising(ycbcr, radius, mapped, 1.0f, lumaMax, 0.5f, chromaMax);
        MessageLog() << "Denoising finished";
        engineSet->imageEngine()->YCbCrToRGB(denoised, result);
    }
    // The channel images were cleared above, so their pooled blocks can go back to the system
    // here.
    MemoryPool<T>::purge();
    MemoryPool<Complex<T>>::purge();
    releaseFreedMemory();
    return result;
}

// Only this file's members are instantiated here; the class is in CPUCalculationWorkflow.cpp.
#define VELK_FINAL_DECONVOLUTION(T, P)                                                                        \
    template IntImage<P> CPUCalculationWorkflow<T, P>::finalDeconvolution(const IntImage<P>&, const Kernels&, \
                                                                          CalculationParameters<T>*);
VELK_FINAL_DECONVOLUTION(float, unsigned char)
VELK_FINAL_DECONVOLUTION(float, unsigned short)
VELK_FINAL_DECONVOLUTION(float, unsigned int)
VELK_FINAL_DECONVOLUTION(double, unsigned char)
VELK_FINAL_DECONVOLUTION(double, unsigned short)
VELK_FINAL_DECONVOLUTION(double, unsigned int)
