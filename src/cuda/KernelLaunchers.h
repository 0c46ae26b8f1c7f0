#pragma once
// What the GPU engines call to start device kernels. The MathEngine,
// PatchEngine and DeconvolutionEngine launchers are data-less members of the
// engines; the other modules have free functions. Every launch is checked: a
// refused launch throws Status "CUDA error" with the runtime's text and code
// (checkCudaStatus); an empty extent launches nothing and is no error.

#include <cstdint>
#include <type_traits>

#include "platform/Complex.h"

class MathEngineLauncher {
public:
    template <typename T>
    void launchAddKernel(const T* a, const T* b, std::uint64_t n, T* out) const;
    // Region form: dst[y * dstStride + x] += src[y * srcStride + x].
    template <typename T>
    void launchAddKernel(const T* src, std::uint64_t srcStride, std::uint64_t dstStride, std::uint64_t rows,
                         std::uint64_t cols, T* dst) const;
    template <typename T>
    void launchAddInplaceKernel(const T* src, std::uint64_t n, T* inout) const;
    template <typename T>
    void launchAddInplaceKernel(const T* src, std::uint64_t srcStride, std::uint64_t dstStride, std::uint64_t rows,
                                std::uint64_t cols, T* dst) const;
    template <typename T>
    void launchAddConstInplaceKernel(T* inout, std::uint64_t n, std::type_identity_t<T> value) const;
    // inout -= src.
    template <typename T>
    void launchSubtractInplaceKernel(const T* src, std::uint64_t n, T* inout) const;
    template <typename T>
    void launchMultiplyKernel(const T* a, const T* b, std::uint64_t n, T* out) const;
    template <typename T>
    void launchMultiplyKernel(const T* src, std::uint64_t n, T* inout) const;
    template <typename T>
    void launchMultiplyKernel(const Complex<T>* src, std::uint64_t n, Complex<T>* inout) const;
    template <typename T>
    void launchMultiplyConstInplaceKernel(T* inout, std::uint64_t n, std::type_identity_t<T> value) const;
    // inout *= conj(src).
    template <typename T>
    void launchMultiplyConjugatedKernel(const Complex<T>* src, std::uint64_t n, Complex<T>* inout) const;
    template <typename T>
    void launchDivideInplaceKernel(T* inout, std::uint64_t n, const T* divisor) const;
    template <typename T>
    void launchDivideConstInplaceKernel(T* inout, std::uint64_t n, std::type_identity_t<T> value) const;
    template <typename T>
    void launchInvertInplaceKernel(T* inout, std::uint64_t n) const;
    template <typename T>
    void launchExpKernel(T* inout, std::uint64_t n) const;
    template <typename T>
    void launchLogNKernel(const T* src, std::uint64_t n, T* out) const;
};

// Batches of patches over a window grid; the table holds (col, row) per
// window, as launchInitializeIndexesKernel writes it.
class PatchEngineLauncher {
public:
    template <typename T>
    void launchCutImagePatchesAndMultiplyKernel(const T* img, std::uint64_t imgW, std::uint64_t imgH,
                                                std::uint64_t winW, std::uint64_t winH, const std::uint64_t* table,
                                                std::uint64_t cols, std::uint64_t rows, std::uint64_t stepW,
                                                std::uint64_t stepH, std::uint32_t count, const T* weights,
                                                T* out) const;
    // out is the first patch's element (ox, oy); only the window's extent of
    // each patch is written, the rest of the patch keeps its contents.
    template <typename T>
    void launchCutImagePatchesAndPadKernel(const T* img, std::uint64_t imgW, std::uint64_t imgH,
                                           const std::uint64_t* table, std::uint64_t stepW, std::uint64_t stepH,
                                           std::uint32_t count, std::uint64_t winW, std::uint64_t winH,
                                           std::uint64_t outW, std::uint64_t outH, T* out) const;
    template <typename T>
    void launchAddPatchesToImageKernel(const T* patches, std::uint64_t pw, std::uint64_t ph, std::uint64_t offX,
                                       std::uint64_t offY, const std::uint64_t* table, std::uint64_t stepW,
                                       std::uint64_t stepH, std::uint32_t count, std::uint64_t imgW, std::uint64_t imgH,
                                       T* img) const;
    template <typename T>
    void launchMultiplyAddPatchesToImageKernel(const T* patches, std::uint64_t pw, std::uint64_t ph, const T* weights,
                                               std::uint64_t winW, std::uint64_t winH, const std::uint64_t* table,
                                               std::uint64_t cols, std::uint64_t rows, std::uint64_t stepW,
                                               std::uint64_t stepH, std::uint32_t count, std::uint64_t imgW,
                                               std::uint64_t imgH, T* img) const;
    template <typename T>
    void launchCopyKernel(const T* src, std::uint64_t n, T* dst) const;
    template <typename T>
    void launchCopyKernel(const T* src, std::uint64_t srcStride, std::uint64_t dstStride, std::uint64_t rows,
                          std::uint64_t cols, T* dst) const;
    // Zero-pads each srcW x srcH image into the top-left of a dstW x dstH one.
    template <typename T>
    void launchCopyKernel(const T* src, std::uint64_t srcW, std::uint64_t srcH, std::uint64_t count, std::uint64_t dstW,
                          std::uint64_t dstH, T* dst) const;
};

class DeconvolutionEngineLauncher {
public:
    // x = max(0, x + alpha (x - xPrev)), xPrev = the old x.
    template <typename T>
    void launchLucyRichardsonIterativeStepKernel(T* xPrev, T* x, std::uint64_t n, std::type_identity_t<T> alpha) const;
    // prior = prior * lambda + 1, image /= prior.
    template <typename T>
    void launchGradTvPriorKernel(T* prior, T* image, std::uint64_t n, std::type_identity_t<T> lambda) const;
};

// kind 0-5: lower, lowerEqual, equal, notEqual, greaterEqual, greater; any
// other kind launches nothing and leaves dst as it was.
template <typename T>
void launchMaskKernel(const T* src, std::uint64_t n, std::type_identity_t<T> value, int kind, T* dst);

// A size x size Gaussian exp(d^2 coefficient) around the centre, divided by
// its sum unless that is 0. Waits for the device.
template <typename T>
void launchGaussianKernel(std::uint64_t size, std::type_identity_t<T> coefficient, T* out);

template <typename T>
void launchInitializeKernel(T* ptr, std::uint64_t n, std::type_identity_t<T> value);
// Pair k = row * cols + col holds (col, row).
void launchInitializeIndexesKernel(std::uint64_t* table, std::uint64_t cols, std::uint64_t rows);
