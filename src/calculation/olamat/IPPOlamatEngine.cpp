#include "calculation/olamat/IPPOlamatEngine.h"

#include "calculation/engines/ICacheEngine.h"
#include "calculation/engines/IFourierEngine.h"
#include "calculation/engines/IMiscEngine.h"
#include "calculation/engines/IParallelEngine.h"
#include "calculation/engines/IPatchEngine.h"
#include "calculation/olamat/Shapes.h"
#include "calculation/olamat/SmartImage.h"
#include "calculation/olamat/Windows.h"
#include "interface/MemoryPool.h"
#include "interface/Status.h"

namespace {
using Size = GeneralSize<std::size_t>;

// Registers the per-tile sizes with the pools for one call and cancels
// exactly these registrations however the call ends, so concurrent calls
// with equal sizes keep theirs.
template <typename T>
class TileSizeRegistration {
public:
    TileSizeRegistration(const Size& fftSize, const Size& windowSize, const Size& halfSpectrum)
        : fftSize(fftSize),
          windowSize(windowSize),
          halfSpectrum(halfSpectrum)
    {
        MemoryPool<T>::registerSize(fftSize);
        try {
            MemoryPool<T>::registerSize(windowSize);
            try {
                MemoryPool<Complex<T>>::registerSize(halfSpectrum);
            } catch (...) {
                MemoryPool<T>::unregisterSize(windowSize);
                throw;
            }
        } catch (...) {
            MemoryPool<T>::unregisterSize(fftSize);
            throw;
        }
    }
    ~TileSizeRegistration()
    {
        MemoryPool<Complex<T>>::unregisterSize(halfSpectrum);
        MemoryPool<T>::unregisterSize(windowSize);
        MemoryPool<T>::unregisterSize(fftSize);
    }
    TileSizeRegistration(const TileSizeRegistration&) = delete;
    TileSizeRegistration& operator=(const TileSizeRegistration&) = delete;

private:
    Size fftSize, windowSize, halfSpectrum;
};

template <typename T>
void checkGrids(const char* operation, const ImageGrid<T>& psfs, const IWindows<T>& windows,
                const RawImage<T>& windowWeights, bool useWindowWeights)
{
    const Size grid = windows.gridSize();
    if (psfs.gridSize != grid || psfs.kernels.size() != grid.area())
        throw Status("Size mismatch", std::string(operation) + ": PSF grid must have one image per window", 0);
    const bool emptyWeights = windowWeights.width() == 0 && windowWeights.height() == 0;
    if (useWindowWeights && !emptyWeights && windowWeights.size().area() != grid.area())
        throw Status("Size mismatch", std::string(operation) + ": window weights must have one value per window", 0);
}

// The weight of a window: 1 unless weights are in use and given.
template <typename T>
T windowWeight(const RawImage<T>& windowWeights, bool useWindowWeights, const Size& grid, const Size& index)
{
    if (!useWindowWeights || (windowWeights.width() == 0 && windowWeights.height() == 0)) return T(1);
    return windowWeights.data()[grid.linearIndex(index)];
}

// The window's PSF spectrum at fftSize, from the cache or computed and offered to it.
template <typename T>
SmartImage<Complex<T>> psfSpectrum(ICacheEngine<T>* cache, const ImageGrid<T>& psfs, const Size& index,
                                   const Size& fftSize, std::int64_t key)
{
    if (cache->containsComplexImage(index, key)) {
        RawImage<Complex<T>> cached = cache->getComplexImage(index, key);
        if (!cached.isEmpty()) return SmartImage<Complex<T>>(cached);
    }
    SmartImage<Complex<T>> spectrum = SmartImage<T>(psfs.kernelAt(index)).fft(fftSize);
    cache->storeComplexImage(spectrum.imageRef(), index, key);
    return spectrum;
}

template <typename T>
Size fftSizeFor(ICalculationStepsDelegate<T>* delegate, const Size& windowSize, const Size& psfSize)
{
    return delegate->fourierEngine()->fftFriendlySize(windowSize.elementwiseSum(psfSize).shrunkBy(1));
}
}  // namespace

template <typename T>
RawImage<T> IPPOlamatEngine<T>::convolve(const RawImage<T>& image, const Size& outputSize, const Size& anchor,
                                         const Size& psfSize, const ImageGrid<T>& psfs, const IWindows<T>& windows,
                                         const RawImage<T>& windowWeights, bool useWindowWeights,
                                         std::uint64_t cacheKey)
{
    checkGrids("convolve", psfs, windows, windowWeights, useWindowWeights);
    RawImage<T> result(outputSize, T(0));
    const Size windowSize = windows.windowSize();
    const Size fftSize = fftSizeFor(delegate, windowSize, psfSize);
    const TileSizeRegistration<T> registration(fftSize, windowSize, Size{fftSize.width / 2 + 1, fftSize.height});

    ICacheEngine<T>* cache = delegate->cacheEngine();
    IMiscEngine<T>* misc = delegate->miscEngine();
    IPatchEngine<T>* patch = delegate->patchEngine();
    const Size grid = windows.gridSize();
    const Size step = windows.step();
    const auto key = static_cast<std::int64_t>(cacheKey);

    auto producer = [&](const Size& index, typename IParallelEngine<T>::TileCutter cutter) -> RawImage<T> {
        if (useWindowWeights && windowWeight(windowWeights, useWindowWeights, grid, index) == T(0))
            return misc->createFilled(fftSize, T(0));
        SmartImage<T> windowed = SmartImage<T>(cutter(image)) * SmartImage<T>(windows.windowForTile(index));
        SmartImage<Complex<T>> spectrum = windowed.fft(fftSize);
        spectrum *= psfSpectrum(cache, psfs, index, fftSize, key);
        return spectrum.ifft(fftSize).image();
    };
    auto consumer = [&](const RawImage<T>& tile, const Size& index) {
        const int x = static_cast<int>(index.width * step.width);
        const int y = static_cast<int>(index.height * step.height);
        patch->addPatchAnchored(result, x, y, tile, anchor);
    };
    delegate->parallelEngine()->runTilesParallel(producer, consumer, grid, windowSize, step);
    return result;
}

template <typename T>
RawImage<T> IPPOlamatEngine<T>::convolveTransposed(const RawImage<T>& image, const Size& outputSize,
                                                   const Size& psfSize, const ImageGrid<T>& psfs,
                                                   const IWindows<T>& windows, const RawImage<T>& windowWeights,
                                                   bool useWindowWeights, int shape, const Size& offset,
                                                   std::uint64_t cacheKey)
{
    checkGrids("convolveTransposed", psfs, windows, windowWeights, useWindowWeights);
    RawImage<T> result(outputSize, T(0));
    const Size windowSize = windows.windowSize();
    const Size fftSize = fftSizeFor(delegate, windowSize, psfSize);
    const TileSizeRegistration<T> registration(fftSize, windowSize, Size{fftSize.width / 2 + 1, fftSize.height});

    ICacheEngine<T>* cache = delegate->cacheEngine();
    IMiscEngine<T>* misc = delegate->miscEngine();
    IPatchEngine<T>* patch = delegate->patchEngine();
    const Size grid = windows.gridSize();
    const Size step = windows.step();
    const auto key = static_cast<std::int64_t>(cacheKey);

    auto producer = [&](const Size& index, typename IParallelEngine<T>::TileCutter cutter) -> RawImage<T> {
        if (useWindowWeights && windowWeight(windowWeights, useWindowWeights, grid, index) == T(0))
            return misc->createFilled(windowSize, T(0));
        const SmartImage<T> padded = SmartImage<T>(cutter(image)).pad(shape2size(windowSize, shape, psfSize), offset);
        SmartImage<Complex<T>> spectrum = padded.fft(fftSize);
        spectrum *= psfSpectrum(cache, psfs, index, fftSize, key).transposed();
        SmartImage<T> cut = spectrum.ifft(fftSize).cut(windowSize);
        cut *= SmartImage<T>(windows.windowForTile(index));
        return cut.image();
    };
    auto consumer = [&](const RawImage<T>& tile, const Size& index) {
        const int x = static_cast<int>(index.width * step.width);
        const int y = static_cast<int>(index.height * step.height);
        patch->addPatch(result, x, y, tile);
    };
    delegate->parallelEngine()->runTilesParallel(producer, consumer, grid, windowSize, step);
    return result;
}

template class IPPOlamatEngine<float>;
template class IPPOlamatEngine<double>;
