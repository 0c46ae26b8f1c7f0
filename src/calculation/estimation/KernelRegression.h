#pragma once
// Nadaraya-Watson regression of scattered samples at query points: Gaussian
// weights of the scaled coordinate differences, summed over the samples
// inside a box around each query, which a k-d tree finds.
//
// Threads: kernelRegression runs the queries in runs on the parallel engine;
// each task searches the shared tree into lists of its own and writes only
// its queries' results. Everything else reads shared inputs.

#include <cstdint>
#include <vector>

#include "calculation/engines/ICalculationStepsDelegate.h"
#include "calculation/estimation/KDTree.h"
#include "interface/CalculationParameters.h"
#include "interface/RawImage.h"

// The weight a query gives to a sample whose scaled coordinate differences
// are one row of `differences` (n rows of d values). Type 1: exp(-|u|^2 / 2);
// type 2 (d >= 4): the Gaussian of the first three columns times
// exp(-cos^2(u_3) / 2). Returns n x 1.
template <typename T>
RawImage<T> kernelFunction(const RawImage<T>& differences, int type);

// The indices of the tree's points inside [low, high] (one value per
// dimension), in the tree's order. Infinite lower bounds are clamped to the
// float range with a warning line.
template <typename T>
std::vector<std::int32_t> getPointsInRange(const KDTree& tree, const T* low, const T* high);

// x: N x d sample coordinates (one sample per row), y: N x 1 values,
// scales: 1 x d Gaussian widths, z: M x d query points, h: 1 x d box
// half-widths in the units of x. Returns M x 1. Samples with a NaN
// coordinate or value are left out with one warning line.
template <typename T>
RawImage<T> kernelRegression(ICalculationStepsDelegate<T>* delegate, const RawImage<T>& x, const RawImage<T>& y,
                             const RawImage<T>& scales, const RawImage<T>& z, const RawImage<T>& h, int kernelType,
                             const CalculationParameters<T>& params);

// The weight sum that stands in for an exact 0: the smallest normal float.
inline constexpr float lowestRegressionWeight = 1.17549435e-38f;
