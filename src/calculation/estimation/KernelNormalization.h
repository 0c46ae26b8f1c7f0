#pragma once
// The one rule for turning an estimated kernel into a unit-sum one, shared by
// both estimation paths: a kernel whose sum is NaN or not above 0 is unusable
// and becomes all zeros instead of being divided by its sum.

#include <cmath>
#include <cstddef>

#include "interface/ImageGrid.h"
#include "interface/RawImage.h"

template <typename T>
bool isUsableKernel(const RawImage<T>& kernel)
{
    if (kernel.isEmpty()) return false;
    const T* k = kernel.data();
    double sum = 0;
    for (std::size_t i = 0; i < kernel.elementCount(); ++i) sum += k[i];
    return std::isfinite(sum) && sum > 0;
}

template <typename T>
RawImage<T> normalizedKernel(const RawImage<T>& kernel)
{
    RawImage<T> result(kernel.size(), T(0));
    if (!isUsableKernel(kernel)) return result;
    const T* k = kernel.data();
    T* r = result.data();
    double sum = 0;
    for (std::size_t i = 0; i < kernel.elementCount(); ++i) sum += k[i];
    for (std::size_t i = 0; i < kernel.elementCount(); ++i) r[i] = static_cast<T>(k[i] / sum);
    return result;
}

// Every kernel of a grid by the rule above. The kernels that enter a scale
// (the start kernels, or the last scale's resampled to the new size) pass
// through it too: with no iteration, or when no step at a scale finds a
// usable kernel, they are what leaves the estimation.
template <typename T>
ImageGrid<T> normalizedGrid(ImageGrid<T> grid)
{
    for (RawImage<T>& kernel : grid.kernels) kernel = normalizedKernel(kernel);
    return grid;
}
