#pragma once
// The one rule for turning an estimated kernel into a unit-sum one, shared by
// both estimation paths: a kernel whose sum is NaN or not above 0 is unusable
// and becomes all zeros instead of being divided by its sum.

#include <cmath>
#include <cstddef>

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
