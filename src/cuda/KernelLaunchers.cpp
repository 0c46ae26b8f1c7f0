/*
 * Forwards typed launch calls to the function pointers of the kernel launch table in use and
 * passes the resulting status to checkCudaStatus. The table is looked up again for each launch, so
 * a newly set override takes effect with the next call. Two launchers do more than forward:
 * launchMaskKernel drops kinds outside its range, and launchGaussianKernel also fetches the sum of
 * the values from the device and divides by it. The explicit instantiations at the end fix the
 * element types that other translation units can link to.
 */
#include "cuda/KernelLaunchers.h"

#include "cuda/KernelLaunchTable.h"
#include "interface/GpuCalls.h"
#include "platform/CudaRuntime.h"

namespace {

// A module that was not built (no toolkit) has no device to run on.
template <typename... P, typename... A>
void launchChecked(int (*launch)(P...), A... arguments)
{
    // The parameter types come from the function pointer and the argument types from the call, as
    // two separate packs, so an argument may convert to its parameter's type. An empty entry takes
    // the same reporting path as a launch that failed.
    checkCudaStatus(launch ? launch(arguments...) : cudaStatusNoDevice);
}

// The reference points into whichever table is in use at this moment. Fetch it afresh for each
// launch rather than keeping it, since setKernelLaunchTableOverride may put another table in
// front.
template <typename T>
const MathEngineLaunches<T>& math()
{
    return kernelLaunches<T>().math;
}
// Looks up the patch entries under the same rule as math: one fetch, one launch.
template <typename T>
const PatchEngineLaunches<T>& patch()
{
    return kernelLaunches<T>().patch;
}

}  // namespace

// The flat form: a single length n serves both inputs and the output, so all three blocks need
// room for n values.
template <typename T>
void MathEngineLauncher::launchAddKernel(const T* a, const T* b, std::uint64_t n, T* out) const
{
    launchChecked(math<T>().add, a, b, n, out);
}
// The region form, told apart from the flat one by its argument count. Each side has its own
// stride, so blocks of different widths can be combined. Rows come before columns here, whereas
// the patch launchers pass the grid as columns, then rows.
template <typename T>
void MathEngineLauncher::launchAddKernel(const T* src, std::uint64_t srcStride, std::uint64_t dstStride,
                                         std::uint64_t rows, std::uint64_t cols, T* dst) const
{
    launchChecked(math<T>().addRegion, src, srcStride, dstStride, rows, cols, dst);
}
// Only the last pointer is written; the source is const and comes first.
template <typename T>
void MathEngineLauncher::launchAddInplaceKernel(const T* src, std::uint64_t n, T* inout) const
{
    launchChecked(math<T>().addInplace, src, n, inout);
}
// Has the same parameter list as the region form of launchAddKernel but uses another table entry.
// The compiler cannot notice if the two entries are exchanged, so check the entry name when
// editing either.
template <typename T>
void MathEngineLauncher::launchAddInplaceKernel(const T* src, std::uint64_t srcStride, std::uint64_t dstStride,
                                                std::uint64_t rows, std::uint64_t cols, T* dst) const
{
    launchChecked(math<T>().addInplaceRegion, src, srcStride, dstStride, rows, cols, dst);
}
// type_identity_t keeps the value out of template deduction, so T comes from the pointer alone. A
// call with a float pointer and the literal 0.5 then converts the value to float; with a plain T
// the two deductions, float and double, would clash. The other launchers that take a scalar rely
// on the same device.
template <typename T>
void MathEngineLauncher::launchAddConstInplaceKernel(T* inout, std::uint64_t n, std::type_identity_t<T> value) const
{
    launchChecked(math<T>().addConstInplace, inout, n, value);
}
// The operand order matters here, unlike for addition: src is the const operand and inout the
// block that is updated.
template <typename T>
void MathEngineLauncher::launchSubtractInplaceKernel(const T* src, std::uint64_t n, T* inout) const
{
    launchChecked(math<T>().subtractInplace, src, n, inout);
}
// Writes to a separate output, so both factors stay const; the overload with one source updates
// its second block instead.
template <typename T>
void MathEngineLauncher::launchMultiplyKernel(const T* a, const T* b, std::uint64_t n, T* out) const
{
    launchChecked(math<T>().multiply, a, b, n, out);
}
// Real element-wise product in place. Complex pointers would fit this template too, with T taken
// as the complex type, but the overload below is more specialised and wins.
template <typename T>
void MathEngineLauncher::launchMultiplyKernel(const T* src, std::uint64_t n, T* inout) const
{
    launchChecked(math<T>().multiplyInplace, src, n, inout);
}
// Chosen by overload resolution for complex blocks, with T as the real type. That matters because
// kernelLaunches is defined for float and double only, so a lookup with a complex T would not
// link. Here n goes with pointers to complex values, not to their real parts.
template <typename T>
void MathEngineLauncher::launchMultiplyKernel(const Complex<T>* src, std::uint64_t n, Complex<T>* inout) const
{
    launchChecked(math<T>().multiplyComplex, src, n, inout);
}
// Goes to multiplyConstInplace, which takes the block first and the factor last; multiplyInplace
// above takes its source first.
template <typename T>
void MathEngineLauncher::launchMultiplyConstInplaceKernel(T* inout, std::uint64_t n,
                                                          std::type_identity_t<T> value) const
{
    launchChecked(math<T>().multiplyConstInplace, inout, n, value);
}
// Shares its signature with the complex product, so only the entry name selects conjugation. The
// name differs from launchMultiplyKernel because overloading could not tell the two apart.
template <typename T>
void MathEngineLauncher::launchMultiplyConjugatedKernel(const Complex<T>* src, std::uint64_t n, Complex<T>* inout) const
{
    launchChecked(math<T>().multiplyConjugated, src, n, inout);
}
// The block to update comes first and the divisor last, the reverse of
// launchSubtractInplaceKernel. With two writable pointers a swapped call would still compile and
// overwrite the divisor.
template <typename T>
void MathEngineLauncher::launchDivideInplaceKernel(T* inout, std::uint64_t n, const T* divisor) const
{
    launchChecked(math<T>().divideInplace, inout, n, divisor);
}
// Also the last step of launchGaussianKernel, which passes size * size as n and the sum of the
// values as the divisor.
template <typename T>
void MathEngineLauncher::launchDivideConstInplaceKernel(T* inout, std::uint64_t n, std::type_identity_t<T> value) const
{
    launchChecked(math<T>().divideConstInplace, inout, n, value);
}
// Has no operand besides the block itself, so the former values are gone afterwards; copy them
// first if they are still needed.
template <typename T>
void MathEngineLauncher::launchInvertInplaceKernel(T* inout, std::uint64_t n) const
{
    launchChecked(math<T>().invertInplace, inout, n);
}
// Works in place, while launchLogNKernel below reads one block and writes another.
template <typename T>
void MathEngineLauncher::launchExpKernel(T* inout, std::uint64_t n) const
{
    launchChecked(math<T>().exp, inout, n);
}
// The source is const and the result goes to out, so the input can still be used after the launch.
template <typename T>
void MathEngineLauncher::launchLogNKernel(const T* src, std::uint64_t n, T* out) const
{
    launchChecked(math<T>().logN, src, n, out);
}

// The grid's columns and rows travel with the weights: both weighted patch launches take them, the
// unweighted ones do not. They are what tells edge windows from inner ones when inner windows
// share weights. The sizes are a run of equal integer types, so a changed order would compile
// without complaint; keep it in line with the table entry.
template <typename T>
void PatchEngineLauncher::launchCutImagePatchesAndMultiplyKernel(const T* img, std::uint64_t imgW, std::uint64_t imgH,
                                                                 std::uint64_t winW, std::uint64_t winH,
                                                                 const std::uint64_t* table, std::uint64_t cols,
                                                                 std::uint64_t rows, std::uint64_t stepW,
                                                                 std::uint64_t stepH, std::uint32_t count,
                                                                 const T* weights, T* out) const
{
    launchChecked(patch<T>().cutImagePatchesAndMultiply, img, imgW, imgH, winW, winH, table, cols, rows, stepW, stepH,
                  count, weights, out);
}
// Window and output sizes are separate, as a window may be smaller than the padded patch it goes
// into. They follow the count here, whereas the multiplying cut takes the window size before the
// table. No padding offset is among the parameters, so a caller that wants one has to work it into
// out.
template <typename T>
void PatchEngineLauncher::launchCutImagePatchesAndPadKernel(const T* img, std::uint64_t imgW, std::uint64_t imgH,
                                                            const std::uint64_t* table, std::uint64_t stepW,
                                                            std::uint64_t stepH, std::uint32_t count,
                                                            std::uint64_t winW, std::uint64_t winH, std::uint64_t outW,
                                                            std::uint64_t outH, T* out) const
{
    launchChecked(patch<T>().cutImagePatchesAndPad, img, imgW, imgH, table, stepW, stepH, count, winW, winH, outW, outH,
                  out);
}
// The two offsets sit between the patch size and the index table. The image is the last argument
// and the only writable one.
template <typename T>
void PatchEngineLauncher::launchAddPatchesToImageKernel(const T* patches, std::uint64_t pw, std::uint64_t ph,
                                                        std::uint64_t offX, std::uint64_t offY,
                                                        const std::uint64_t* table, std::uint64_t stepW,
                                                        std::uint64_t stepH, std::uint32_t count, std::uint64_t imgW,
                                                        std::uint64_t imgH, T* img) const
{
    launchChecked(patch<T>().addPatchesToImage, patches, pw, ph, offX, offY, table, stepW, stepH, count, imgW, imgH,
                  img);
}
// Patches and weights have separate sizes, since a patch from a padded transform can be larger
// than the window its weights cover. A 256 window with a 320 transform passes both numbers.
template <typename T>
void PatchEngineLauncher::launchMultiplyAddPatchesToImageKernel(
    const T* patches, std::uint64_t pw, std::uint64_t ph, const T* weights, std::uint64_t winW, std::uint64_t winH,
    const std::uint64_t* table, std::uint64_t cols, std::uint64_t rows, std::uint64_t stepW, std::uint64_t stepH,
    std::uint32_t count, std::uint64_t imgW, std::uint64_t imgH, T* img) const
{
    launchChecked(patch<T>().multiplyAddPatchesToImage, patches, pw, ph, weights, winW, winH, table, cols, rows, stepW,
                  stepH, count, imgW, imgH, img);
}
// The three copy overloads are told apart by argument count alone: three here, six for a region,
// seven for a batch.
template <typename T>
void PatchEngineLauncher::launchCopyKernel(const T* src, std::uint64_t n, T* dst) const
{
    launchChecked(patch<T>().copy, src, n, dst);
}
// Separate strides let a region move between blocks of different widths; the flat copy cannot do
// that with its single length.
template <typename T>
void PatchEngineLauncher::launchCopyKernel(const T* src, std::uint64_t srcStride, std::uint64_t dstStride,
                                           std::uint64_t rows, std::uint64_t cols, T* dst) const
{
    launchChecked(patch<T>().copyRegion, src, srcStride, dstStride, rows, cols, dst);
}
// The count stands between the source and destination sizes, so the three numbers after src
// describe the input and the next two the output.
template <typename T>
void PatchEngineLauncher::launchCopyKernel(const T* src, std::uint64_t srcW, std::uint64_t srcH, std::uint64_t count,
                                           std::uint64_t dstW, std::uint64_t dstH, T* dst) const
{
    launchChecked(patch<T>().copyBatch, src, srcW, srcH, count, dstW, dstH, dst);
}

// Both iterates are passed as writable pointers. The table entry takes one parameter more than
// this launcher, a floor, which is fixed at zero here.
template <typename T>
void DeconvolutionEngineLauncher::launchLucyRichardsonIterativeStepKernel(T* xPrev, T* x, std::uint64_t n,
                                                                          std::type_identity_t<T> alpha) const
{
    launchChecked(kernelLaunches<T>().deconvolution.lucyRichardsonIterativeStep, xPrev, x, n, alpha, T(0));
}
// The prior comes first and the image second. Both are writable pointers of one type, so
// exchanging them would go unnoticed by the compiler.
template <typename T>
void DeconvolutionEngineLauncher::launchGradTvPriorKernel(T* prior, T* image, std::uint64_t n,
                                                          std::type_identity_t<T> lambda) const
{
    launchChecked(kernelLaunches<T>().deconvolution.gradTvPrior, prior, image, n, lambda);
}

// A kind outside 0 to 5 returns before any launch or status check: dst keeps its old contents and
// the caller gets no error. The bound must follow the length of the mask array in the launch
// table.
template <typename T>
void launchMaskKernel(const T* src, std::uint64_t n, std::type_identity_t<T> value, int kind, T* dst)
{
    // Read as unsigned, so negative kinds are out of range too.
    if (static_cast<unsigned>(kind) > 5) return;
    launchChecked(kernelLaunches<T>().mask.mask[kind], src, n, value, dst);
}

// Fills size * size values and then scales them by their sum, so a side of 5 gives 25 values that
// add up to about 1. It waits for the device in between, because the divisor has to reach the host
// before the second launch.
template <typename T>
void launchGaussianKernel(std::uint64_t size, std::type_identity_t<T> coefficient, T* out)
{
    // Allocated ahead of the try block, since there is nothing to free if this call fails.
    T* sum = static_cast<T*>(gpuMalloc(sizeof(T)));
    T hostSum = 0;
    try {
        // Fresh device memory has no defined contents, so the sum is cleared before the kernel
        // gets it.
        gpuZero(sum, sizeof(T));
        // The shift rounds the centre down: side 5 gives 2 and side 4 gives 1. The subtraction is
        // unsigned, so size must be at least 1.
        launchChecked(kernelLaunches<T>().filter.gaussian, size, (size - 1) >> 1, coefficient, out, sum);
        // A kernel launch returns before the kernel has finished; the sum is complete only after
        // this wait.
        gpuSynchronize();
        gpuCopyToHost(sum, sizeof(T), &hostSum);
    } catch (...) {
        // The first failure is the one to report.
        cudaRuntime().free(sum);
        throw;
    }
    // Freed before the division, as hostSum already holds the value; a failure in the second
    // launch then cannot leak it.
    gpuFree(sum);
    // A NaN sum divides too; only an exact zero leaves the values as they are.
    if (!(hostSum == T(0))) MathEngineLauncher().launchDivideConstInplaceKernel(out, size * size, hostSum);
}

template <typename T>
void launchInitializeKernel(T* ptr, std::uint64_t n, std::type_identity_t<T> value)
{
    launchChecked(kernelLaunches<T>().misc.initialize, ptr, n, value);
}

// Not a template: the index table holds 64-bit integers whatever the image type, so its entry sits
// beside the float and double modules, not inside them.
void launchInitializeIndexesKernel(std::uint64_t* table, std::uint64_t cols, std::uint64_t rows)
{
    launchChecked(kernelLaunchTable().initializeIndexes, table, cols, rows);
}

// The launcher templates are defined in this source file, so other translation units can link only
// to the instantiations listed here. A new launcher template or overload needs its own line, or
// its callers fail at link time.
#define VELK_LAUNCHERS(T)                                                                                            \
    template void MathEngineLauncher::launchAddKernel(const T*, const T*, std::uint64_t, T*) const;                  \
    template void MathEngineLauncher::launchAddKernel(const T*, std::uint64_t, std::uint64_t, std::uint64_t,         \
                                                      std::uint64_t, T*) const;                                      \
    template void MathEngineLauncher::launchAddInplaceKernel(const T*, std::uint64_t, T*) const;                     \
    template void MathEngineLauncher::launchAddInplaceKernel(const T*, std::uint64_t, std::uint64_t, std::uint64_t,  \
                                                             std::uint64_t, T*) const;                               \
    template void MathEngineLauncher::launchAddConstInplaceKernel<T>(T*, std::uint64_t, T) const;                    \
    template void MathEngineLauncher::launchSubtractInplaceKernel(const T*, std::uint64_t, T*) const;                \
    template void MathEngineLauncher::launchMultiplyKernel(const T*, const T*, std::uint64_t, T*) const;             \
    template void MathEngineLauncher::launchMultiplyKernel(const T*, std::uint64_t, T*) const;                       \
    template void MathEngineLauncher::launchMultiplyKernel(const Complex<T>*, std::uint64_t, Complex<T>*) const;     \
    template void MathEngineLauncher::launchMultiplyConstInplaceKernel<T>(T*, std::uint64_t, T) const;               \
    template void MathEngineLauncher::launchMultiplyConjugatedKernel(const Complex<T>*, std::uint64_t, Complex<T>*)  \
        const;                                                                                                       \
    template void MathEngineLauncher::launchDivideInplaceKernel(T*, std::uint64_t, const T*) const;                  \
    template void MathEngineLauncher::launchDivideConstInplaceKernel<T>(T*, std::uint64_t, T) const;                 \
    template void MathEngineLauncher::launchInvertInplaceKernel(T*, std::uint64_t) const;                            \
    template void MathEngineLauncher::launchExpKernel(T*, std::uint64_t) const;                                      \
    template void MathEngineLauncher::launchLogNKernel(const T*, std::uint64_t, T*) const;                           \
    template void PatchEngineLauncher::launchCutImagePatchesAndMultiplyKernel(                                       \
        const T*, std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t, const std::uint64_t*, std::uint64_t,   \
        std::uint64_t, std::uint64_t, std::uint64_t, std::uint32_t, const T*, T*) const;                             \
    template void PatchEngineLauncher::launchCutImagePatchesAndPadKernel(                                            \
        const T*, std::uint64_t, std::uint64_t, const std::uint64_t*, std::uint64_t, std::uint64_t, std::uint32_t,   \
        std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t, T*) const;                                       \
    template void PatchEngineLauncher::launchAddPatchesToImageKernel(                                                \
        const T*, std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t, const std::uint64_t*, std::uint64_t,   \
        std::uint64_t, std::uint32_t, std::uint64_t, std::uint64_t, T*) const;                                       \
    template void PatchEngineLauncher::launchMultiplyAddPatchesToImageKernel(                                        \
        const T*, std::uint64_t, std::uint64_t, const T*, std::uint64_t, std::uint64_t, const std::uint64_t*,        \
        std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t, std::uint32_t, std::uint64_t, std::uint64_t, T*) \
        const;                                                                                                       \
    template void PatchEngineLauncher::launchCopyKernel(const T*, std::uint64_t, T*) const;                          \
    template void PatchEngineLauncher::launchCopyKernel(const T*, std::uint64_t, std::uint64_t, std::uint64_t,       \
                                                        std::uint64_t, T*) const;                                    \
    template void PatchEngineLauncher::launchCopyKernel(const T*, std::uint64_t, std::uint64_t, std::uint64_t,       \
                                                        std::uint64_t, std::uint64_t, T*) const;                     \
    template void DeconvolutionEngineLauncher::launchLucyRichardsonIterativeStepKernel<T>(T*, T*, std::uint64_t, T)  \
        const;                                                                                                       \
    template void DeconvolutionEngineLauncher::launchGradTvPriorKernel<T>(T*, T*, std::uint64_t, T) const;           \
    template void launchMaskKernel<T>(const T*, std::uint64_t, T, int, T*);                                          \
    template void launchGaussianKernel<T>(std::uint64_t, T, T*);                                                     \
    template void launchInitializeKernel<T>(T*, std::uint64_t, T);

// Another element type would also need its own ModuleLaunches member in the table and a
// kernelLaunches specialisation.
VELK_LAUNCHERS(float)
VELK_LAUNCHERS(double)
