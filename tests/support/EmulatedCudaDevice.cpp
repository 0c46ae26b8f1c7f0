/*
 * Stands in for the GPU by running kernels on the calling thread. Each launcher turns its
 * arguments into a launch geometry and a lambda around the matching per-thread body, and runGrid
 * checks that geometry and calls the lambda for each thread in it. The launchers are gathered per
 * sample type into one constant table, which the constructor of EmulatedCudaDevice sets as the
 * override and the destructor takes away. The armed failure, the launch count and the last
 * geometry are shared by the whole process, whichever object or thread launches.
 */
#include "support/EmulatedCudaDevice.h"

#include "cuda/DeconvolutionEngineBodies.h"
#include "cuda/FilterEngineBodies.h"
#include "cuda/MaskEngineBodies.h"
#include "cuda/MathEngineBodies.h"
#include "cuda/MiscEngineBodies.h"
#include "cuda/PatchEngineBodies.h"
#include "platform/CudaRuntime.h"

#include <mutex>
#include <utility>

namespace {

// The launchers are plain function pointers, so their switches live here.
// Guards failStatus, launchCount and last; workers of a workflow may fill
// blocks while the test thread launches. The bodies run outside it.
std::mutex stateMutex;
// Zero means that no failure is armed. runGrid puts it back to zero as it hands the status out, so
// one setting fails one launch.
int failStatus = 0;
// Goes up only for launches that pass both checks in runGrid, and nothing resets it, so a test has
// to compare readings from before and after the work it measures.
int launchCount = 0;
LaunchGeometry last;

// Runs a launch to its end before returning, so the results are in memory when the launcher
// answers. The callable gets the thread's global x, y and z; linear launchers use only the first.
template <typename Thread>
int runGrid(const LaunchGeometry& g, Thread&& thread)
{
    // An empty launch succeeds before the armed status is looked at: it is not counted, and the
    // failure stays armed for the next launch that has work.
    if (g.empty()) return cudaStatusSuccess;
    {
        std::lock_guard lock(stateMutex);
        // Read and cleared under one lock, so of two threads launching at once only one gets the
        // failure. It comes before the limit check, so an armed status also hides a geometry that
        // does not fit.
        if (failStatus) return std::exchange(failStatus, 0);
        // Refused launches return before the two lines below, so the count and the last geometry
        // tell only of launches whose threads ran.
        if (!g.fits()) return cudaStatusInvalidConfiguration;
        ++launchCount;
        last = g;
    }
    // A global coordinate is block index times block size plus the index in the block. With 3
    // blocks of 4 threads, block 2 and thread 1 give x = 9, and x runs from 0 to 11 even if only
    // 10 elements were asked for. That is why the launchers hand the element counts on to the
    // bodies. Blocks run in order with x fastest, so sums built up over threads come out in the
    // same order each time.
    for (u64 bz = 0; bz < g.grid[2]; ++bz)
        for (u64 by = 0; by < g.grid[1]; ++by)
            for (u64 bx = 0; bx < g.grid[0]; ++bx)
                for (u64 tz = 0; tz < g.block[2]; ++tz)
                    for (u64 ty = 0; ty < g.block[1]; ++ty)
                        for (u64 tx = 0; tx < g.block[0]; ++tx)
                            thread(bx * g.block[0] + tx, by * g.block[1] + ty, bz * g.block[2] + tz);
    return cudaStatusSuccess;
}

// Launchers for the math and mask slots. They are static members, so their addresses fit plain
// function pointers while T is still chosen by the struct.
template <typename T>
struct Math {
    static int add(const T* a, const T* b, u64 n, T* out)
    {
        return runGrid(linearLaunch(n), [&](u64 i, u64, u64) { addBody(i, a, b, n, out); });
    }
    // The geometry takes the width first, so cols becomes x and rows becomes y, while the body
    // takes rows before cols. Swapping either pair would still compile, as all of them are u64.
    static int addRegion(const T* src, u64 srcStride, u64 dstStride, u64 rows, u64 cols, T* dst)
    {
        return runGrid(planeLaunch(cols, rows),
                       [&](u64 x, u64 y, u64) { addRegionBody(x, y, src, srcStride, dstStride, rows, cols, dst); });
    }
    static int addInplace(const T* src, u64 n, T* inout)
    {
        return runGrid(linearLaunch(n), [&](u64 i, u64, u64) { addInplaceBody(i, src, n, inout); });
    }
    static int addConstInplace(T* inout, u64 n, T value)
    {
        return runGrid(linearLaunch(n), [&](u64 i, u64, u64) { addConstInplaceBody(i, inout, n, value); });
    }
    static int subtractInplace(const T* src, u64 n, T* inout)
    {
        return runGrid(linearLaunch(n), [&](u64 i, u64, u64) { subtractInplaceBody(i, src, n, inout); });
    }
    static int multiply(const T* a, const T* b, u64 n, T* out)
    {
        return runGrid(linearLaunch(n), [&](u64 i, u64, u64) { multiplyBody(i, a, b, n, out); });
    }
    static int multiplyInplace(const T* src, u64 n, T* inout)
    {
        return runGrid(linearLaunch(n), [&](u64 i, u64, u64) { multiplyInplaceBody(i, src, n, inout); });
    }
    static int multiplyConstInplace(T* inout, u64 n, T value)
    {
        return runGrid(linearLaunch(n), [&](u64 i, u64, u64) { multiplyConstInplaceBody(i, inout, n, value); });
    }
    static int divideInplace(T* inout, u64 n, const T* divisor)
    {
        return runGrid(linearLaunch(n), [&](u64 i, u64, u64) { divideInplaceBody(i, inout, n, divisor); });
    }
    static int divideConstInplace(T* inout, u64 n, T value)
    {
        return runGrid(linearLaunch(n), [&](u64 i, u64, u64) { divideConstInplaceBody(i, inout, n, value); });
    }
    static int invertInplace(T* inout, u64 n)
    {
        return runGrid(linearLaunch(n), [&](u64 i, u64, u64) { invertInplaceBody(i, inout, n); });
    }
    static int exp(T* inout, u64 n)
    {
        return runGrid(linearLaunch(n), [&](u64 i, u64, u64) { expBody(i, inout, n); });
    }
    static int logN(const T* src, u64 n, T* out)
    {
        return runGrid(linearLaunch(n), [&](u64 i, u64, u64) { logNBody(i, src, n, out); });
    }
    // n counts complex values, not single reals. The casts rely on Complex and ComplexPair having
    // the same layout, a real and an imaginary part of type T; a change to one type must be made
    // in the other.
    static int multiplyComplex(const Complex<T>* src, u64 n, Complex<T>* inout)
    {
        const auto* a = reinterpret_cast<const ComplexPair<T>*>(src);
        auto* b = reinterpret_cast<ComplexPair<T>*>(inout);
        return runGrid(linearLaunch(n), [&](u64 i, u64, u64) { multiplyComplexBody(i, a, n, b); });
    }
    static int multiplyConjugated(const Complex<T>* src, u64 n, Complex<T>* inout)
    {
        const auto* a = reinterpret_cast<const ComplexPair<T>*>(src);
        auto* b = reinterpret_cast<ComplexPair<T>*>(inout);
        return runGrid(linearLaunch(n), [&](u64 i, u64, u64) { multiplyConjugatedBody(i, a, n, b); });
    }
    // The comparison is a template argument, so each kind becomes a function of its own with the
    // same signature and can fill one slot of the mask array.
    template <int Kind>
    static int mask(const T* src, u64 n, T value, T* dst)
    {
        return runGrid(linearLaunch(n), [&](u64 i, u64, u64) { maskBody<Kind>(i, src, n, value, dst); });
    }
};

// Launchers for the patch slots. In the batched ones z is the patch within the batch, and x and y
// are the place inside that patch.
template <typename T>
struct Patch {
    static int cutMultiply(const T* img, u64 imgW, u64 imgH, u64 winW, u64 winH, const u64* table, u64 cols, u64 rows,
                           u64 stepW, u64 stepH, std::uint32_t count, const T* weights, T* out)
    {
        return runGrid(batchLaunch(winW, winH, count), [&](u64 x, u64 y, u64 z) {
            cutImagePatchesAndMultiplyBody(x, y, z, img, imgW, imgH, winW, winH, table, cols, rows, stepW, stepH, count,
                                           weights, out);
        });
    }
    // Threads are started for the winW x winH window only; outW and outH reach the body but do not
    // change the grid.
    static int cutPad(const T* img, u64 imgW, u64 imgH, const u64* table, u64 stepW, u64 stepH, std::uint32_t count,
                      u64 winW, u64 winH, u64 outW, u64 outH, T* out)
    {
        return runGrid(batchLaunch(winW, winH, count), [&](u64 x, u64 y, u64 z) {
            cutImagePatchesAndPadBody(x, y, z, img, imgW, imgH, table, stepW, stepH, count, winW, winH, outW, outH,
                                      out);
        });
    }
    // The grid spans the whole patch, pw x ph. Patches run one after another in z order, so where
    // they overlap, additions to one pixel cannot collide.
    static int addPatches(const T* patches, u64 pw, u64 ph, u64 offX, u64 offY, const u64* table, u64 stepW, u64 stepH,
                          std::uint32_t count, u64 imgW, u64 imgH, T* img)
    {
        return runGrid(batchLaunch(pw, ph, count), [&](u64 x, u64 y, u64 z) {
            addPatchesToImageBody(x, y, z, patches, pw, ph, offX, offY, table, stepW, stepH, count, imgW, imgH, img);
        });
    }
    // Unlike addPatches, the grid spans the window and not the patch, so pw and ph serve only the
    // body.
    static int multiplyAdd(const T* patches, u64 pw, u64 ph, const T* weights, u64 winW, u64 winH, const u64* table,
                           u64 cols, u64 rows, u64 stepW, u64 stepH, std::uint32_t count, u64 imgW, u64 imgH, T* img)
    {
        return runGrid(batchLaunch(winW, winH, count), [&](u64 x, u64 y, u64 z) {
            multiplyAddPatchesToImageBody(x, y, z, patches, pw, ph, weights, winW, winH, table, cols, rows, stepW,
                                          stepH, count, imgW, imgH, img);
        });
    }
    static int copy(const T* src, u64 n, T* dst)
    {
        return runGrid(linearLaunch(n), [&](u64 i, u64, u64) { copyBody(i, src, n, dst); });
    }
    static int copyRegion(const T* src, u64 srcStride, u64 dstStride, u64 rows, u64 cols, T* dst)
    {
        return runGrid(planeLaunch(cols, rows),
                       [&](u64 x, u64 y, u64) { copyRegionBody(x, y, src, srcStride, dstStride, rows, cols, dst); });
    }
    // The grid follows the destination size. If it is larger than the source, the body is also
    // called for places past the source's edge.
    static int copyBatch(const T* src, u64 srcW, u64 srcH, u64 count, u64 dstW, u64 dstH, T* dst)
    {
        return runGrid(batchLaunch(dstW, dstH, count),
                       [&](u64 x, u64 y, u64 z) { copyBatchBody(x, y, z, src, srcW, srcH, count, dstW, dstH, dst); });
    }
};

// Launchers for the misc, filter and deconvolution slots, which have too few kernels for a struct
// each.
template <typename T>
struct Rest {
    static int initialize(T* ptr, u64 n, T value)
    {
        return runGrid(linearLaunch(n), [&](u64 i, u64, u64) { initializeBody(i, ptr, n, value); });
    }
    // The plane is size x size, and each thread gets the same sum pointer.
    static int gaussian(u64 size, u64 centre, T coefficient, T* out, T* sum)
    {
        return runGrid(planeLaunch(size, size),
                       [&](u64 x, u64 y, u64) { gaussianBody(x, y, size, centre, coefficient, out, sum); });
    }
    static int step(T* xPrev, T* x, u64 n, T alpha, T floor)
    {
        return runGrid(linearLaunch(n),
                       [&](u64 i, u64, u64) { lucyRichardsonIterativeStepBody(i, xPrev, x, n, alpha, floor); });
    }
    static int gradTvPrior(T* prior, T* image, u64 n, T lambda)
    {
        return runGrid(linearLaunch(n), [&](u64 i, u64, u64) { gradTvPriorBody(i, prior, image, n, lambda); });
    }
};

// Not a template: the table holds u64 whatever the sample type, so it has one slot beside the
// float and double modules.
int initializeIndexes(u64* table, u64 cols, u64 rows)
{
    return runGrid(planeLaunch(cols, rows), [&](u64 x, u64 y, u64) { initializeIndexesBody(x, y, table, cols, rows); });
}

template <typename T>
ModuleLaunches<T> emulatedModules()
{
    ModuleLaunches<T> m;
    // Designated initializers must follow the order in which the fields are declared, so a new
    // launcher goes in at its field's place. Both region slots share one launcher.
    m.math = {.add = Math<T>::add,
              .addRegion = Math<T>::addRegion,
              .addInplace = Math<T>::addInplace,
              .addInplaceRegion = Math<T>::addRegion,
              .addConstInplace = Math<T>::addConstInplace,
              .subtractInplace = Math<T>::subtractInplace,
              .multiply = Math<T>::multiply,
              .multiplyInplace = Math<T>::multiplyInplace,
              .multiplyConstInplace = Math<T>::multiplyConstInplace,
              .divideInplace = Math<T>::divideInplace,
              .divideConstInplace = Math<T>::divideConstInplace,
              .invertInplace = Math<T>::invertInplace,
              .exp = Math<T>::exp,
              .logN = Math<T>::logN,
              .multiplyComplex = Math<T>::multiplyComplex,
              .multiplyConjugated = Math<T>::multiplyConjugated};
    // The index and the template argument must name the same kind. The launchers all have one
    // type, so the compiler would accept a mismatch and the slot would run another comparison.
    m.mask.mask[maskLower] = Math<T>::template mask<maskLower>;
    m.mask.mask[maskLowerEqual] = Math<T>::template mask<maskLowerEqual>;
    m.mask.mask[maskEqual] = Math<T>::template mask<maskEqual>;
    m.mask.mask[maskNotEqual] = Math<T>::template mask<maskNotEqual>;
    m.mask.mask[maskGreaterEqual] = Math<T>::template mask<maskGreaterEqual>;
    m.mask.mask[maskGreater] = Math<T>::template mask<maskGreater>;
    m.patch = {.cutImagePatchesAndMultiply = Patch<T>::cutMultiply,
               .cutImagePatchesAndPad = Patch<T>::cutPad,
               .addPatchesToImage = Patch<T>::addPatches,
               .multiplyAddPatchesToImage = Patch<T>::multiplyAdd,
               .copy = Patch<T>::copy,
               .copyRegion = Patch<T>::copyRegion,
               .copyBatch = Patch<T>::copyBatch};
    m.misc.initialize = Rest<T>::initialize;
    m.filter.gaussian = Rest<T>::gaussian;
    m.deconvolution = {.lucyRichardsonIterativeStep = Rest<T>::step, .gradTvPrior = Rest<T>::gradTvPrior};
    return m;
}

// Built once by the lambda and kept for the whole run, so its address can serve as the override
// for any device object.
const KernelLaunchTable emulated = [] {
    KernelLaunchTable t;
    t.floats = emulatedModules<float>();
    t.doubles = emulatedModules<double>();
    t.initializeIndexes = initializeIndexes;
    return t;
}();

}  // namespace

EmulatedCudaDevice::EmulatedCudaDevice()
{
    setKernelLaunchTableOverride(&emulated);
}

// Sets the override to null and does not bring back an earlier one, so the lifetimes of two
// devices must not overlap. A failure that was armed but never used is dropped here, or it would
// hit the first launch of a later test.
EmulatedCudaDevice::~EmulatedCudaDevice()
{
    setKernelLaunchTableOverride(nullptr);
    std::lock_guard lock(stateMutex);
    failStatus = 0;
}

const KernelLaunchTable& EmulatedCudaDevice::table()
{
    return emulated;
}

// Statuses do not queue: a second call before the next launch replaces the first.
void EmulatedCudaDevice::failNextLaunch(int status)
{
    std::lock_guard lock(stateMutex);
    failStatus = status;
}

int EmulatedCudaDevice::launches()
{
    std::lock_guard lock(stateMutex);
    return launchCount;
}

// Returns a copy taken under the lock, so later launches do not change what the caller holds.
LaunchGeometry EmulatedCudaDevice::lastLaunch()
{
    std::lock_guard lock(stateMutex);
    return last;
}
