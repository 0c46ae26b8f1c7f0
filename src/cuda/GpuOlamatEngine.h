#pragma once
// The GPU overlap-add engine. Its device slots are not built yet; until they are,
// a private CPU engine does the work so the engine set stays usable in GPU
// mode. It is not a twin: the device slots will replace it.

#include "calculation/engines/ICalculationStepsDelegate.h"
#include "calculation/engines/IOlamatEngine.h"
#include "calculation/olamat/IPPOlamatEngine.h"

template <typename T>
class GpuOlamatEngine : public IOlamatEngine<T> {
public:
    using typename IOlamatEngine<T>::Size;

    explicit GpuOlamatEngine(ICalculationStepsDelegate<T>* delegate);
    ~GpuOlamatEngine();
    GpuOlamatEngine(const GpuOlamatEngine&) = delete;
    GpuOlamatEngine& operator=(const GpuOlamatEngine&) = delete;

    RawImage<T> convolve(const RawImage<T>& image, const Size& outputSize, const Size& anchor, const Size& psfSize,
                         const ImageGrid<T>& psfs, const IWindows<T>& windows, const RawImage<T>& windowWeights,
                         bool useWindowWeights, std::uint64_t cacheKey) override
    {
        return cpuEngine.convolve(image, outputSize, anchor, psfSize, psfs, windows, windowWeights, useWindowWeights,
                                  cacheKey);
    }
    RawImage<T> convolveTransposed(const RawImage<T>& image, const Size& outputSize, const Size& psfSize,
                                   const ImageGrid<T>& psfs, const IWindows<T>& windows,
                                   const RawImage<T>& windowWeights, bool useWindowWeights, int shape,
                                   const Size& offset, std::uint64_t cacheKey) override
    {
        return cpuEngine.convolveTransposed(image, outputSize, psfSize, psfs, windows, windowWeights, useWindowWeights,
                                            shape, offset, cacheKey);
    }
    void prepare(const ImageGrid<T>& psfs, const IWindows<T>& windows, const Size& size, const Size& offset) override
    {
        cpuEngine.prepare(psfs, windows, size, offset);
    }
    void uploadPsfArray(const ImageGrid<T>& psfs, bool flag) override { cpuEngine.uploadPsfArray(psfs, flag); }
    void releaseBuffers() override { cpuEngine.releaseBuffers(); }

private:
    // Not owned: the engine set that holds this engine.
    ICalculationStepsDelegate<T>* delegate;
    IPPOlamatEngine<T> cpuEngine;
};

extern template class GpuOlamatEngine<float>;
extern template class GpuOlamatEngine<double>;
