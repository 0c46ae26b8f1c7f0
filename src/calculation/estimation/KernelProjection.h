#pragma once
// Makes one channel's lens kernel grid consistent across the image: every
// value of every usable kernel is a sample at (radial offset, tangential
// offset, window radius), kernel regression re-estimates the value at every
// element of every window, and the results are unpacked into unit-sum
// kernels. Windows whose kernel is unusable (sum NaN or not above 0) give no
// samples and still receive a kernel from their neighbours.
//
// Cells are row-major (x + gw * y) in every grid; inside, a cell's samples sit
// at slot gh * x + y, and element (i, j) of a kernel at position i * kh + j of
// its slot (the transpose read row by row).
//
// Threads: the passes run one task per cell on the parallel engine; each task
// writes only its own slot, and the one shared flag (some cell unusable) is
// set under a lock owned by the call.

#include <cstddef>

#include "calculation/engines/ICalculationStepsDelegate.h"
#include "calculation/estimation/KernelSampleCoordinates.h"
#include "interface/CalculationParameters.h"
#include "interface/GeneralSize.h"
#include "interface/ImageGrid.h"
#include "interface/RawImage.h"

// Gaussian widths of the regression: pixels along and across the radial
// direction, and pixels of window radius.
inline constexpr double projectionScales[3] = {0.3, 0.3, 150.0};

template <typename T>
struct KernelSamples {
    RawImage<T> points;  // N x 3: radial offset, tangential offset, radius
    RawImage<T> values;  // N x 1
    bool anyUnusable = false;
};

// Every cell's samples at its slot; an unusable cell's rows hold NaN.
template <typename T>
KernelSamples<T> gatherKernelSamples(ICalculationStepsDelegate<T>* delegate, const ImageGrid<T>& kernels,
                                     const KernelSampleGrids<T>& coordinates);

// N x 3 query points: every cell's coordinates at its slot, usable or not.
template <typename T>
RawImage<T> gatherWindowCoordinates(ICalculationStepsDelegate<T>* delegate, const KernelSampleGrids<T>& coordinates,
                                    const GeneralSize<std::size_t>& gridSize);

// The search box's half-widths (1 x 3) from the usable samples (N' >= 1
// rows): one population deviation of each offset, and in radius the widest
// gap between distinct sampled radii, at least the smallest sampled radius
// and the distance from the largest to the largest query radius.
template <typename T>
RawImage<T> projectionBoxHalfWidths(const RawImage<T>& samplePoints, const RawImage<T>& queryPoints);

// values: one regressed value per query point, N x 1. Each cell's kernel is
// divided by its sum, or all zeros when that sum is NaN or not above 0.
template <typename T>
ImageGrid<T> unpackProjectedKernels(ICalculationStepsDelegate<T>* delegate, const RawImage<T>& values,
                                    const GeneralSize<std::size_t>& gridSize,
                                    const GeneralSize<std::size_t>& kernelSize);

// Empties `kernels` once their samples are gathered; the caller puts the
// result in its place. params go on to the regression.
template <typename T>
ImageGrid<T> projectKernels(ICalculationStepsDelegate<T>* delegate, ImageGrid<T>& kernels,
                            const KernelSampleGrids<T>& coordinates, const CalculationParameters<T>& params);
