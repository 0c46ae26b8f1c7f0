#pragma once
// Where every kernel sample of every lens window sits in the coordinates in
// which a lens PSF varies smoothly: the window's distance from the image
// centre, and the sample's offset along and across the radial direction
// through the window.

#include <cstdint>

#include "calculation/olamat/Windows.h"
#include "interface/GeneralSize.h"
#include "interface/ImageGrid.h"

// Four grids over the window grid (row-major, window (i, j) at i + gw * j),
// each image one channel of the kernel-sample size.
template <typename T>
struct KernelSampleGrids {
    ImageGrid<T> angle;             // the window's direction from the image centre, radians
    ImageGrid<T> radius;            // the window centre's distance from the image centre, pixels
    ImageGrid<T> radialOffset;      // X cos(theta) - Y sin(theta)
    ImageGrid<T> tangentialOffset;  // |X sin(theta) + Y cos(theta)|
};

// X counts columns from the kernel centre to the right, Y rows upwards. Kernel
// sides must be equal ("Size mismatch" otherwise).
template <typename T>
KernelSampleGrids<T> kernelSampleCoordinates(const GeneralSize<std::uint64_t>& kernelSize, const IWindows<T>& windows);
