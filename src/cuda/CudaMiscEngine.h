#pragma once
// The GPU misc engine: the CPU engine with filled images made on the device;
// every other slot is the CPU body.

#include "calculation/engines/ICalculationStepsDelegate.h"
#include "calculation/engines/IPPMiscEngine.h"

template <typename T>
class CudaMiscEngine : public IPPMiscEngine<T> {
public:
    explicit CudaMiscEngine(ICalculationStepsDelegate<T>* delegate);
    CudaMiscEngine(const CudaMiscEngine&) = delete;
    CudaMiscEngine& operator=(const CudaMiscEngine&) = delete;

    RawImage<T> createFilled(const GeneralSize<std::size_t>& size, T value) override;
};

extern template class CudaMiscEngine<float>;
extern template class CudaMiscEngine<double>;
