#pragma once
// CPU transforms on FFTW. Stateless: plans live in a process-wide cache, so
// tile workers may call one engine from many threads at once.

#include "calculation/engines/IFourierEngine.h"

template <typename T>
class IPPFourierEngine : public IFourierEngine<T> {
public:
    using Size = typename IFourierEngine<T>::Size;

    RawImage<Complex<T>> forwardFFT(const RawImage<T>& image, const Size& fftSize) override;
    RawImage<T> backwardFFT(const RawImage<Complex<T>>& spectrum, const Size& size) override;
    void forwardBatchFFT(const BatchImage<T>& input, const Size& size, BatchImage<Complex<T>>& output) override;
    void backwardBatchFFT(const BatchImage<Complex<T>>& input, const Size& size, BatchImage<T>& output) override;
    Size fftFriendlySize(const Size& size) override;
};

extern template class IPPFourierEngine<float>;
extern template class IPPFourierEngine<double>;
