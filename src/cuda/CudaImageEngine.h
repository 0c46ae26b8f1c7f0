#pragma once
// The GPU image engine: the CPU engine with precision conversion (double
// engine) and dilation on the device; every other slot is the CPU body.

#include "calculation/engines/ICalculationStepsDelegate.h"
#include "calculation/engines/IPPImageEngine.h"

template <typename T>
class CudaImageEngine : public IPPImageEngine<T> {
public:
    explicit CudaImageEngine(ICalculationStepsDelegate<T>* delegate);
    CudaImageEngine(const CudaImageEngine&) = delete;
    CudaImageEngine& operator=(const CudaImageEngine&) = delete;

    // The float engine's conversions are the CPU's: they share the argument.
    RawImage<float> toFloat(const RawImage<T>& image) override;
    RawImage<T> fromFloat(const RawImage<float>& image) override;
    RawImage<T> dilate(const RawImage<T>& image, const RawImage<unsigned char>& element) override;
    // The argument takes the result's buffers; earlier copies keep the old values.
    void dilateInplace(RawImage<T>& image, const RawImage<unsigned char>& element) override;
};

extern template class CudaImageEngine<float>;
extern template class CudaImageEngine<double>;
