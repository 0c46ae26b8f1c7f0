#include "cuda/DeviceLaunch.cuh"
#include "cuda/KernelLaunchTable.h"
#include "cuda/KernelModules.h"
#include "cuda/PatchEngineBodies.h"

template <typename T>
__global__ void cutImagePatchesAndMultiplyKernel(const T* img, u64 imgW, u64 imgH, u64 winW, u64 winH, const u64* table,
                                                 u64 cols, u64 rows, u64 stepW, u64 stepH, std::uint32_t count,
                                                 const T* weights, T* out)
{
    cutImagePatchesAndMultiplyBody(threadX(), threadY(), threadZ(), img, imgW, imgH, winW, winH, table, cols, rows,
                                   stepW, stepH, count, weights, out);
}
template <typename T>
__global__ void cutImagePatchesAndPadKernel(const T* img, u64 imgW, u64 imgH, const u64* table, u64 stepW, u64 stepH,
                                            std::uint32_t count, u64 winW, u64 winH, u64 outW, u64 outH, T* out)
{
    cutImagePatchesAndPadBody(threadX(), threadY(), threadZ(), img, imgW, imgH, table, stepW, stepH, count, winW, winH,
                              outW, outH, out);
}
template <typename T>
__global__ void addPatchesToImageKernel(const T* patches, u64 pw, u64 ph, u64 offX, u64 offY, const u64* table,
                                        u64 stepW, u64 stepH, std::uint32_t count, u64 imgW, u64 imgH, T* img)
{
    addPatchesToImageBody(threadX(), threadY(), threadZ(), patches, pw, ph, offX, offY, table, stepW, stepH, count,
                          imgW, imgH, img);
}
template <typename T>
__global__ void multiplyAddPatchesToImageKernel(const T* patches, u64 pw, u64 ph, const T* weights, u64 winW, u64 winH,
                                                const u64* table, u64 cols, u64 rows, u64 stepW, u64 stepH,
                                                std::uint32_t count, u64 imgW, u64 imgH, T* img)
{
    multiplyAddPatchesToImageBody(threadX(), threadY(), threadZ(), patches, pw, ph, weights, winW, winH, table, cols,
                                  rows, stepW, stepH, count, imgW, imgH, img);
}
template <typename T>
__global__ void copyKernel(const T* src, u64 n, T* dst)
{
    copyBody(threadX(), src, n, dst);
}
template <typename T>
__global__ void copyKernel(const T* src, u64 srcStride, u64 dstStride, u64 rows, u64 cols, T* dst)
{
    copyRegionBody(threadX(), threadY(), src, srcStride, dstStride, rows, cols, dst);
}
template <typename T>
__global__ void copyKernel(const T* src, u64 srcW, u64 srcH, u64 count, u64 dstW, u64 dstH, T* dst)
{
    copyBatchBody(threadX(), threadY(), threadZ(), src, srcW, srcH, count, dstW, dstH, dst);
}

namespace {

template <typename T>
int launchCutMultiply(const T* img, u64 imgW, u64 imgH, u64 winW, u64 winH, const u64* table, u64 cols, u64 rows,
                      u64 stepW, u64 stepH, std::uint32_t count, const T* weights, T* out)
{
    return launchKernel(batchLaunch(winW, winH, count), cutImagePatchesAndMultiplyKernel<T>, img, imgW, imgH, winW,
                        winH, table, cols, rows, stepW, stepH, count, weights, out);
}
template <typename T>
int launchCutPad(const T* img, u64 imgW, u64 imgH, const u64* table, u64 stepW, u64 stepH, std::uint32_t count,
                 u64 winW, u64 winH, u64 outW, u64 outH, T* out)
{
    return launchKernel(batchLaunch(winW, winH, count), cutImagePatchesAndPadKernel<T>, img, imgW, imgH, table, stepW,
                        stepH, count, winW, winH, outW, outH, out);
}
template <typename T>
int launchAddPatches(const T* patches, u64 pw, u64 ph, u64 offX, u64 offY, const u64* table, u64 stepW, u64 stepH,
                     std::uint32_t count, u64 imgW, u64 imgH, T* img)
{
    return launchKernel(batchLaunch(pw, ph, count), addPatchesToImageKernel<T>, patches, pw, ph, offX, offY, table,
                        stepW, stepH, count, imgW, imgH, img);
}
template <typename T>
int launchMultiplyAdd(const T* patches, u64 pw, u64 ph, const T* weights, u64 winW, u64 winH, const u64* table,
                      u64 cols, u64 rows, u64 stepW, u64 stepH, std::uint32_t count, u64 imgW, u64 imgH, T* img)
{
    return launchKernel(batchLaunch(winW, winH, count), multiplyAddPatchesToImageKernel<T>, patches, pw, ph, weights,
                        winW, winH, table, cols, rows, stepW, stepH, count, imgW, imgH, img);
}
template <typename T>
int launchCopy(const T* src, u64 n, T* dst)
{
    void (*kernel)(const T*, u64, T*) = copyKernel<T>;
    return launchKernel(linearLaunch(n), kernel, src, n, dst);
}
template <typename T>
int launchCopyRegion(const T* src, u64 srcStride, u64 dstStride, u64 rows, u64 cols, T* dst)
{
    void (*kernel)(const T*, u64, u64, u64, u64, T*) = copyKernel<T>;
    return launchKernel(planeLaunch(cols, rows), kernel, src, srcStride, dstStride, rows, cols, dst);
}
template <typename T>
int launchCopyBatch(const T* src, u64 srcW, u64 srcH, u64 count, u64 dstW, u64 dstH, T* dst)
{
    void (*kernel)(const T*, u64, u64, u64, u64, u64, T*) = copyKernel<T>;
    return launchKernel(batchLaunch(dstW, dstH, count), kernel, src, srcW, srcH, count, dstW, dstH, dst);
}

template <typename T>
void addModule(PatchEngineLaunches<T>& m)
{
    m.cutImagePatchesAndMultiply = launchCutMultiply<T>;
    m.cutImagePatchesAndPad = launchCutPad<T>;
    m.addPatchesToImage = launchAddPatches<T>;
    m.multiplyAddPatchesToImage = launchMultiplyAdd<T>;
    m.copy = launchCopy<T>;
    m.copyRegion = launchCopyRegion<T>;
    m.copyBatch = launchCopyBatch<T>;
}

}  // namespace

void addPatchEngineKernels(KernelLaunchTable& table)
{
    addModule(table.floats.patch);
    addModule(table.doubles.patch);
}
