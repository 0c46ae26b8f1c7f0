#pragma once
// The GPU fourier engine. Its device slots are not built yet; until they are,
// a private CPU engine does the work so the engine set stays usable in GPU
// mode. It is not a twin: the device slots will replace it.

#include "calculation/engines/IFourierEngine.h"
#include "calculation/engines/IPPFourierEngine.h"

template <typename T>
class CudaFourierEngine : public IFourierEngine<T> {
public:
    using typename IFourierEngine<T>::Size;

    CudaFourierEngine();
    ~CudaFourierEngine();
    CudaFourierEngine(const CudaFourierEngine&) = delete;
    CudaFourierEngine& operator=(const CudaFourierEngine&) = delete;

    RawImage<Complex<T>> forwardFFT(const RawImage<T>& image, const Size& fftSize) override
    {
        return cpuEngine.forwardFFT(image, fftSize);
    }
    RawImage<T> backwardFFT(const RawImage<Complex<T>>& spectrum, const Size& size) override
    {
        return cpuEngine.backwardFFT(spectrum, size);
    }
    void forwardBatchFFT(const BatchImage<T>& input, const Size& size, BatchImage<Complex<T>>& output) override
    {
        cpuEngine.forwardBatchFFT(input, size, output);
    }
    void backwardBatchFFT(const BatchImage<Complex<T>>& input, const Size& size, BatchImage<T>& output) override
    {
        cpuEngine.backwardBatchFFT(input, size, output);
    }
    Size fftFriendlySize(const Size& size) override { return cpuEngine.fftFriendlySize(size); }

private:
    IPPFourierEngine<T> cpuEngine;
};

extern template class CudaFourierEngine<float>;
extern template class CudaFourierEngine<double>;
