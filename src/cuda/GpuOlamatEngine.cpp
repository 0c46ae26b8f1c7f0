/*
 * Computes a convolution whose PSF changes from window to window, and its transposed counterpart,
 * by overlap-add: windows are cut from the image, multiplied with their PSFs in the Fourier domain
 * and added back into the output. prepare must come first; it sizes the device batches, uploads
 * the weights and registers one PSF array. More arrays of that PSF size go through uploadPsfArray,
 * which stores in each the index that leads the products to its batch. Both products share one
 * loop and its scratch batches, so they cannot run concurrently on one engine.
 */
#include "cuda/GpuOlamatEngine.h"

#include <algorithm>
#include <string>

#include "calculation/engines/IFourierEngine.h"
#include "calculation/engines/IMathEngine.h"
#include "calculation/engines/IPatchEngine.h"
#include "calculation/olamat/Windows.h"
#include "cuda/GpuBatch.h"
#include "interface/GpuCalls.h"
#include "interface/Status.h"

namespace {

constexpr std::uint32_t fullBatch = 6;
// Compared with the width alone: a PSF 200 wide leaves the batch size as it is, one 201 wide sets
// it to one.
constexpr std::size_t widestBatchedPsf = 200;

[[noreturn]] void refuse(const char* operation, const char* reason)
{
    throw Status("Incorrect parameters", std::string(operation) + ": " + reason, 0);
}

}  // namespace

template <typename T>
GpuOlamatEngine<T>::GpuOlamatEngine(ICalculationStepsDelegate<T>* delegate) : delegate(delegate)
{
}

template <typename T>
GpuOlamatEngine<T>::~GpuOlamatEngine() = default;

// The batch size has to be settled before the makeBatch calls that use it. Nothing raises it
// again, so one wide PSF array keeps the engine at a single window per batch through later calls.
template <typename T>
void GpuOlamatEngine<T>::prepare(ImageGrid<T>& psfs, const IWindows<T>& windows, const Size& size, const Size& offset)
{
    if (psfs.kernels.empty()) refuse("prepare", "PSF array holds no kernel");
    const Size first = psfs.kernels.front().size();
    if (first.width > widestBatchedPsf) batchSize_ = 1;
    const Size window = windows.windowSize();
    const Size grid = windows.windowsCount();
    // Kept for the transposed product, which ignores the offset passed to it.
    padOffset = offset;
    // Room for a window moved by the offset: size 300, window 256 and offset 64 give 320.
    const Size padded(std::max(size.width, window.width + offset.width),
                      std::max(size.height, window.height + offset.height));
    // Stays false until all buffers exist, so after a throw halfway the products refuse instead of
    // mixing old and new buffers.
    prepared = false;
    psfSize = first;
    uploadPsfArray(psfs, true);

    indexBatch = makeBatch<std::uint64_t>(grid.area(), Size(2, 1));
    checkCudaStatus(gpuFillIndexes(indexBatch.data.get(), grid.width, grid.height));
    patchBatch = makeBatch<T>(batchSize_, window);
    paddedBatch = makeBatch<T>(batchSize_, padded);
    // The padded cut writes each window's area only: the rest stays zero.
    gpuZero(paddedBatch.data.get(), paddedBatch.imageBytes * paddedBatch.count);
    uploadWindowWeights(windows);

    // A linear convolution spans window + PSF - 1; a shorter transform would wrap its tail around
    // to the front. Window 256 and PSF 65 need 320 before rounding to a fast size.
    const Size transform = delegate->fourierEngine()->fftFriendlySize(window.elementwiseSum(first).shrunkBy(1));
    // The spectrum of real input is symmetric, so width / 2 + 1 columns hold it: 161 for a width
    // of 320.
    patchSpectra = makeBatch<Complex<T>>(batchSize_, Size(transform.width / 2 + 1, transform.height));
    psfSpectra = makeBatch<Complex<T>>(batchSize_, Size(transform.width / 2 + 1, transform.height));
    resultBatch = makeBatch<T>(batchSize_, transform);
    prepared = true;
}

template <typename T>
void GpuOlamatEngine<T>::uploadWindowWeights(const IWindows<T>& windows)
{
    const Size grid = windows.windowsCount();
    const Size window = windows.windowSize();
    // With three or more windows on both axes inner windows share weights:
    // first, inner and last along each axis.
    const bool nine = grid.width >= 3 && grid.height >= 3;
    std::vector<Size> tiles;
    if (nine) {
        // Index 1 stands for all inner windows. A grid 5 wide and 4 high takes columns 0, 1, 4 and
        // rows 0, 1, 3; entry 5, counted from 0, is column 4 of row 1.
        for (const std::size_t row : {std::size_t(0), std::size_t(1), grid.height - 1})
            for (const std::size_t column : {std::size_t(0), std::size_t(1), grid.width - 1})
                tiles.emplace_back(column, row);
    } else {
        // On an axis with a single window, index 1 would lie outside the grid, so here each window
        // keeps its own weights: 2 by 5 stores ten images.
        for (std::size_t row = 0; row < grid.height; ++row)
            for (std::size_t column = 0; column < grid.width; ++column) tiles.emplace_back(column, row);
    }
    weightBatch = makeBatch<T>(tiles.size(), window);
    for (std::size_t k = 0; k < tiles.size(); ++k) {
        const RawImage<T> weights = windows.windowForTile(tiles[k]);
        gpuCopyToDevice(weights.data(), weightBatch.imageBytes, weightBatch.data.get() + k * window.area());
    }
}

// Kernel k lands at k times the PSF area; kernels beyond the grid's area are left out. The batch
// joins the list only after the last copy, so an array of mixed sizes adds nothing and keeps its
// former index.
template <typename T>
void GpuOlamatEngine<T>::uploadPsfArray(ImageGrid<T>& psfs, bool fromHost)
{
    if (psfs.kernels.empty()) refuse("uploadPsfArray", "PSF array holds no kernel");
    const Size size = psfs.kernels.front().size();
    const std::size_t count = psfs.gridSize.area();
    if (psfs.kernels.size() < count) refuse("uploadPsfArray", "PSF array holds fewer kernels than its grid");
    BatchImage<T> batch = makeBatch<T>(count, size);
    for (std::size_t k = 0; k < count; ++k) {
        const RawImage<T>& psf = psfs.kernels[k];
        if (psf.size() != size) refuse("uploadPsfArray", "PSFs of one array must have one size");
        T* target = batch.data.get() + k * size.area();
        if (fromHost)
            gpuCopyToDevice(psf.data(), batch.imageBytes, target);
        else
            gpuCopyOnDevice(psf.deviceData(), batch.imageBytes, target);
    }
    psfs.index = static_cast<std::int32_t>(psfBatches.size());
    psfBatches.push_back(std::move(batch));
}

template <typename T>
void GpuOlamatEngine<T>::releaseBuffers()
{
    // Indexes handed out earlier are void from here on: PSF arrays must be uploaded again.
    std::vector<BatchImage<T>>().swap(psfBatches);
    indexBatch = {};
    patchBatch = {};
    paddedBatch = {};
    weightBatch = {};
    patchSpectra = {};
    psfSpectra = {};
    resultBatch = {};
    prepared = false;
}

template <typename T>
BatchImage<T>& GpuOlamatEngine<T>::psfBatchOf(const ImageGrid<T>& psfs, const char* operation)
{
    if (!prepared) refuse(operation, "the engine is not prepared");
    if (psfs.index < 0 || static_cast<std::size_t>(psfs.index) >= psfBatches.size())
        refuse(operation, "PSF array was not uploaded");
    BatchImage<T>& batch = psfBatches[static_cast<std::size_t>(psfs.index)];
    // The transform was sized for the prepared PSFs; larger ones would wrap around in it.
    if (batch.width != psfSize.width || batch.height != psfSize.height)
        refuse(operation, "PSFs must have the prepared size");
    return batch;
}

template <typename T>
RawImage<T> GpuOlamatEngine<T>::product(Product kind, const RawImage<T>& image, const Size& outputSize,
                                        const Size& anchor, const ImageGrid<T>& psfs, const IWindows<T>& windows,
                                        const char* operation)
{
    BatchImage<T>& psfBatch = psfBatchOf(psfs, operation);
    IPatchEngine<T>* patch = delegate->patchEngine();
    IFourierEngine<T>* fourier = delegate->fourierEngine();
    IMathEngine<T>* math = delegate->mathEngine();
    // Starts at zero because overlapping patches are summed into it.
    RawImage<T> out(outputSize, T(0));
    const Size transform = transformSize();
    const Size grid = windows.windowsCount();
    const Size step = windows.step();
    const Size window = windows.windowSize();
    const std::size_t windowCount = grid.area();
    // Twenty windows at six per batch run as 6, 6, 6 and 2.
    for (std::size_t first = 0; first < windowCount; first += batchSize_) {
        const int n = static_cast<int>(std::min<std::size_t>(batchSize_, windowCount - first));
        indexBatch.start = first;
        // Moves in step with the index batch, so window k meets kernel k.
        psfBatch.start = first;
        // The direct product applies the weights while cutting, the transposed one while adding
        // back.
        if (kind == Product::Direct) {
            patch->cutImagePatchesAndMultiply(image, indexBatch, grid, step, n, weightBatch, patchBatch);
            fourier->forwardBatchFFT(patchBatch, transform, patchSpectra);
        } else {
            patch->cutImagePatchesAndPad(image, indexBatch, window, step, n, padOffset, paddedBatch);
            fourier->forwardBatchFFT(paddedBatch, transform, patchSpectra);
        }
        // Repeated for each batch, as psfSpectra has room for one batch only.
        fourier->forwardBatchFFT(psfBatch, transform, psfSpectra);
        // Both write their second batch: patch spectra times (conjugated) PSF spectra.
        if (kind == Product::Direct)
            math->multiplyInplaceBatch(psfSpectra, patchSpectra);
        else
            math->multiplyConjugatedBatch(psfSpectra, patchSpectra);
        fourier->backwardBatchFFT(patchSpectra, transform, resultBatch);
        if (kind == Product::Direct)
            patch->addPatchToImage(out, indexBatch, anchor, step, n, resultBatch);
        else
            patch->multiplyAddPatchesToImage(resultBatch, weightBatch, indexBatch, grid, step, n, out);
    }
    indexBatch.start = 0;
    psfBatch.start = 0;
    return out;
}

template <typename T>
RawImage<T> GpuOlamatEngine<T>::convolve(const RawImage<T>& image, const Size& outputSize, const Size& anchor,
                                         const Size&, const ImageGrid<T>& psfs, const IWindows<T>& windows,
                                         const RawImage<T>& windowWeights, bool useWindowWeights, std::uint64_t)
{
    // Weights passed without the flag, or an empty image with it, are let through and ignored; the
    // uploaded weights apply.
    if (useWindowWeights && !windowWeights.isEmpty()) refuse("convolve", "window weights are not supported on the GPU");
    return product(Product::Direct, image, outputSize, anchor, psfs, windows, "convolve");
}

template <typename T>
RawImage<T> GpuOlamatEngine<T>::convolveTransposed(const RawImage<T>& image, const Size& outputSize, const Size&,
                                                   const ImageGrid<T>& psfs, const IWindows<T>& windows,
                                                   const RawImage<T>& windowWeights, bool useWindowWeights, int,
                                                   const Size&, std::uint64_t)
{
    if (useWindowWeights && !windowWeights.isEmpty())
        refuse("convolveTransposed", "window weights are not supported on the GPU");
    // The anchor is left empty because only the direct branch of product reads it.
    return product(Product::Transposed, image, outputSize, Size{}, psfs, windows, "convolveTransposed");
}

template class GpuOlamatEngine<float>;
template class GpuOlamatEngine<double>;
