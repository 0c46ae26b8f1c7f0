#pragma once
// Update steps of the iterative deconvolution, built from other engines.

#include "interface/RawImage.h"

template <typename T>
class IDeconvolutionEngine {
public:
    // x = max(0, x + alpha (x - xPrev)) in x's own buffer; xPrev then refers
    // to a new buffer holding x's entry value (its old buffer is untouched).
    virtual void lucyRichardsonIterativeStep(RawImage<T>& xPrev, RawImage<T>& x, T alpha) = 0;
    // prior = 1 + lambda prior, image = image / prior, both in place; returns image.
    virtual RawImage<T>& gradTvPrior(RawImage<T>& prior, RawImage<T>& image, T lambda) = 0;
};
