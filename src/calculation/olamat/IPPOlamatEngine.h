#pragma once
// CPU overlap-add convolution: every window's weighted tile is convolved with
// the window's PSF by FFT on the tile runner's workers and added into the
// result by the (serialised) consumer.

#include "calculation/engines/ICalculationStepsDelegate.h"
#include "calculation/engines/IOlamatEngine.h"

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
    void prepare(const ImageGrid<T>&, const IWindows<T>&, const Size&, const Size&) override {}
    void uploadPsfArray(const ImageGrid<T>&, bool) override {}
    void releaseBuffers() override {}

private:
    ICalculationStepsDelegate<T>* delegate;
};

extern template class IPPOlamatEngine<float>;
extern template class IPPOlamatEngine<double>;
