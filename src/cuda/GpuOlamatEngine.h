#pragma once
// The GPU overlap-add engine: both products a batch of windows at a time
// through the current patch, Fourier and math engines, on device buffers
// made once by prepare and kept until releaseBuffers. It refuses products
// it cannot do on the device rather than compute something else.

#include <cstdint>
#include <vector>

#include "calculation/engines/ICalculationStepsDelegate.h"
#include "calculation/engines/IOlamatEngine.h"
#include "interface/BatchImage.h"

template <typename T>
class GpuOlamatEngine : public IOlamatEngine<T> {
public:
    using typename IOlamatEngine<T>::Size;

    explicit GpuOlamatEngine(ICalculationStepsDelegate<T>* delegate);
    ~GpuOlamatEngine();
    GpuOlamatEngine(const GpuOlamatEngine&) = delete;
    GpuOlamatEngine& operator=(const GpuOlamatEngine&) = delete;

    // Reads the image, output size, offset, PSF array and windows; the
    // weights are the uploaded ones.
    RawImage<T> convolve(const RawImage<T>& image, const Size& outputSize, const Size& anchor, const Size& psfSize,
                         const ImageGrid<T>& psfs, const IWindows<T>& windows, const RawImage<T>& windowWeights,
                         bool useWindowWeights, std::uint64_t cacheKey) override;
    // Reads the image, output size, PSF array and windows; the padding is prepare's.
    RawImage<T> convolveTransposed(const RawImage<T>& image, const Size& outputSize, const Size& psfSize,
                                   const ImageGrid<T>& psfs, const IWindows<T>& windows,
                                   const RawImage<T>& windowWeights, bool useWindowWeights, int shape,
                                   const Size& offset, std::uint64_t cacheKey) override;
    void prepare(ImageGrid<T>& psfs, const IWindows<T>& windows, const Size& size, const Size& padOffset) override;
    void uploadPsfArray(ImageGrid<T>& psfs, bool fromHost) override;
    void releaseBuffers() override;

    // Windows per batch: 6, or 1 for good once PSFs wider than 200 came.
    std::uint32_t batchSize() const { return batchSize_; }
    std::size_t psfBatchCount() const { return psfBatches.size(); }
    // The transform size both products use (0 x 0 when not prepared).
    Size transformSize() const { return Size(resultBatch.width, resultBatch.height); }
    const BatchImage<T>& weightImages() const { return weightBatch; }
    const BatchImage<T>& paddedPatches() const { return paddedBatch; }

private:
    enum class Product { Direct, Transposed };

    RawImage<T> product(Product kind, const RawImage<T>& image, const Size& outputSize, const Size& anchor,
                        const ImageGrid<T>& psfs, const IWindows<T>& windows, const char* operation);
    // The uploaded batch of psfs, after the checks a product needs.
    BatchImage<T>& psfBatchOf(const ImageGrid<T>& psfs, const char* operation);
    void uploadWindowWeights(const IWindows<T>& windows);

    // Not owned: the engine set that holds this engine.
    ICalculationStepsDelegate<T>* delegate;
    std::uint32_t batchSize_ = 6;
    Size padOffset{};
    std::vector<BatchImage<T>> psfBatches;
    BatchImage<std::uint64_t> indexBatch;
    BatchImage<T> patchBatch;
    BatchImage<T> paddedBatch;
    BatchImage<T> weightBatch;
    BatchImage<Complex<T>> patchSpectra;
    BatchImage<Complex<T>> psfSpectra;
    BatchImage<T> resultBatch;
    // Size of the PSFs prepare was given; the uploaded arrays must match it.
    Size psfSize{};
    bool prepared = false;
};

extern template class GpuOlamatEngine<float>;
extern template class GpuOlamatEngine<double>;
