#pragma once
// Pieces the overlap-add deconvolutions share: the division guard, the cancel
// poll, the weight check and the per-window spectra kept in the image cache.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

#include "calculation/engines/ICacheEngine.h"
#include "calculation/olamat/SmartImage.h"
#include "calculation/olamat/WindowTiles.h"
#include "interface/Complex.h"
#include "interface/GeneralSize.h"
#include "interface/ITransmitter.h"
#include "interface/MemoryPool.h"
#include "interface/RawImage.h"
#include "interface/Status.h"
#include "platform/FftwPlans.h"
#include "platform/HugePages.h"

namespace deconvolution_support {
using Size = GeneralSize<std::size_t>;

// Guard against division by zero: 2^-23 for float, 2^-52 for double.
template <typename T>
constexpr T machineEpsilon = std::numeric_limits<T>::epsilon();

// A denominator constant kept at or above the guard.
template <typename T>
T guarded(T value)
{
    return value > machineEpsilon<T> ? value : machineEpsilon<T>;
}

// Throws the cancelled Status when the host asks for it; no poll without a
// transmitter or when polling is off.
inline void pollCancel(ITransmitter* transmitter, bool enabled)
{
    if (!enabled || !transmitter) return;
    bool cancelled = false;
    transmitter->iterationProgress(0, 0, 0, 0, &cancelled);
    if (cancelled) throw Status(Status::Cancelled);
}

template <typename T>
void checkWeight(T weight, const char* operation)
{
    if (!std::isfinite(weight))
        throw Status("Incorrect configuration parameters", std::string(operation) + ": weight must be a finite number",
                     0);
}

// The spectrum under (position, key) if the cache has it, else the forward
// FFT of `source` at fftSize, offered to the cache.
template <typename T>
SmartImage<Complex<T>> cachedSpectrum(ICacheEngine<T>* cache, const Size& position, std::int64_t key,
                                      const RawImage<T>& source, const Size& fftSize)
{
    RawImage<Complex<T>> cached;
    if (cache->containsComplexImage(position, key)) cached = cache->getComplexImage(position, key);
    // Another worker may have stored a spectrum of another size under a key
    // reused after an erase; only a matching one is taken.
    if (!cached.isEmpty() && cached.size() == Size(fftSize.width / 2 + 1, fftSize.height))
        return SmartImage<Complex<T>>(cached);
    SmartImage<Complex<T>> spectrum = SmartImage<T>(source).fft(fftSize);
    cache->storeComplexImage(spectrum.imageRef(), position, key);
    return spectrum;
}

// Registers a size with the pool of E for a scope, so the per-window buffers
// of that size are recycled instead of allocated (and faulted in) anew.
template <typename E>
struct PoolRegistration {
    Size size;
    explicit PoolRegistration(const Size& size) : size(size) { MemoryPool<E>::registerSize(size); }
    ~PoolRegistration() { MemoryPool<E>::unregisterSize(size); }
    PoolRegistration(const PoolRegistration&) = delete;
    PoolRegistration& operator=(const PoolRegistration&) = delete;
};

// The value of window `index` in a window-weight image (1 when weights are
// off or absent). NaN counts as non-zero.
template <typename T>
T windowValue(const RawImage<T>& weights, bool useWeights, const Size& grid, const Size& index)
{
    if (!useWeights || (weights.width() == 0 && weights.height() == 0)) return T(1);
    return weights.data()[grid.linearIndex(index)];
}

// One window's transform buffers: a real frame of the FFT size and its half
// spectrum, from the pool (callers register both sizes for the call, so the
// blocks are recycled window to window instead of faulted in anew). Grids
// with many windows plan by measurement, as the overlap-add engine does;
// grids of fewer windows than workers transform on `threads` threads.
template <typename T>
struct SpectralBuffers {
    Size fftSize;
    FftwPlanning planning;
    unsigned threads;
    RawImage<T> frame;
    RawImage<Complex<T>> spectrum;

    SpectralBuffers(const Size& fftSize, FftwPlanning planning, unsigned threads = 1)
        : fftSize(fftSize),
          planning(sharedPlanning(fftSize, planning)),
          threads(std::max(1u, threads)),
          frame(fftSize),
          spectrum(Size{fftSize.width / 2 + 1, fftSize.height})
    {
    }
    T* spectrumValues() const { return reinterpret_cast<T*>(spectrum.data()); }
    // frame -> another spectrum of the same size, unscaled; the frame is kept.
    void forwardInto(const RawImage<Complex<T>>& other) const
    {
        T* out = reinterpret_cast<T*>(other.data());
        planFor(FftwDirection::RealToComplex, frame.data(), out).execute(frame.data(), out);
    }
    // frame -> spectrum, unscaled; the frame is kept.
    void forward() const
    {
        planFor(FftwDirection::RealToComplex, frame.data(), spectrumValues()).execute(frame.data(), spectrumValues());
    }
    // frame -> spectrum, and with it each of `frames` (of this size) to the
    // spectrum of the same place in `spectra`, unscaled, the runs of all the
    // transforms shared at once; the frames are kept.
    void forwardTogether(const std::vector<const RawImage<T>*>& frames,
                         const std::vector<const RawImage<Complex<T>>*>& spectra) const
    {
        std::vector<T*> ins{frame.data()}, outs{spectrumValues()};
        for (std::size_t i = 0; i < frames.size(); ++i) {
            ins.push_back(frames[i]->data());
            outs.push_back(reinterpret_cast<T*>(spectra[i]->data()));
        }
        if (!executeTransforms(FftwDirection::RealToComplex, static_cast<int>(fftSize.width),
                               static_cast<int>(fftSize.height), ins.size(), ins.data(), outs.data(), planning,
                               static_cast<int>(threads)))
            throw Status("Unable to create FFT descriptor", "", 0);
    }
    // spectrum -> frame, unscaled; the spectrum is destroyed.
    void inverse() const
    {
        planFor(FftwDirection::ComplexToReal, spectrumValues(), frame.data()).execute(spectrumValues(), frame.data());
    }

private:
    const FftwPlan<T>& planFor(FftwDirection direction, const T* in, const T* out) const
    {
        const FftwPlan<T>* plan =
            FftwPlan<T>::find(direction, static_cast<int>(fftSize.width), static_cast<int>(fftSize.height), in, out,
                              planning, static_cast<int>(threads));
        if (!plan) throw Status("Unable to create FFT descriptor", "", 0);
        return *plan;
    }
};

// Fills `frame` (frameSize, any content) with zeros and, at `offset`, the
// region of `image` at `origin` of `extent` (zeros where it leaves the image),
// each value times `weight` (extent-sized) when given, times sqrt(weight) when
// `rootOfWeight`. What falls outside the frame is cut. One pass over the
// frame, its rows split over `threads`.
template <typename T>
void placeInFrame(T* frame, const Size& frameSize, const Size& offset, const RawImage<T>& image, const Size& origin,
                  const Size& extent, const T* weight, bool rootOfWeight, unsigned threads = 1)
{
    const T* source = image.data();
    const std::size_t imageWidth = image.width();
    // Columns and rows of the region that hold image pixels and lie in the frame.
    const std::size_t inImageColumns =
        origin.width < imageWidth ? std::min(extent.width, imageWidth - origin.width) : 0;
    const std::size_t inImageRows =
        origin.height < image.height() ? std::min(extent.height, image.height() - origin.height) : 0;
    const std::size_t frameColumns = offset.width < frameSize.width ? frameSize.width - offset.width : 0;
    const std::size_t columns = std::min(inImageColumns, frameColumns);
    const std::size_t rowEnd = std::min(frameSize.height, offset.height + inImageRows);
    splitRange(threads, frameSize.height, 4, [&](std::size_t firstRow, std::size_t endRow) {
        for (std::size_t y = firstRow; y < endRow; ++y) {
            T* row = frame + y * frameSize.width;
            if (y < offset.height || y >= rowEnd || columns == 0) {
                std::memset(static_cast<void*>(row), 0, frameSize.width * sizeof(T));
                continue;
            }
            const std::size_t r = y - offset.height;
            std::memset(static_cast<void*>(row), 0, offset.width * sizeof(T));
            T* out = row + offset.width;
            const T* in = source + (origin.height + r) * imageWidth + origin.width;
            if (!weight) {
                std::memcpy(static_cast<void*>(out), in, columns * sizeof(T));
            } else {
                const T* w = weight + r * extent.width;
                if (rootOfWeight)
                    for (std::size_t x = 0; x < columns; ++x) out[x] = in[x] * std::sqrt(w[x]);
                else
                    for (std::size_t x = 0; x < columns; ++x) out[x] = in[x] * w[x];
            }
            std::memset(static_cast<void*>(out + columns), 0, (frameSize.width - offset.width - columns) * sizeof(T));
        }
    });
}

// The top-left `size` of the inverse transform in `frame` (row stride
// frameWidth), scaled by `factor` and then by the window weight (its square
// root when `rootOfWeight`), into `out` (row stride outWidth; may be frame);
// rows split over `threads`.
template <typename T>
void weightWindow(const T* frame, std::size_t frameWidth, const Size& size, T factor, const T* weight,
                  bool rootOfWeight, T* out, std::size_t outWidth, unsigned threads = 1)
{
    splitRange(threads, size.height, 4, [&](std::size_t firstRow, std::size_t endRow) {
        for (std::size_t y = firstRow; y < endRow; ++y) {
            const T* in = frame + y * frameWidth;
            const T* w = weight + y * size.width;
            T* o = out + y * outWidth;
            if (rootOfWeight)
                for (std::size_t x = 0; x < size.width; ++x) o[x] = (in[x] * factor) * std::sqrt(w[x]);
            else
                for (std::size_t x = 0; x < size.width; ++x) o[x] = (in[x] * factor) * w[x];
        }
    });
}

// weightWindow into a new image of `size`.
template <typename T>
RawImage<T> windowedResult(const T* frame, std::size_t frameWidth, const Size& size, T factor, const T* weight,
                           bool rootOfWeight, unsigned threads = 1)
{
    RawImage<T> result(size);
    weightWindow(frame, frameWidth, size, factor, weight, rootOfWeight, result.data(), size.width, threads);
    return result;
}

// The spectra of the two-tap difference filters (taps t, -t along x or y,
// framed at the origin) at an FFT size, in closed form per axis:
// D_x(u) = t (1 - e^(-2 pi i u / W)) = t (1 - cos a + i sin a), a = 2 pi u / W,
// and |D_x|^2 = 4 t^2 sin^2(pi u / W); D_y likewise along the rows. Saves the
// transforms and full-size images of the filters on every call.
template <typename T>
struct DifferenceSpectra {
    std::vector<Complex<T>> x;  // per spectrum column
    std::vector<Complex<T>> y;  // per spectrum row
    std::vector<T> xx, yy;      // squared magnitudes

    DifferenceSpectra(const Size& fftSize, double tap)
    {
        axis(fftSize.width / 2 + 1, fftSize.width, tap, x, xx);
        axis(fftSize.height, fftSize.height, tap, y, yy);
    }

private:
    static void axis(std::size_t count, std::size_t length, double tap, std::vector<Complex<T>>& d,
                     std::vector<T>& squared)
    {
        d.resize(count);
        squared.resize(count);
        for (std::size_t k = 0; k < count; ++k) {
            const double a = 2 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(length);
            const double half = std::sin(a / 2);
            d[k] = {static_cast<T>(tap * (1 - std::cos(a))), static_cast<T>(tap * std::sin(a))};
            squared[k] = static_cast<T>(4 * tap * tap * half * half);
        }
    }
};

// 1 / (width x height) in double, rounded once to T, as the inverse transform scales.
template <typename T>
T inverseScale(const Size& fftSize)
{
    return static_cast<T>(1.0 / (static_cast<double>(fftSize.width) * static_cast<double>(fftSize.height)));
}
}  // namespace deconvolution_support
