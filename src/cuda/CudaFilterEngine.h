#pragma once
// The GPU filter engine: the CPU engine with the row, column and in-place
// Gaussian filters on the device, as correlations over a zero-padded copy made
// by the current resize engine. Every other filter is the CPU body, which
// reaches the sibling engines through the same engine set.

#include <cstddef>

#include "calculation/engines/ICalculationStepsDelegate.h"
#include "calculation/engines/IPPFilterEngine.h"

template <typename T>
class CudaFilterEngine : public IPPFilterEngine<T> {
public:
    explicit CudaFilterEngine(ICalculationStepsDelegate<T>* delegate);
    CudaFilterEngine(const CudaFilterEngine&) = delete;
    CudaFilterEngine& operator=(const CudaFilterEngine&) = delete;

    RawImage<T> rowFilter(const RawImage<T>& image, const RawImage<T>& kernel) override;
    RawImage<T> columnFilter(const RawImage<T>& image, const RawImage<T>& kernel) override;
    // Blurs the argument's own buffers and returns an image sharing them.
    RawImage<T> gaussianBlurShared(RawImage<T>& image, std::size_t kernelSize, T sigma) override;

private:
    // Not owned: the engine set that holds this engine.
    ICalculationStepsDelegate<T>* delegate;
};

// A normalised n x n Gaussian on the device; n must be odd and at least 3.
template <typename T>
RawImage<T> makeGaussianKernel(std::size_t n, T sigma);

extern template class CudaFilterEngine<float>;
extern template class CudaFilterEngine<double>;
