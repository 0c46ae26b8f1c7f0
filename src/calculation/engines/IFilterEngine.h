#pragma once
// Filters over whole images: zero-extended convolutions, Gaussian and
// derivative filters, the edge mask, the bilateral filter, shock filters and
// non-local-means denoising. Images are read as one plane of width x height
// values unless an operation says otherwise; failures are thrown as Status.

#include <cstddef>
#include <deque>

#include "interface/GeneralSize.h"
#include "interface/RawImage.h"

template <typename T>
class IFilterEngine {
public:
    using Size = GeneralSize<std::size_t>;

    // Zero-extended convolution with a one-row kernel (anchor floor(k / 2)).
    virtual RawImage<T> rowFilter(const RawImage<T>& image, const RawImage<T>& kernel) = 0;
    // Zero-extended convolution with a one-column kernel (anchor floor(k / 2)).
    virtual RawImage<T> columnFilter(const RawImage<T>& image, const RawImage<T>& kernel) = 0;
    // Sum of the zero-extended image over a kernelSize window (not normalised).
    virtual RawImage<T> lowpassFilter(const RawImage<T>& image, const Size& kernelSize) = 0;
    virtual RawImage<T> edgeMask(const RawImage<T>& image, T level) = 0;
    virtual RawImage<T> gaussianBlur(const RawImage<T>& image, std::size_t kernelSize, T sigma) = 0;
    // Blurs into the argument's own buffer; the result shares it.
    virtual RawImage<T> gaussianBlurShared(RawImage<T>& image, std::size_t kernelSize, T sigma) = 0;
    // Five-tap derivative along y for direction 3, along x otherwise.
    virtual RawImage<T> derivativeFilter(const RawImage<T>& image, int direction) = 0;
    virtual RawImage<T> bilateralFilter(const RawImage<T>& image, int radius, T spatialSigma, T rangeSigma) = 0;
    // The shock filters re-point (shock, shockImages) or overwrite
    // (shockChannels) their image argument with each step's result.
    virtual RawImage<T> shock(RawImage<T>& image, int iterations, double dt, int gridSpacing, int method,
                              const Size& patchSize) = 0;
    virtual std::deque<RawImage<T>> shockImages(std::deque<RawImage<T>>& images, int iterations, double dt,
                                                int gridSpacing, int method, const Size& patchSize) = 0;
    virtual RawImage<T> shockChannels(RawImage<T>& image, int iterations, double dt, int gridSpacing, int method,
                                      const Size& patchSize) = 0;
    // Non-local means on a YCbCr float image of 3 values per pixel, in both
    // engine precisions.
    virtual RawImage<float> denoising(const RawImage<float>& image, int radius, float intensity, float luma,
                                      float lumaScale, float chroma, float chromaScale) = 0;
};
