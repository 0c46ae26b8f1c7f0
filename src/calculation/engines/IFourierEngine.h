#pragma once
// Two-dimensional transforms of real single-channel images and their half
// spectra. A spectrum of a w x h image is w/2 + 1 complex values wide and h
// high, row-major; forward is unscaled, backward divides by w * h. The
// virtual operations stay in this order: the GPU engine overrides the same
// slots. No virtual destructor: engines live by value in the engine set.

#include <cstddef>

#include "interface/BatchImage.h"
#include "interface/Complex.h"
#include "interface/GeneralSize.h"
#include "interface/RawImage.h"

template <typename T>
class IFourierEngine {
public:
    using Size = GeneralSize<std::size_t>;

    // 0: spectrum of image placed at (0, 0) in a zero frame of fftSize (or
    // cut to it); fftSize.width/2 + 1 by fftSize.height.
    virtual RawImage<Complex<T>> forwardFFT(const RawImage<T>& image, const Size& fftSize) = 0;
    // 1: real image of `size`; spectrum must be size.width/2 + 1 by size.height.
    // The spectrum is left unchanged.
    virtual RawImage<T> backwardFFT(const RawImage<Complex<T>>& spectrum, const Size& size) = 0;
    // 2: device batches only.
    virtual void forwardBatchFFT(const BatchImage<T>& input, const Size& size, BatchImage<Complex<T>>& output) = 0;
    // 3: device batches only.
    virtual void backwardBatchFFT(const BatchImage<Complex<T>>& input, const Size& size, BatchImage<T>& output) = 0;
    // 4: each side raised to a length this engine transforms fast.
    virtual Size fftFriendlySize(const Size& size) = 0;
};
