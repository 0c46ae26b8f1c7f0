#include "calculation/estimation/CPUEstimationWorkflow.h"

#include "calculation/engines/ICalculationStepsDelegate.h"
#include "calculation/engines/IResizeEngine.h"

template <typename T>
ImageGrid<T> CPUEstimationWorkflow<T>::initialKernel(const GeneralSize<std::size_t>& size,
                                                     const CalculationParameters<T>& parameters) const
{
    const ImageGrid<T>& start = parameters.estimation.initialKernels;
    if (start.gridSize.isEmpty()) {
        const T value = T(1) / static_cast<T>(size.area());
        return ImageGrid<T>(RawImage<T>(size, value), parameters.windowGrid);
    }
    return engineSet->resizeEngine()->resizePatches(start, size, 1);
}

template <typename T>
std::deque<ImageGrid<T>> CPUEstimationWorkflow<T>::initialKernelArray(const GeneralSize<std::size_t>& size,
                                                                      const CalculationParameters<T>& parameters,
                                                                      std::int32_t count) const
{
    std::deque<ImageGrid<T>> grids(count > 0 ? static_cast<std::size_t>(count) : 0);
    const ImageGrid<T> grid = initialKernel(size, parameters);
    for (ImageGrid<T>& g : grids) g = grid;
    return grids;
}

template class CPUEstimationWorkflow<float>;
template class CPUEstimationWorkflow<double>;
