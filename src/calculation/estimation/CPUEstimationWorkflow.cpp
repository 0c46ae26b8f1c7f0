/*
 * Builds the kernel grids that estimation starts from, either uniform kernels or the host's start
 * kernels checked and resampled to the requested size. The per-channel list repeats one such grid,
 * so the checks and the resampling run once per list.
 */
#include "calculation/estimation/CPUEstimationWorkflow.h"

#include <cmath>

#include "calculation/engines/ICalculationStepsDelegate.h"
#include "calculation/engines/IResizeEngine.h"

template <typename T>
ImageGrid<T> CPUEstimationWorkflow<T>::initialKernel(const GeneralSize<std::size_t>& size,
                                                     const CalculationParameters<T>& parameters) const
{
    const ImageGrid<T>& start = parameters.estimation.initialKernels;
    if (start.gridSize.isEmpty()) {
        // Each uniform kernel sums to 1: a 5 x 5 size gives 25 values of 0.04.
        const T value = T(1) / static_cast<T>(size.area());
        return ImageGrid<T>(RawImage<T>(size, value), parameters.windowGrid);
    }
    // The host's start grid is read cell by cell through its grid size, and its
    // values seed every scale: a short list or a NaN would run through to the result.
    auto refuse = [](const char* message) { throw Status("Incorrect configuration parameters", message, 0); };
    // Checked before the loop and the resampling, so a grid size of 3 x 2 with five kernels is
    // refused here.
    if (start.kernels.size() != start.gridSize.area())
        refuse("estimation.initialKernels must hold columns x rows kernels");
    for (const RawImage<T>& kernel : start.kernels) {
        if (kernel.isEmpty() || kernel.size().isEmpty() || kernel.elementsPerPixel() != 1)
            refuse("estimation.initialKernels cannot hold empty kernels");
        const T* values = kernel.data();
        for (std::uint64_t i = 0; i < kernel.elementCount(); ++i)
            if (!std::isfinite(values[i])) refuse("estimation.initialKernels must hold finite values");
    }
    // Mode 1 is linear. The sums are not rescaled here after the change of size.
    return engineSet->resizeEngine()->resizePatches(start, size, 1);
}

template <typename T>
std::deque<ImageGrid<T>> CPUEstimationWorkflow<T>::initialKernelArray(const GeneralSize<std::size_t>& size,
                                                                      const CalculationParameters<T>& parameters,
                                                                      std::int32_t count) const
{
    // A negative count cast to size_t would ask for a huge list, so it yields an empty one.
    std::deque<ImageGrid<T>> grids(count > 0 ? static_cast<std::size_t>(count) : 0);
    const ImageGrid<T> grid = initialKernel(size, parameters);
    for (ImageGrid<T>& g : grids) g = grid;
    return grids;
}

// Instantiates just the members whose definitions are visible here; those defined in other source
// files need their own instantiations there.
template class CPUEstimationWorkflow<float>;
template class CPUEstimationWorkflow<double>;
