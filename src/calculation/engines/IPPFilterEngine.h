#pragma once
// CPU filter engine. Convolutions run on our direct filters over a
// zero-padded copy; the shock filters, the bilateral filter and the
// non-local means are plain loops over rows.

#include <cstddef>
#include <deque>

#include "calculation/engines/ICalculationStepsDelegate.h"
#include "calculation/engines/IFilterEngine.h"

template <typename T>
class IPPFilterEngine : public IFilterEngine<T> {
public:
    using Size = GeneralSize<std::size_t>;

    explicit IPPFilterEngine(ICalculationStepsDelegate<T>* delegate) : delegate(delegate) {}

    RawImage<T> rowFilter(const RawImage<T>& image, const RawImage<T>& kernel) override;
    RawImage<T> columnFilter(const RawImage<T>& image, const RawImage<T>& kernel) override;
    RawImage<T> lowpassFilter(const RawImage<T>& image, const Size& kernelSize) override;
    RawImage<T> edgeMask(const RawImage<T>& image, T level) override;
    RawImage<T> gaussianBlur(const RawImage<T>& image, std::size_t kernelSize, T sigma) override;
    RawImage<T> gaussianBlurShared(RawImage<T>& image, std::size_t kernelSize, T sigma) override;
    RawImage<T> derivativeFilter(const RawImage<T>& image, int direction) override;
    RawImage<T> bilateralFilter(const RawImage<T>& image, int radius, T spatialSigma, T rangeSigma) override;
    RawImage<T> shock(RawImage<T>& image, int iterations, double dt, int gridSpacing, int method,
                      const Size& patchSize) override;
    std::deque<RawImage<T>> shockImages(std::deque<RawImage<T>>& images, int iterations, double dt, int gridSpacing,
                                        int method, const Size& patchSize) override;
    RawImage<T> shockChannels(RawImage<T>& image, int iterations, double dt, int gridSpacing, int method,
                              const Size& patchSize) override;
    RawImage<float> denoising(const RawImage<float>& image, int radius, float intensity, float luma, float lumaScale,
                              float chroma, float chromaScale) override;

    // The 2-D zero-extended convolution every 2-D filtering goes through.
    RawImage<T> gaussianFilter(const RawImage<T>& image, const RawImage<T>& kernel);
    // The same, written into the argument's own buffer.
    RawImage<T> gaussianFilterInplace(RawImage<T>& image, const RawImage<T>& kernel);
    // Normalised kernelSize x kernelSize Gaussian; the caller checks the size.
    static RawImage<T> makeGaussianKernel(std::size_t kernelSize, T sigma);
    // Overwrites the outermost ring with the ring inside it.
    RawImage<T> replicateBorderInplace(RawImage<T>& image);

    // The shock step's mask rules as loops over whole images: zero where the
    // mask is zero, negate where it is positive; replace by values where the
    // mask is zero.
    static void signMask(RawImage<T>& image, const RawImage<T>& mask);
    static void removeZeros(RawImage<T>& image, const RawImage<T>& mask, const RawImage<T>& values);

private:
    // One step of the shock filter: the next image, and for the guided forms
    // the guide's Ueta and a member moved by its own gradient against it.
    RawImage<T> shockStep(const RawImage<T>& image, double dt, int gridSpacing);
    RawImage<T> shockSignField(const RawImage<T>& guide);
    RawImage<T> shockMember(const RawImage<T>& member, const RawImage<T>& signField, double dt, int gridSpacing);

    ICalculationStepsDelegate<T>* delegate;
};

extern template class IPPFilterEngine<float>;
extern template class IPPFilterEngine<double>;
