/*
 * Builds comparison masks and replaces pixels beyond a level on the device. Both single-image
 * thresholds end in one helper, which checks the sizes, launches the kernel and turns a non-zero
 * status into an exception. The patch forms first bring the patches to the device and then run the
 * CPU engine's loop, which comes back here through the virtual thresholdToValue.
 */
#include "cuda/CudaMaskEngine.h"

#include "cuda/KernelLaunchTable.h"
#include "cuda/KernelLaunchers.h"
#include "interface/GpuCalls.h"
#include "interface/Status.h"

namespace {

// Compares the sides and not just the area: 2 x 8 and 4 x 4 both have 16 pixels but are refused.
// The kernel gets a single count, the source's, so a smaller destination would be written past its
// end.
template <typename T>
void checkSameSize(const RawImage<T>& source, const RawImage<T>& destination)
{
    if (source.size() != destination.size())
        throw Status("Incorrect parameters", "threshold: arguments must have the same size", 0);
}

template <typename T>
void thresholdOnDevice(const RawImage<T>& source, RawImage<T>& destination, T level, int side, T value)
{
    checkSameSize(source, destination);
    const T* in = source.deviceData();
    T* out = destination.deviceData();
    // The side becomes a flag: belowSide gives true and each other value gives false, without a
    // range check.
    const int status = launchOrNoDevice(kernelLaunches<T>().mask.threshold, in, out, source.size().area(), level,
                                        side == IMaskEngine<T>::belowSide, value);
    if (status != 0) throw Status("Error occurred when thresholding matrix", "Threshold returned an error", status);
}

}  // namespace

template <typename T>
CudaMaskEngine<T>::CudaMaskEngine(ICalculationStepsDelegate<T>* delegate)
    : IPPMaskEngine<T>(delegate),
      delegate(delegate)
{
}

template <typename T>
RawImage<T> CudaMaskEngine<T>::compare(const RawImage<T>& a, T threshold, int kind)
{
    // The kernel launch would skip an unknown kind and hand back a mask nobody wrote.
    if (kind < 0 || kind > 5) throw Status("Incorrect parameters", "compare: comparison kind must be 0 to 5", 0);
    RawImage<T> mask(a.size());
    launchMaskKernel(a.deviceData(), a.size().area(), threshold, kind, mask.deviceData());
    return mask;
}

// Empty patches have no pixels to move and are passed over.
template <typename T>
void CudaMaskEngine<T>::patchesToDevice(const ImageGrid<T>& grid)
{
    // A host-current patch's copy would take a device block of its own, and
    // an in-place result would stay there, lost to the grid.
    for (const RawImage<T>& patch : grid.kernels)
        if (patch.size().area()) patch.deviceData();
}

template <typename T>
ImageGrid<T> CudaMaskEngine<T>::thresholdToValuePatches(const ImageGrid<T>& grid, T level, int side, T value)
{
    patchesToDevice(grid);
    return IPPMaskEngine<T>::thresholdToValuePatches(grid, level, side, value);
}

template <typename T>
void CudaMaskEngine<T>::thresholdToValuePatchesInplace(ImageGrid<T>& grid, T level, int side, T value)
{
    // Has to come before the base call, which makes its copies of the patches.
    patchesToDevice(grid);
    IPPMaskEngine<T>::thresholdToValuePatchesInplace(grid, level, side, value);
}

template <typename T>
void CudaMaskEngine<T>::thresholdToValue(const RawImage<T>& source, RawImage<T>& destination, T level, int side,
                                         T value)
{
    thresholdOnDevice(source, destination, level, side, value);
}

// The level is also the replacement value, so replaced pixels land exactly on it: with level 5 on
// the below side, a 3 becomes 5.
template <typename T>
void CudaMaskEngine<T>::threshold(const RawImage<T>& source, RawImage<T>& destination, T level, int side)
{
    thresholdOnDevice(source, destination, level, side, level);
}

template class CudaMaskEngine<float>;
template class CudaMaskEngine<double>;
