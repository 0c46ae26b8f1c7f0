#pragma once
// The overlap-add operator over a window grid with one PSF per window
// (OverlapAddMatrix), and the one-PSF form (OverlapAddConst) whose
// kernel-array product is the mean over all windows.
//
// Threads: an operator is built and destroyed on one thread; its products
// (mtimes, mtimesPsfArray, mtimesToPsfArray) are const and may run on several
// threads at once, also from inside tile bodies. transpose() must not run
// while a product does; a product never changes the operator. Cached intermediates live in the engine set's image
// cache under (window position, cacheKeyBase XOR tag); copies keep the base
// and so share them, and any holder's destruction erases them.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "calculation/engines/ICalculationStepsDelegate.h"
#include "calculation/engines/ISolveEngine.h"
#include "calculation/olamat/GradientFilters.h"
#include "calculation/olamat/IOverlapAddMatrix.h"
#include "calculation/olamat/Windows.h"
#include "interface/GeneralSize.h"
#include "interface/ITransmitter.h"

// Tags XORed into the key base, one per kind of cached intermediate.
namespace overlap_add_tags {
constexpr std::int64_t convolveSpectra = 0x123987CD123ABC;
constexpr std::int64_t transposedSpectra = 0x12876548ABEDD;
constexpr std::int64_t heldImageSpectra = 0xABC45687EDC123;
constexpr std::int64_t kernelArraySpectra = 0x548798ABCFE14;
constexpr std::int64_t regularizedSpectra = 0xAEDCB12354CA;
constexpr std::int64_t fastDeconvolutionSpectra = 0xA1B4C545687ED;
constexpr std::int64_t blendAutocorrelations = 0xA1234ABCD5678;
}  // namespace overlap_add_tags

// Keeps sizes registered with the memory pool of T while its holder lives;
// a copy registers them again.
template <typename T>
class PoolSizeRegistration {
public:
    explicit PoolSizeRegistration(std::vector<GeneralSize<std::size_t>> sizes);
    PoolSizeRegistration(const PoolSizeRegistration& other) : PoolSizeRegistration(other.sizes) {}
    PoolSizeRegistration& operator=(const PoolSizeRegistration&) = delete;
    ~PoolSizeRegistration();

private:
    std::vector<GeneralSize<std::size_t>> sizes;
};

template <typename T>
class OverlapAddMatrix : public IOverlapAddMatrix<T> {
public:
    using Size = GeneralSize<std::size_t>;

    OverlapAddMatrix(ICalculationStepsDelegate<T>* delegate, const ImageGrid<T>& psfs, const int& shape,
                     const int& windowKind, const Windows<T>& windows, ITransmitter* transmitter,
                     RawImage<T> windowWeights, bool useWindowWeights);
    // Shares images, kernels and the key base with `other`.
    OverlapAddMatrix(const OverlapAddMatrix& other) = default;
    OverlapAddMatrix& operator=(const OverlapAddMatrix&) = delete;
    // Erases every cache entry under the key base.
    ~OverlapAddMatrix() override;

    RawImage<T> mtimes(const RawImage<T>& x) const override;
    // A x, or A^T x when `transposed`, whichever way the operator is turned:
    // a caller that needs the other orientation of a shared operator takes it
    // here (with the same cached spectra) instead of turning the operator.
    RawImage<T> mtimesOriented(const RawImage<T>& x, bool transposed) const;
    RawImage<T> mtimesPsfArray(const ImageGrid<T>& kernels) const override;
    ImageGrid<T> mtimesToPsfArray(const RawImage<T>& y) const override;
    OverlapAddMatrix& transpose() override;

    // Filled by the deconvolution sources.
    RawImage<T> regularizedDeconvolution(const RawImage<T>& image, const RawImage<T>& gradientX,
                                         const RawImage<T>& gradientY, bool checkCancel, T weight, T epsilon,
                                         bool useGradients) override;
    RawImage<T> fastDeconvolution(const RawImage<T>& observed, bool checkCancel, T lambda, T alpha) override;
    RawImage<T> lucyRichardsonDeconvolution(const RawImage<T>& observed, bool reportProgress, T weight,
                                            std::uint64_t iterations) override;
    RawImage<T> blendSaturatedRegions(const RawImage<T>& image) override;
    // The fast deconvolution's gradient step of one beta over its own tiling
    // (tile `window`, `step`, `grid`; an overlap of at least 2 pixels on every
    // axis with more than one tile): G of the image size.
    RawImage<T> gradientLookupStep(const RawImage<T>& x, T beta, T alpha, SolveLookupTable<T>& table, const Size& step,
                                   const Size& grid, const Size& window) const;

    // The image operand of the kernel-array products (of the image size).
    void holdImage(const RawImage<T>& image);

    // Size of A x for shapes 0 and 1 (and for shape 2 when the last windows
    // end on the image's edges).
    Size outputSize() const { return outputSize_; }
    // Size of A x: for shape 2 the union of all windows' full convolutions.
    Size accumulationSize() const;
    // The pixel of a window's full convolution placed on the window's origin.
    Size outputOffset() const;

    ICalculationStepsDelegate<T>* delegate() const { return delegate_; }
    bool isConstant() const { return constant_; }
    bool isTransposed() const { return transposed_; }
    const GradientFilters<T>& gradientFilters() const { return gradientFilters_; }
    const ImageGrid<T>& psfs() const { return psfs_; }
    Size psfSize() const { return psfSize_; }
    Size imageSize() const { return imageSize_; }
    int shape() const { return shape_; }
    const RawImage<T>& windowWeights() const { return windowWeights_; }
    bool useWindowWeights() const { return useWindowWeights_; }
    const Windows<T>& windows() const { return windows_; }
    const RawImage<T>& heldImage() const { return heldImage_; }
    int windowKind() const { return windowKind_; }
    ITransmitter* transmitter() const { return transmitter_; }
    std::int64_t cacheKeyBase() const { return cacheKeyBase_; }
    std::int64_t cacheKey(std::int64_t tag) const { return cacheKeyBase_ ^ tag; }

protected:
    ICalculationStepsDelegate<T>* delegate_;
    bool constant_ = false;
    GradientFilters<T> gradientFilters_;
    ImageGrid<T> psfs_;
    Size psfSize_;
    Size imageSize_;
    int shape_;
    RawImage<T> windowWeights_;
    bool useWindowWeights_;
    Windows<T> windows_;
    Size outputSize_;
    RawImage<T> heldImage_;
    bool transposed_ = false;
    int windowKind_;
    ITransmitter* transmitter_;
    std::int64_t cacheKeyBase_;
    // The sizes of A x and A^T y: a result the caller has dropped is
    // recycled, its pages already touched, by the next product.
    PoolSizeRegistration<T> resultSizes_;

private:
    RawImage<T> convolveImage(const RawImage<T>& x) const;
    RawImage<T> correlateImage(const RawImage<T>& y) const;
};

template <typename T>
class OverlapAddConst : public OverlapAddMatrix<T> {
public:
    OverlapAddConst(ICalculationStepsDelegate<T>* delegate, const ImageGrid<T>& psfs, const int& shape,
                    const int& windowKind, const Windows<T>& windows, ITransmitter* transmitter,
                    RawImage<T> windowWeights, bool useWindowWeights);
    OverlapAddConst(const OverlapAddConst& other) = default;
    ~OverlapAddConst() override = default;

    // Every window gets the mean of the per-window kernels.
    ImageGrid<T> mtimesToPsfArray(const RawImage<T>& y) const override;
};

extern template class PoolSizeRegistration<float>;
extern template class PoolSizeRegistration<double>;
extern template class OverlapAddMatrix<float>;
extern template class OverlapAddMatrix<double>;
extern template class OverlapAddConst<float>;
extern template class OverlapAddConst<double>;
