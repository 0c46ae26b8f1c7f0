#pragma once
// Per-thread work of the DeconvolutionEngine module's kernels, the CPU
// engine's steps up to the rounding of one fused multiply-add.

#include <cmath>

#include "cuda/DeviceCode.h"

// x = max(floor, x + alpha (x - xPrev)), xPrev = the old x; a NaN step is kept.
template <typename T>
VELK_DEVICE void lucyRichardsonIterativeStepBody(u64 i, T* xPrev, T* x, u64 n, T alpha, T floor)
{
    if (i >= n) return;
    const T old = x[i];
    const T t = std::fma(old - xPrev[i], alpha, old);
    xPrev[i] = old;
    x[i] = t < floor ? floor : t;
}

// prior = prior * lambda + 1, then image = image / prior.
template <typename T>
VELK_DEVICE void gradTvPriorBody(u64 i, T* prior, T* image, u64 n, T lambda)
{
    if (i >= n) return;
    const T d = std::fma(prior[i], lambda, T(1));
    image[i] = image[i] / d;
    prior[i] = d;
}
