#pragma once
// CPU masks and thresholds. Holds only the engine set that built it, to reach
// the tile runner for the patch operations; any thread may call it, but
// in-place and shared operations write into their first image, which no other
// thread may use meanwhile.

#include "calculation/engines/ICalculationStepsDelegate.h"
#include "calculation/engines/IMaskEngine.h"

template <typename T>
class IPPMaskEngine : public IMaskEngine<T> {
public:
    using typename IMaskEngine<T>::Size;

    explicit IPPMaskEngine(ICalculationStepsDelegate<T>* delegate) : delegate(delegate) {}

    RawImage<T> clipNegatives(RawImage<T>& a) override;
    RawImage<T> clipNegativesChannels(RawImage<T>& a) override;
    RawImage<T> compareInplace(RawImage<T>& a, T threshold, int kind) override;
    RawImage<T> compare(const RawImage<T>& a, T threshold, int kind) override;
    RawImage<T> select(const RawImage<T>& values, const RawImage<T>& mask, T key, std::uint64_t& count) override;
    RawImage<T> stripElements(const RawImage<T>& image, T stripValue) override;
    ImageGrid<T> thresholdToValuePatches(const ImageGrid<T>& grid, T level, int side, T value) override;
    void thresholdToValuePatchesInplace(ImageGrid<T>& grid, T level, int side, T value) override;
    void thresholdToValue(const RawImage<T>& source, RawImage<T>& destination, T level, int side, T value) override;
    void threshold(const RawImage<T>& source, RawImage<T>& destination, T level, int side) override;
    bool isNaN(T value) override;

private:
    ICalculationStepsDelegate<T>* delegate;  // not owned
};

extern template class IPPMaskEngine<float>;
extern template class IPPMaskEngine<double>;
