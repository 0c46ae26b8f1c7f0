#pragma once
// The GPU mask engine. No slot runs on the device yet: each one forwards to
// the CPU twin, which reaches pixels through the host accessors.

#include "calculation/engines/ICalculationStepsDelegate.h"
#include "calculation/engines/IMaskEngine.h"
#include "calculation/engines/IPPMaskEngine.h"

template <typename T>
class CudaMaskEngine : public IMaskEngine<T> {
public:
    using typename IMaskEngine<T>::Size;

    explicit CudaMaskEngine(ICalculationStepsDelegate<T>* delegate);
    ~CudaMaskEngine();
    CudaMaskEngine(const CudaMaskEngine&) = delete;
    CudaMaskEngine& operator=(const CudaMaskEngine&) = delete;

    RawImage<T> clipNegatives(RawImage<T>& a) override { return twin.clipNegatives(a); }
    RawImage<T> clipNegativesChannels(RawImage<T>& a) override { return twin.clipNegativesChannels(a); }
    RawImage<T> compareInplace(RawImage<T>& a, T threshold, int kind) override
    {
        return twin.compareInplace(a, threshold, kind);
    }
    RawImage<T> compare(const RawImage<T>& a, T threshold, int kind) override
    {
        return twin.compare(a, threshold, kind);
    }
    RawImage<T> select(const RawImage<T>& values, const RawImage<T>& mask, T key, std::uint64_t& count) override
    {
        return twin.select(values, mask, key, count);
    }
    RawImage<T> stripElements(const RawImage<T>& image, T stripValue) override
    {
        return twin.stripElements(image, stripValue);
    }
    ImageGrid<T> thresholdToValuePatches(const ImageGrid<T>& grid, T level, int side, T value) override
    {
        return twin.thresholdToValuePatches(grid, level, side, value);
    }
    void thresholdToValuePatchesInplace(ImageGrid<T>& grid, T level, int side, T value) override
    {
        twin.thresholdToValuePatchesInplace(grid, level, side, value);
    }
    void thresholdToValue(const RawImage<T>& source, RawImage<T>& destination, T level, int side, T value) override
    {
        twin.thresholdToValue(source, destination, level, side, value);
    }
    void threshold(const RawImage<T>& source, RawImage<T>& destination, T level, int side) override
    {
        twin.threshold(source, destination, level, side);
    }
    bool isNaN(T value) override { return twin.isNaN(value); }

private:
    // Not owned: the engine set that holds this engine.
    ICalculationStepsDelegate<T>* delegate;
    IPPMaskEngine<T> twin;
};

extern template class CudaMaskEngine<float>;
extern template class CudaMaskEngine<double>;
