// Near clipped highlights the image is replaced, smoothly, by the operator's
// own blur of it: z = (1 - w) y + w (A y), w = min(1, A2 m), with A2 the
// operator on the peak-normalised autocorrelations of A's PSFs and m the mask
// of samples at or above 1.

#include <vector>

#include "calculation/engines/ICacheEngine.h"
#include "calculation/engines/IMaskEngine.h"
#include "calculation/engines/IMathEngine.h"
#include "calculation/engines/IMiscEngine.h"
#include "calculation/engines/IParallelEngine.h"
#include "calculation/engines/ISortEngine.h"
#include "calculation/olamat/DeconvolutionSupport.h"
#include "calculation/olamat/OverlapAddMatrix.h"

using namespace deconvolution_support;

namespace {
// The cyclic autocorrelation of k at (2 kw - 1, 2 kh - 1), zero lag moved to
// (kw - 1, kh - 1) and divided by its largest magnitude. An all-zero kernel
// has no peak to divide by and stays all zero.
template <typename T>
RawImage<T> peakNormalizedAutocorrelation(ICalculationStepsDelegate<T>* delegate, const RawImage<T>& k)
{
    const GeneralSize<std::int32_t> n{static_cast<std::int32_t>(k.width()) * 2 - 1,
                                      static_cast<std::int32_t>(k.height()) * 2 - 1};
    const GeneralSize<std::size_t> size(n);
    const SmartImage<T> power = SmartImage<T>(k).fft(size).abs().sqr();
    SmartImage<T> r = power.toComplex().ifft(size).circularShift({n.width / 2, n.height / 2});
    const T peak = delegate->sortEngine()->maxMagnitudeValue(r.imageRef());
    if (peak == T(0) || std::isnan(peak)) return delegate->miscEngine()->createFilled(size, T(0));
    r.scale(static_cast<T>(1.0 / static_cast<double>(peak)));
    return r.image();
}
}  // namespace

template <typename T>
RawImage<T> OverlapAddMatrix<T>::blendSaturatedRegions(const RawImage<T>& image)
{
    // Only shape 1 gives y, A y and A2 m one size.
    if (shape_ != 1)
        throw Status("Incorrect parameters", "blendSaturatedRegions: specified shape is not supported", shape_);
    if (image.size() != imageSize_)
        throw Status("Incorrect parameters", "blendSaturatedRegions: image must have the operator's image size", 0);

    const PoolRegistration<T> imageRegistration(imageSize_);
    SmartImage<T> blurred(mtimes(image));
    const std::int64_t key = cacheKey(overlap_add_tags::blendAutocorrelations);
    ICacheEngine<T>* cache = delegate_->cacheEngine();
    const Size grid = psfs_.gridSize;
    const Size weightGrid = windows_.gridSize();
    std::vector<RawImage<T>> kernels(grid.area());

    // windowPsfAutocorrelation
    auto producer = [&](const Size& index) -> RawImage<T> {
        if (useWindowWeights_ && windowValue(windowWeights_, useWindowWeights_, weightGrid, index) == T(0)) {
            const Size k = psfs_.kernelAt(index).size();
            return delegate_->miscEngine()->createFilled({2 * k.width - 1, 2 * k.height - 1}, T(0));
        }
        const Size cell = constant_ ? Size{0, 0} : index;
        if (cache->containsImage(cell, key)) {
            RawImage<T> cached = cache->getImage(cell, key);
            if (!cached.isEmpty()) return cached;
        }
        RawImage<T> r = peakNormalizedAutocorrelation(delegate_, psfs_.kernelAt(index));
        cache->storeImage(r, cell, key);
        return r;
    };
    // storeWindowAutocorrelation
    auto consumer = [&](const RawImage<T>& kernel, const Size& index) { kernels[grid.linearIndex(index)] = kernel; };
    delegate_->parallelEngine()->runTiles(producer, consumer, grid);

    const OverlapAddMatrix<T> spread(delegate_, ImageGrid<T>(kernels, grid), shape_, windowKind_, windows_,
                                     transmitter_, RawImage<T>(), false);
    const RawImage<T> mask = delegate_->maskEngine()->compare(image, T(1), IMaskEngine<T>::greaterEqual);
    SmartImage<T> w(spread.mtimes(mask));
    w.thresholdToValue(T(1), 0, T(1));
    SmartImage<T> u(delegate_->mathEngine()->subtract(RawImage<T>(w.size(), T(1)), w.imageRef()));
    u *= SmartImage<T>(image);
    blurred *= w;
    u += blurred;
    // Blends, like the deconvolutions, return no negative values.
    return u.threshold(T(0), IMaskEngine<T>::belowSide).image();
}

template RawImage<float> OverlapAddMatrix<float>::blendSaturatedRegions(const RawImage<float>&);
template RawImage<double> OverlapAddMatrix<double>::blendSaturatedRegions(const RawImage<double>&);
