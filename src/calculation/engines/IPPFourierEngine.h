#pragma once
// CPU transforms on FFTW. Stateless: plans live in a process-wide cache, so
// tile workers may call one engine from many threads at once.

#include <vector>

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

    // forwardFFT of each image, the same values, with the runs of all the
    // transforms shared by the team at once: frames too small to share one
    // transform well still fill it together.
    std::vector<RawImage<Complex<T>>> forwardFFTs(const std::vector<const RawImage<T>*>& images, const Size& fftSize);
};

// forwardFFT of each image: together on the CPU engine, one after another on
// any other.
template <typename T>
std::vector<RawImage<Complex<T>>> forwardFFTs(IFourierEngine<T>* engine, const std::vector<const RawImage<T>*>& images,
                                              const GeneralSize<std::size_t>& fftSize);

extern template class IPPFourierEngine<float>;
extern template class IPPFourierEngine<double>;
