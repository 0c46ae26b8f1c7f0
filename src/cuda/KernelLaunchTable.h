#pragma once
// The launch functions of the six device modules, one table per module and
// element type. installCudaKernels fills them from the nvcc-built modules;
// without the toolkit they stay empty and every launch answers "no device".
// Tests put the emulated device's table in front (setKernelLaunchTableOverride).
//
// Each entry takes its kernel's parameters in the kernel's order, works out
// the grid, starts one kernel and returns the runtime status (0: launched or
// nothing to launch).

#include <cstdint>

#include "platform/Complex.h"

template <typename T>
struct MathEngineLaunches {
    int (*add)(const T* a, const T* b, std::uint64_t n, T* out) = nullptr;
    int (*addRegion)(const T* src, std::uint64_t srcStride, std::uint64_t dstStride, std::uint64_t rows,
                     std::uint64_t cols, T* dst) = nullptr;
    int (*addInplace)(const T* src, std::uint64_t n, T* inout) = nullptr;
    int (*addInplaceRegion)(const T* src, std::uint64_t srcStride, std::uint64_t dstStride, std::uint64_t rows,
                            std::uint64_t cols, T* dst) = nullptr;
    int (*addConstInplace)(T* inout, std::uint64_t n, T value) = nullptr;
    int (*subtractInplace)(const T* src, std::uint64_t n, T* inout) = nullptr;
    int (*multiply)(const T* a, const T* b, std::uint64_t n, T* out) = nullptr;
    int (*multiplyInplace)(const T* src, std::uint64_t n, T* inout) = nullptr;
    int (*multiplyConstInplace)(T* inout, std::uint64_t n, T value) = nullptr;
    int (*divideInplace)(T* inout, std::uint64_t n, const T* divisor) = nullptr;
    int (*divideConstInplace)(T* inout, std::uint64_t n, T value) = nullptr;
    int (*invertInplace)(T* inout, std::uint64_t n) = nullptr;
    int (*exp)(T* inout, std::uint64_t n) = nullptr;
    int (*logN)(const T* src, std::uint64_t n, T* out) = nullptr;
    int (*multiplyComplex)(const Complex<T>* src, std::uint64_t n, Complex<T>* inout) = nullptr;
    int (*multiplyConjugated)(const Complex<T>* src, std::uint64_t n, Complex<T>* inout) = nullptr;
};

// Indexed by MaskKind (MaskEngineBodies.h).
template <typename T>
struct MaskEngineLaunches {
    int (*mask[6])(const T* src, std::uint64_t n, T value, T* dst) = {};
};

template <typename T>
struct PatchEngineLaunches {
    int (*cutImagePatchesAndMultiply)(const T* img, std::uint64_t imgW, std::uint64_t imgH, std::uint64_t winW,
                                      std::uint64_t winH, const std::uint64_t* table, std::uint64_t cols,
                                      std::uint64_t rows, std::uint64_t stepW, std::uint64_t stepH, std::uint32_t count,
                                      const T* weights, T* out) = nullptr;
    int (*cutImagePatchesAndPad)(const T* img, std::uint64_t imgW, std::uint64_t imgH, const std::uint64_t* table,
                                 std::uint64_t stepW, std::uint64_t stepH, std::uint32_t count, std::uint64_t winW,
                                 std::uint64_t winH, std::uint64_t outW, std::uint64_t outH, T* out) = nullptr;
    int (*addPatchesToImage)(const T* patches, std::uint64_t pw, std::uint64_t ph, std::uint64_t offX,
                             std::uint64_t offY, const std::uint64_t* table, std::uint64_t stepW, std::uint64_t stepH,
                             std::uint32_t count, std::uint64_t imgW, std::uint64_t imgH, T* img) = nullptr;
    int (*multiplyAddPatchesToImage)(const T* patches, std::uint64_t pw, std::uint64_t ph, const T* weights,
                                     std::uint64_t winW, std::uint64_t winH, const std::uint64_t* table,
                                     std::uint64_t cols, std::uint64_t rows, std::uint64_t stepW, std::uint64_t stepH,
                                     std::uint32_t count, std::uint64_t imgW, std::uint64_t imgH, T* img) = nullptr;
    int (*copy)(const T* src, std::uint64_t n, T* dst) = nullptr;
    int (*copyRegion)(const T* src, std::uint64_t srcStride, std::uint64_t dstStride, std::uint64_t rows,
                      std::uint64_t cols, T* dst) = nullptr;
    int (*copyBatch)(const T* src, std::uint64_t srcW, std::uint64_t srcH, std::uint64_t count, std::uint64_t dstW,
                     std::uint64_t dstH, T* dst) = nullptr;
};

template <typename T>
struct MiscEngineLaunches {
    int (*initialize)(T* ptr, std::uint64_t n, T value) = nullptr;
};

// The raw kernel launch; launchGaussianKernel adds the sum and the division.
template <typename T>
struct FilterEngineLaunches {
    int (*gaussian)(std::uint64_t size, std::uint64_t centre, T coefficient, T* out, T* sum) = nullptr;
};

template <typename T>
struct DeconvolutionEngineLaunches {
    int (*lucyRichardsonIterativeStep)(T* xPrev, T* x, std::uint64_t n, T alpha, T floor) = nullptr;
    int (*gradTvPrior)(T* prior, T* image, std::uint64_t n, T lambda) = nullptr;
};

template <typename T>
struct ModuleLaunches {
    MathEngineLaunches<T> math;
    MaskEngineLaunches<T> mask;
    PatchEngineLaunches<T> patch;
    MiscEngineLaunches<T> misc;
    FilterEngineLaunches<T> filter;
    DeconvolutionEngineLaunches<T> deconvolution;
};

struct KernelLaunchTable {
    ModuleLaunches<float> floats;
    ModuleLaunches<double> doubles;
    int (*initializeIndexes)(std::uint64_t* table, std::uint64_t cols, std::uint64_t rows) = nullptr;
};

// The table in use: the override when a test set one, else the installed one.
const KernelLaunchTable& kernelLaunchTable();
template <typename T>
const ModuleLaunches<T>& kernelLaunches();
template <>
inline const ModuleLaunches<float>& kernelLaunches<float>()
{
    return kernelLaunchTable().floats;
}
template <>
inline const ModuleLaunches<double>& kernelLaunches<double>()
{
    return kernelLaunchTable().doubles;
}

// Set once by installCudaKernels, before any device work.
void installKernelLaunchTable(const KernelLaunchTable& table);
// Not owned; nullptr restores the installed table.
void setKernelLaunchTableOverride(const KernelLaunchTable* table);
