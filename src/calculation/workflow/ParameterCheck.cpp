#include "calculation/workflow/ParameterCheck.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "calculation/olamat/TileGeometry.h"
#include "interface/Status.h"

namespace {

[[noreturn]] void refuse(const std::string& message)
{
    throw Status("Incorrect configuration parameters", message, 0);
}

template <typename V>
void requireFinite(V value, const char* field)
{
    if (!std::isfinite(static_cast<double>(value))) refuse(std::string(field) + " must be a finite number");
}

void requireNonEmpty(const GeneralSize<std::size_t>& size, const char* field)
{
    if (size.isEmpty()) refuse(std::string(field) + " components must be at least 1");
}

template <typename T>
void requireFiniteList(const std::vector<T>& values, const char* field)
{
    for (T v : values) requireFinite(v, field);
}

}  // namespace

template <typename T>
void checkParameters(const CalculationParameters<T>& p, WorkflowOperation operation, std::uint32_t sampleBits)
{
    // Shared by every operation: the window grid, the PSF size and the depth.
    if (!(p.windowOverlap >= 0 && p.windowOverlap < 1)) refuse("windowOverlap must lie in [0, 1)");
    requireNonEmpty(p.windowGrid, "windowGrid");
    requireNonEmpty(p.psfSize, "psfSize");
    if (p.bitsPerSample != sampleBits)
        refuse("bitsPerSample must be " + std::to_string(sampleBits) + " for this workflow");
    requireFinite(p.saturationLevel, "saturationLevel");
    requireFinite(p.sharpness, "sharpness");
    requireFinite(p.regularizedWeight2, "regularizedWeight2");
    requireFinite(p.fastDeconvolutionLimit, "fastDeconvolutionLimit");
    requireFinite(p.denoiseStrength, "denoiseStrength");
    if (operation == WorkflowOperation::Deconvolution) return;

    // The estimation steps: the pyramid, the prediction and the kernel solves.
    if (p.psfSize.width % 2 == 0 || p.psfSize.height % 2 == 0) refuse("psfSize components must be odd");
    if (!(p.estimation.scaleFactor > 1) || !std::isfinite(static_cast<double>(p.estimation.scaleFactor)))
        refuse("estimation.scaleFactor must be greater than 1");
    requireNonEmpty(p.estimation.initialKernelSize, "estimation.initialKernelSize");
    requireFinite(p.estimation.weightDecay, "estimation.weightDecay");
    if (p.prediction.gaussianSize < 0) refuse("prediction.gaussianSize must not be negative");
    requireFinite(p.prediction.gaussianSigma, "prediction.gaussianSigma");
    requireFinite(p.prediction.bilateralSigma1, "prediction.bilateralSigma1");
    requireFinite(p.prediction.bilateralSigma2, "prediction.bilateralSigma2");
    requireFinite(p.prediction.shockStep, "prediction.shockStep");
    requireFinite(p.kernelRegularization, "kernelRegularization");
    requireFinite(p.kernelDamping, "kernelDamping");
    requireFinite(p.latentWeight1, "latentWeight1");
    requireFinite(p.latentWeight2, "latentWeight2");
    // One entry per prediction tile in each list, so both lists run together.
    const auto& schedule = p.weightSchedule;
    if (!schedule.first.empty() && !schedule.second.empty() && schedule.first.size() != schedule.second.size())
        refuse("weightSchedule lists must have the same length");
    requireFiniteList(schedule.first, "weightSchedule.first");
    requireFiniteList(schedule.second, "weightSchedule.second");
    // The lens path makes a selection of another grid afresh.
    if (operation != WorkflowOperation::LensEstimation && !p.windowSelection.isEmpty() &&
        p.windowSelection.size() != p.windowGrid)
        refuse("windowSelection must have one value per window of windowGrid");
    // The edge selection picks one window of every mirrored group of four.
    if (operation == WorkflowOperation::LensEstimation && p.useEdgeSelection &&
        (p.windowGrid.width % 2 != 0 || p.windowGrid.height % 2 != 0))
        refuse("windowGrid components must be even when useEdgeSelection is set");
    if (operation == WorkflowOperation::MotionEstimation || operation == WorkflowOperation::Deblur) {
        if (p.estimation.iterationsPerScale < 0) refuse("estimation.iterationsPerScale must not be negative");
    }
}

template <typename T>
void checkImageGeometry(const CalculationParameters<T>& p, const GeneralSize<std::size_t>& imageSize)
{
    // A strip narrower than its blur still deconvolves (the padding is
    // 2 x psfSize); a blur wider than the whole image does not exist in it.
    const std::size_t side = std::max(imageSize.width, imageSize.height);
    if (p.psfSize.width > side || p.psfSize.height > side) refuse("psfSize must not exceed the image's longer side");
    // The same count the steps make, so a refusal comes before any of them runs.
    try {
        (void)windowGridSize<T>(imageSize, p.psfSize, static_cast<T>(p.windowOverlap));
    } catch (const Status&) {
        refuse("windowOverlap is too close to 1 for this image and psfSize");
    }
}

template <typename T>
void checkKernelList(const std::deque<ImageGrid<T>>& kernels)
{
    auto refuseKernels = [](const std::string& message) { throw Status("Incorrect parameters", message, 0); };
    if (kernels.size() != 1 && kernels.size() != 3) refuseKernels("PSF kernels must come as 1 or 3 grids");
    // Each kernel is read through the grid's cell count; a short vector would overrun.
    const GeneralSize<std::size_t> kernelSize =
        kernels.front().kernels.empty() ? GeneralSize<std::size_t>{} : kernels.front().kernels.front().size();
    for (const ImageGrid<T>& grid : kernels) {
        if (grid.gridSize.isEmpty()) refuseKernels("PSF kernel grid cannot be empty");
        if (grid.gridSize != kernels.front().gridSize) refuseKernels("PSF kernel grids must have the same size");
        if (grid.kernels.size() != grid.gridSize.area())
            refuseKernels("PSF kernel grid must hold columns x rows kernels");
        for (const RawImage<T>& kernel : grid.kernels) {
            if (kernel.isEmpty() || kernel.size().isEmpty() || kernel.elementsPerPixel() != 1)
                refuseKernels("PSF kernels cannot be empty");
            if (kernel.size() != kernelSize) refuseKernels("PSF kernels must all have the same size");
            const T* values = kernel.data();
            double sum = 0;
            for (std::uint64_t i = 0; i < kernel.elementCount(); ++i) {
                if (!std::isfinite(values[i])) refuseKernels("PSF kernels must hold finite values");
                sum += values[i];
            }
            // A kernel without positive mass deconvolves its windows to black;
            // one whose mass overflows T turns its spectrum into NaN.
            if (!(sum > 0)) refuseKernels("PSF kernels must sum to more than 0");
            if (!(sum <= static_cast<double>(std::numeric_limits<T>::max())))
                refuseKernels("PSF kernels must sum to a finite number");
        }
    }
}

template void checkParameters(const CalculationParameters<float>&, WorkflowOperation, std::uint32_t);
template void checkParameters(const CalculationParameters<double>&, WorkflowOperation, std::uint32_t);
template void checkImageGeometry(const CalculationParameters<float>&, const GeneralSize<std::size_t>&);
template void checkImageGeometry(const CalculationParameters<double>&, const GeneralSize<std::size_t>&);
template void checkKernelList(const std::deque<ImageGrid<float>>&);
template void checkKernelList(const std::deque<ImageGrid<double>>&);
