#pragma once
// Miscellaneous array operations, most of them composed from the mask,
// image, math, patch, parallel and sort engines of the engine set that built
// this one, fetched at every call.

#include "calculation/engines/ICalculationStepsDelegate.h"
#include "calculation/engines/IMiscEngine.h"

template <typename T>
class IPPMiscEngine : public IMiscEngine<T> {
public:
    explicit IPPMiscEngine(ICalculationStepsDelegate<T>* delegate) : delegate(delegate) {}

    std::pair<T, T> centerOfMass(const RawImage<T>& image, bool binarize) override;
    ImageGrid<T> circularShiftPatches(const ImageGrid<T>& grid, const GeneralSize<std::int32_t>& shift) override;
    RawImage<T> circularShift(const RawImage<T>& image, const GeneralSize<std::int32_t>& shift) override;
    RawImage<Complex<T>> toComplex(const RawImage<T>& image) override;
    void fill(T* data, std::uint32_t count, T value) override;
    RawImage<T> createFilled(const GeneralSize<std::size_t>& size, T value) override;
    RawImage<T> rowMedians(const RawImage<T>& image) override;

private:
    ICalculationStepsDelegate<T>* delegate;  // not owned
};

extern template class IPPMiscEngine<float>;
extern template class IPPMiscEngine<double>;
