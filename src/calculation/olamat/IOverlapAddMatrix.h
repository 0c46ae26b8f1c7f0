#pragma once
// The spatially varying blur as an operator: a grid of overlapping weighted
// windows, one PSF per window, applied by overlap-add. The slots stay in this
// order.

#include <cstdint>

#include "interface/ImageGrid.h"
#include "interface/RawImage.h"

template <typename T>
class IOverlapAddMatrix {
public:
    // 1: A x, or A^T x when transposed. Safe to call from several threads at
    // once on one operator (the products keep no per-call state in it).
    virtual RawImage<T> mtimes(const RawImage<T>& x) const = 0;
    // 2: the held image blurred window by window with the kernels' cells.
    virtual RawImage<T> mtimesPsfArray(const ImageGrid<T>& kernels) const = 0;
    // 3: transposed operator holding an image, times y: one PSF-size kernel per window.
    virtual ImageGrid<T> mtimesToPsfArray(const RawImage<T>& y) const = 0;
    // 4: toggles the transposed flag; not while a product runs.
    virtual IOverlapAddMatrix& transpose() = 0;
    // 5-8: the deconvolutions and the saturated-region blend.
    virtual RawImage<T> regularizedDeconvolution(const RawImage<T>& image, const RawImage<T>& gradientX,
                                                 const RawImage<T>& gradientY, bool checkCancel, T weight, T epsilon,
                                                 bool useGradients) = 0;
    virtual RawImage<T> fastDeconvolution(const RawImage<T>& observed, bool checkCancel, T lambda, T alpha) = 0;
    virtual RawImage<T> lucyRichardsonDeconvolution(const RawImage<T>& observed, bool reportProgress, T weight,
                                                    std::uint64_t iterations) = 0;
    virtual RawImage<T> blendSaturatedRegions(const RawImage<T>& image) = 0;
    // 9
    virtual ~IOverlapAddMatrix() = default;
};
