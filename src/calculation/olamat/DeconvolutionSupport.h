#pragma once
// Pieces the overlap-add deconvolutions share: the division guard, the cancel
// poll, the weight check and the per-window spectra kept in the image cache.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "calculation/engines/ICacheEngine.h"
#include "calculation/olamat/SmartImage.h"
#include "interface/Complex.h"
#include "interface/GeneralSize.h"
#include "interface/ITransmitter.h"
#include "interface/MemoryPool.h"
#include "interface/RawImage.h"
#include "interface/Status.h"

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
}  // namespace deconvolution_support
