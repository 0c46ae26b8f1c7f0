#pragma once
// The GPU miscellaneous array engine. No slot runs on the device yet: each one forwards to
// the CPU twin, which reaches pixels through the host accessors.

#include "calculation/engines/ICalculationStepsDelegate.h"
#include "calculation/engines/IMiscEngine.h"
#include "calculation/engines/IPPMiscEngine.h"

template <typename T>
class CudaMiscEngine : public IMiscEngine<T> {
public:
    explicit CudaMiscEngine(ICalculationStepsDelegate<T>* delegate);
    ~CudaMiscEngine();
    CudaMiscEngine(const CudaMiscEngine&) = delete;
    CudaMiscEngine& operator=(const CudaMiscEngine&) = delete;

    std::pair<T, T> centerOfMass(const RawImage<T>& image, bool binarize) override
    {
        return twin.centerOfMass(image, binarize);
    }
    ImageGrid<T> circularShiftPatches(const ImageGrid<T>& grid, const GeneralSize<std::int32_t>& shift) override
    {
        return twin.circularShiftPatches(grid, shift);
    }
    RawImage<T> circularShift(const RawImage<T>& image, const GeneralSize<std::int32_t>& shift) override
    {
        return twin.circularShift(image, shift);
    }
    RawImage<Complex<T>> toComplex(const RawImage<T>& image) override { return twin.toComplex(image); }
    void fill(T* data, std::uint32_t count, T value) override { twin.fill(data, count, value); }
    RawImage<T> createFilled(const GeneralSize<std::size_t>& size, T value) override
    {
        return twin.createFilled(size, value);
    }
    RawImage<T> rowMedians(const RawImage<T>& image) override { return twin.rowMedians(image); }

private:
    IPPMiscEngine<T> twin;
};

extern template class CudaMiscEngine<float>;
extern template class CudaMiscEngine<double>;
