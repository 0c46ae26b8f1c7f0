#pragma once
// CPU overlap-add convolution: every window's weighted tile is convolved with
// the window's PSF by FFT and added into the result.
//
// Each call owns everything it uses: one FFT workspace per concurrent tile
// (real rows and a half spectrum) and one lock per band of result rows, so
// tiles add in parallel; the engine object keeps nothing, so several threads
// may call it at once. PSF spectra are cached with the 1/N of the inverse
// transform folded in.

#include "calculation/engines/ICalculationStepsDelegate.h"
#include "calculation/engines/IOlamatEngine.h"
#include "platform/FftwPlans.h"

template <typename T>
class IPPOlamatEngine : public IOlamatEngine<T> {
public:
    using typename IOlamatEngine<T>::Size;

    explicit IPPOlamatEngine(ICalculationStepsDelegate<T>* delegate) : delegate(delegate) {}

    RawImage<T> convolve(const RawImage<T>& image, const Size& outputSize, const Size& anchor, const Size& psfSize,
                         const ImageGrid<T>& psfs, const IWindows<T>& windows, const RawImage<T>& windowWeights,
                         bool useWindowWeights, std::uint64_t cacheKey) override;
    RawImage<T> convolveTransposed(const RawImage<T>& image, const Size& outputSize, const Size& psfSize,
                                   const ImageGrid<T>& psfs, const IWindows<T>& windows,
                                   const RawImage<T>& windowWeights, bool useWindowWeights, int shape,
                                   const Size& offset, std::uint64_t cacheKey) override;
    void prepare(ImageGrid<T>&, const IWindows<T>&, const Size&, const Size&) override {}
    void uploadPsfArray(ImageGrid<T>&, bool) override {}
    void releaseBuffers() override {}

    // The FFT size a call with these windows and PSF would use.
    static Size fftSizeFor(const Size& windowSize, const Size& psfSize);
    static FftwPlanning planningFor(const Size& grid);

private:
    ICalculationStepsDelegate<T>* delegate;
};

extern template class IPPOlamatEngine<float>;
extern template class IPPOlamatEngine<double>;
