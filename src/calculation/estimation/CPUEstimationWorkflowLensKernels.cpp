// CPUEstimationWorkflow's lens kernel consistency methods: thin forwards to
// the free functions, which hold the logic and are tested on their own.

#include "calculation/estimation/CPUEstimationWorkflow.h"
#include "calculation/estimation/KernelProjection.h"
#include "calculation/estimation/KernelRegression.h"

// Gives the lens loop its kernel consistency step as methods that add the object's engine set and
// otherwise pass their arguments straight on. The sample coordinates come first, once per scale,
// and depend on the kernel size and the window layout; each projection then takes them together
// with a channel's current grid. Coordinates made for another kernel size or layout would not
// match the kernels. The "::" is needed to reach the free functions instead of these methods.
template <typename T>
KernelSampleGrids<T> CPUEstimationWorkflow<T>::kernelSampleCoordinates(const GeneralSize<std::uint64_t>& kernelSize,
                                                                       const IWindows<T>& windows) const
{
    return ::kernelSampleCoordinates<T>(kernelSize, windows);
}

// The grid is taken by non-const reference, so callers should not count on the argument staying
// unchanged. The lens loop assigns the returned grid back to the same entry.
template <typename T>
ImageGrid<T> CPUEstimationWorkflow<T>::projectKernels(ImageGrid<T>& kernels, const KernelSampleGrids<T>& coordinates,
                                                      const CalculationParameters<T>& params) const
{
    return ::projectKernels<T>(engineSet, kernels, coordinates, params);
}

template <typename T>
RawImage<T> CPUEstimationWorkflow<T>::kernelRegression(const RawImage<T>& x, const RawImage<T>& y,
                                                       const RawImage<T>& scales, const RawImage<T>& z,
                                                       const RawImage<T>& h, int kernelType,
                                                       const CalculationParameters<T>& params) const
{
    return ::kernelRegression<T>(engineSet, x, y, scales, z, h, kernelType, params);
}

#define VELK_INSTANTIATE(T)                                                                                            \
    template KernelSampleGrids<T> CPUEstimationWorkflow<T>::kernelSampleCoordinates(const GeneralSize<std::uint64_t>&, \
                                                                                    const IWindows<T>&) const;         \
    template ImageGrid<T> CPUEstimationWorkflow<T>::projectKernels(ImageGrid<T>&, const KernelSampleGrids<T>&,         \
                                                                   const CalculationParameters<T>&) const;             \
    template RawImage<T> CPUEstimationWorkflow<T>::kernelRegression(                                                   \
        const RawImage<T>&, const RawImage<T>&, const RawImage<T>&, const RawImage<T>&, const RawImage<T>&, int,       \
        const CalculationParameters<T>&) const;
// Sources that see only the header can link these methods for float and double and for no other
// type.
VELK_INSTANTIATE(float)
VELK_INSTANTIATE(double)
#undef VELK_INSTANTIATE
