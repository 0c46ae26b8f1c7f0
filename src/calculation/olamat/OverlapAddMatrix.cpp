/*
 * Applies a spatially varying blur and its adjoint by cutting the image into overlapping windows,
 * each with its own PSF. The plain products go to the olamat engine, while the two PSF-array
 * products run here: a producer convolves or correlates one tile through FFTs and a consumer adds
 * or stores it. Those two need holdImage first, and mtimesToPsfArray also needs the operator
 * transposed. Spectra are cached under keys derived from one per-operator base, which the
 * destructor erases. The constant variant reuses all this and averages the per-window kernels.
 */
#include "calculation/olamat/OverlapAddMatrix.h"

#include <utility>
#include <vector>

#include "calculation/engines/ICacheEngine.h"
#include "calculation/engines/IMiscEngine.h"
#include "calculation/engines/IOlamatEngine.h"
#include "calculation/engines/IPatchEngine.h"
#include "calculation/engines/IWindowsEngine.h"
#include "calculation/olamat/CacheKeys.h"
#include "calculation/olamat/Shapes.h"
#include "calculation/olamat/WindowTiles.h"
#include "interface/MemoryPool.h"
#include "interface/Status.h"

namespace {
using Size = GeneralSize<std::size_t>;

// Output size of a convolution by shape. For an image 100 wide and a PSF 9 wide, shape 0 gives 92
// (full overlap only), shape 1 gives 100 and shape 2 gives 108 (every partial overlap). Any other
// shape throws, which makes the constructor fail.
Size outputSizeFor(int shape, const Size& imageSize, const Size& psfSize)
{
    switch (shape) {
    case 0: return (imageSize - psfSize) + 1;
    case 1: return imageSize;
    case 2: return imageSize.elementwiseSum(psfSize).shrunkBy(1);
    default: throw Status("Shape not implemented", "", shape);
    }
}

// Passes the grid through so that the check can sit in the constructor's initialiser list, ahead
// of the front() call that reads the PSF size and is undefined on an empty vector. This relies on
// psfs_ being declared before psfSize_.
template <typename T>
const ImageGrid<T>& checkedPsfs(const ImageGrid<T>& psfs)
{
    if (psfs.kernels.empty()) throw Status("Incorrect parameter", "OverlapAddMatrix: PSF grid holds no kernel", 0);
    return psfs;
}

// Weight of window `index`: 1 unless weights are in use and given. A NaN
// weight counts as non-zero.
template <typename T>
T windowValue(const RawImage<T>& weights, bool useWeights, const Size& grid, const Size& index)
{
    // Weights count as absent only when both dimensions are zero; otherwise they are read in the
    // grid's linear order, so they need an entry for each window.
    if (!useWeights || (weights.width() == 0 && weights.height() == 0)) return T(1);
    return weights.data()[grid.linearIndex(index)];
}
}  // namespace

// Registers the sizes as a unit: either all of them end up registered or none does.
template <typename T>
PoolSizeRegistration<T>::PoolSizeRegistration(std::vector<GeneralSize<std::size_t>> sizes) : sizes(std::move(sizes))
{
    // Counts the registrations that succeeded. If the third of three throws, done is 2 and entries
    // 1 and 0 are undone; the destructor would not do it, since it does not run for an object
    // whose constructor threw.
    std::size_t done = 0;
    try {
        // The parameter hides the member of the same name and has been moved from, hence this->.
        for (; done < this->sizes.size(); ++done) MemoryPool<T>::registerSize(this->sizes[done]);
    } catch (...) {
        while (done > 0) MemoryPool<T>::unregisterSize(this->sizes[--done]);
        throw;
    }
}

// Gives back one registration per entry, duplicates included: with shape 1 the operator lists the
// image size twice, so it is registered twice and released twice.
template <typename T>
PoolSizeRegistration<T>::~PoolSizeRegistration()
{
    for (const auto& size : sizes) MemoryPool<T>::unregisterSize(size);
}

// Members are initialised in declaration order, not in the order written here. The shape, PSF
// size, windows and output size must therefore be declared before resultSizes_, because
// accumulationSize() reads them.
template <typename T>
OverlapAddMatrix<T>::OverlapAddMatrix(ICalculationStepsDelegate<T>* delegate, const ImageGrid<T>& psfs,
                                      const int& shape, const int& windowKind, const Windows<T>& windows,
                                      ITransmitter* transmitter, RawImage<T> windowWeights, bool useWindowWeights)
    : delegate_(delegate),
      gradientFilters_(delegate),
      psfs_(checkedPsfs(psfs)),
      psfSize_(psfs.kernels.front().size()),
      imageSize_(windows.imageSize()),
      shape_(shape),
      windowWeights_(std::move(windowWeights)),
      useWindowWeights_(useWindowWeights),
      windows_(windows),
      outputSize_(outputSizeFor(shape, imageSize_, psfSize_)),
      windowKind_(windowKind),
      transmitter_(transmitter),
      // Unique in the process: two live operators never share cache entries
      // unless one is a copy of the other.
      cacheKeyBase_(static_cast<std::int64_t>(nextCacheKey())),
      resultSizes_({accumulationSize(), imageSize_})
{
}

// Drops the cached entries under this operator's keys. A copy has the same key base, so its
// entries go too; the PSF-array products below then rebuild the spectra they miss.
template <typename T>
OverlapAddMatrix<T>::~OverlapAddMatrix()
{
    using namespace overlap_add_tags;
    try {
        ICacheEngine<T>* cache = delegate_->cacheEngine();
        if (!cache) return;
        for (std::int64_t tag : {convolveSpectra, kernelArraySpectra, heldImageSpectra, transposedSpectra,
                                 regularizedSpectra, fastDeconvolutionSpectra})
            cache->eraseComplexImages(cacheKey(tag));
        cache->eraseImages(cacheKey(blendAutocorrelations));
    } catch (...) {
        // A destructor must not throw; entries left behind are only memory.
    }
}

// Size of the frame that window results are added into. For shape 2 it comes from the window
// layout, not the image: window 64, PSF 9, step 32 and 3 windows give 72 + 2 * 32 = 136.
template <typename T>
typename OverlapAddMatrix<T>::Size OverlapAddMatrix<T>::accumulationSize() const
{
    switch (shape_) {
    case 0:
    case 1: return outputSize_;
    case 2: {
        // Without windows nothing accumulates.
        if (windows_.gridSize().isEmpty()) return outputSize_;
        const Size full = windows_.windowSize().elementwiseSum(psfSize_).shrunkBy(1);
        return full.elementwiseSum(windows_.gridSize().shrunkBy(1).elementwiseProduct(windows_.step()));
    }
    default: throw Status("Shape not implemented", "", shape_);
    }
}

template <typename T>
typename OverlapAddMatrix<T>::Size OverlapAddMatrix<T>::outputOffset() const
{
    if (shape_ < 0 || shape_ > 2) throw Status("Shape not implemented", "", shape_);
    return shape2offset(shape_, psfSize_);
}

// Only flips a flag, so calling it twice restores the operator. It changes this object and returns
// it for chaining, not a transposed copy.
template <typename T>
OverlapAddMatrix<T>& OverlapAddMatrix<T>::transpose()
{
    transposed_ = !transposed_;
    return *this;
}

// The held image is cut with the same window grid as any operand, hence the exact size match.
template <typename T>
void OverlapAddMatrix<T>::holdImage(const RawImage<T>& image)
{
    if (image.size() != imageSize_)
        throw Status("Size mismatch", "holdImage: the image must have the size of the window grid's image", 0);
    heldImage_ = image;
}

template <typename T>
RawImage<T> OverlapAddMatrix<T>::mtimes(const RawImage<T>& x) const
{
    return mtimesOriented(x, transposed_);
}

// Takes the direction as an argument and leaves the flag alone, so both products can be formed
// from a const operator.
template <typename T>
RawImage<T> OverlapAddMatrix<T>::mtimesOriented(const RawImage<T>& x, bool transposed) const
{
    if (transposed && psfs_.gridSize.isEmpty())
        throw Status("Incorrect parameter", "mtimes: Olamat object expects transposed PSF array as second parameter",
                     0);
    return transposed ? correlateImage(x) : convolveImage(x);
}

template <typename T>
RawImage<T> OverlapAddMatrix<T>::convolveImage(const RawImage<T>& x) const
{
    return delegate_->olamatEngine()->convolve(x, accumulationSize(), outputOffset(), psfSize_, psfs_, windows_,
                                               windowWeights_, useWindowWeights_,
                                               static_cast<std::uint64_t>(cacheKey(overlap_add_tags::convolveSpectra)));
}

// The result has the image size, not the output size: for shape 0 with a 100-wide image and a
// 9-wide PSF, the forward product is 92 wide and this one goes back to 100.
template <typename T>
RawImage<T> OverlapAddMatrix<T>::correlateImage(const RawImage<T>& y) const
{
    return delegate_->olamatEngine()->convolveTransposed(
        y, imageSize_, psfSize_, psfs_, windows_, windowWeights_, useWindowWeights_, shape_,
        shape2offset(shape_, psfSize_), static_cast<std::uint64_t>(cacheKey(overlap_add_tags::transposedSpectra)));
}

// The forward product with the roles swapped: the held image is fixed and the kernels are the
// operand. The checks ensure one kernel per window before kernelAt is used.
template <typename T>
RawImage<T> OverlapAddMatrix<T>::mtimesPsfArray(const ImageGrid<T>& kernels) const
{
    if (heldImage_.isEmpty())
        throw Status("Incorrect parameter", "mtimes: Olamat object expects image as second parameter", 0);
    if (windows_.gridSize() != kernels.gridSize)
        throw Status("Incorrect parameter", "mtimes: Sizes of source object and PSF array must be the same", 0);
    if (transposed_) throw Status("Incorrect parameter", "mtimes: PSF Array cannot by transposed", 0);
    if (kernels.kernels.size() != kernels.gridSize.area())
        throw Status("Size mismatch", "mtimes: PSF array must hold one kernel per window", 0);

    const Size windowSize = windows_.windowSize();
    // Window + PSF - 1 is the full length of a linear convolution, so the circular FFT product
    // does not wrap round: 64 and 9 need 72.
    const Size fftSize = windowSize.elementwiseSum(psfSize_).shrunkBy(1);
    const Size offset = outputOffset();
    RawImage<T> result(accumulationSize(), T(0));
    const std::int64_t key = cacheKey(overlap_add_tags::heldImageSpectra);
    const Size grid = windows_.gridSize();
    const Size step = windows_.step();
    ICacheEngine<T>* cache = delegate_->cacheEngine();
    IMiscEngine<T>* misc = delegate_->miscEngine();
    IPatchEngine<T>* patch = delegate_->patchEngine();

    // convolveWindow
    auto producer = [&](const Size& p, typename IParallelEngine<T>::TileCutter cutTile) -> RawImage<T> {
        // A zero tile adds nothing to the sum, so both transforms are skipped.
        if (useWindowWeights_ && windowValue(windowWeights_, useWindowWeights_, grid, p) == T(0))
            return misc->createFilled(fftSize, T(0));
        SmartImage<Complex<T>> spectrum;
        RawImage<Complex<T>> cached;
        if (cache->containsComplexImage(p, key)) cached = cache->getComplexImage(p, key);
        // An empty lookup result counts as a miss, just like an absent key.
        if (!cached.isEmpty()) {
            spectrum = SmartImage<Complex<T>>(cached);
        } else {
            spectrum = (SmartImage<T>(cutTile(heldImage_)) * SmartImage<T>(windows_.windowForTile(p))).fft(fftSize);
            cache->storeComplexImage(spectrum.imageRef(), p, key);
        }
        // The product starts from the kernel's fresh spectrum because *= overwrites its left side,
        // and the spectrum on the right is the one kept in the cache.
        SmartImage<Complex<T>> product = SmartImage<T>(kernels.kernelAt(p)).fft(fftSize);
        product *= spectrum;
        return product.ifft(fftSize).image();
    };
    // addConvolvedWindow
    auto consumer = [&](const RawImage<T>& r, const Size& p) {
        // Window p starts at p * step, so index 2 with step 32 lands at 64; the offset then aligns
        // the full convolution with the output shape.
        patch->addPatchAnchored(result, static_cast<int>(p.width * step.width),
                                static_cast<int>(p.height * step.height), r, offset);
    };
    runWindowTiles<T>(delegate_, producer, consumer, grid, windowSize, step);
    return result;
}

// Adjoint counterpart of mtimesPsfArray: correlates y with the held image window by window and
// returns one PSF-sized kernel per window.
template <typename T>
ImageGrid<T> OverlapAddMatrix<T>::mtimesToPsfArray(const RawImage<T>& y) const
{
    if (!transposed_)
        throw Status("Incorrect parameter", "mtimes: This method can be called only for transposed olamat", 0);
    if (heldImage_.isEmpty())
        throw Status("Incorrect parameter", "mtimes: This method can be called only for olamat based on PSF array", 0);

    const Size windowSize = windows_.windowSize();
    const Size fftSize = windowSize.elementwiseSum(psfSize_).shrunkBy(1);
    const std::int64_t key = cacheKey(overlap_add_tags::kernelArraySpectra);
    ICacheEngine<T>* cache = delegate_->cacheEngine();
    IMiscEngine<T>* misc = delegate_->miscEngine();
    const Size grid = windows_.gridSize();
    const Size padSize = shape2size(windowSize, shape_, psfSize_);
    const Size padOffset = shape2offset(shape_, psfSize_);
    // Sized up front so that each kernel can go to its window's linear index, whatever order the
    // tiles finish in.
    std::vector<RawImage<T>> kernels(grid.area());

    // correlateWindow
    auto producer = [&](const Size& p, typename IParallelEngine<T>::TileCutter cutTile) -> RawImage<T> {
        if (useWindowWeights_ && windowValue(windowWeights_, useWindowWeights_, grid, p) == T(0))
            return misc->createFilled(psfSize_, T(0));
        SmartImage<Complex<T>> tileSpectrum = SmartImage<T>(cutTile(y)).pad(padSize, padOffset).fft(fftSize);
        SmartImage<Complex<T>> held;
        RawImage<Complex<T>> cached;
        if (cache->containsComplexImage(p, key)) cached = cache->getComplexImage(p, key);
        if (!cached.isEmpty()) {
            held = SmartImage<Complex<T>>(cached);
        } else {
            held = (SmartImage<T>(cutTile(heldImage_)) * SmartImage<T>(windows_.windowForTile(p))).fft(fftSize);
            cache->storeComplexImage(held.imageRef(), p, key);
        }
        tileSpectrum *= held.transposed();
        // The inverse transform fills the whole FFT frame; only the PSF-sized part is kept, for
        // example 9 of 72.
        return tileSpectrum.ifft(fftSize).cut(psfSize_).image();
    };
    // storeWindowKernel
    auto consumer = [&](const RawImage<T>& kernel, const Size& p) { kernels[grid.linearIndex(p)] = kernel; };
    runWindowTiles<T>(delegate_, producer, consumer, grid, windowSize, windows_.step());
    return ImageGrid<T>(kernels, grid);
}

template <typename T>
OverlapAddConst<T>::OverlapAddConst(ICalculationStepsDelegate<T>* delegate, const ImageGrid<T>& psfs, const int& shape,
                                    const int& windowKind, const Windows<T>& windows, ITransmitter* transmitter,
                                    RawImage<T> windowWeights, bool useWindowWeights)
    : OverlapAddMatrix<T>(delegate, psfs, shape, windowKind, windows, transmitter, std::move(windowWeights),
                          useWindowWeights)
{
    // Set in the body because a derived class cannot initialise a base member in its own
    // initialiser list.
    this->constant_ = true;
}

template <typename T>
ImageGrid<T> OverlapAddConst<T>::mtimesToPsfArray(const RawImage<T>& y) const
{
    // The base class must be named: an unqualified call would reach this override again and
    // recurse without end.
    const ImageGrid<T> perWindow = OverlapAddMatrix<T>::mtimesToPsfArray(y);
    return this->delegate_->windowsEngine()->averagePatches(perWindow);
}

template class PoolSizeRegistration<float>;
template class PoolSizeRegistration<double>;
template class OverlapAddMatrix<float>;
template class OverlapAddMatrix<double>;
template class OverlapAddConst<float>;
template class OverlapAddConst<double>;
