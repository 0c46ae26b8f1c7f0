#pragma once
// The GPU filter engine. No slot runs on the device yet: each one forwards to
// the CPU twin, which reaches pixels through the host accessors.

#include "calculation/engines/ICalculationStepsDelegate.h"
#include "calculation/engines/IFilterEngine.h"
#include "calculation/engines/IPPFilterEngine.h"

template <typename T>
class CudaFilterEngine : public IFilterEngine<T> {
public:
    using typename IFilterEngine<T>::Size;

    explicit CudaFilterEngine(ICalculationStepsDelegate<T>* delegate);
    ~CudaFilterEngine();
    CudaFilterEngine(const CudaFilterEngine&) = delete;
    CudaFilterEngine& operator=(const CudaFilterEngine&) = delete;

    RawImage<T> rowFilter(const RawImage<T>& image, const RawImage<T>& kernel) override
    {
        return twin.rowFilter(image, kernel);
    }
    RawImage<T> columnFilter(const RawImage<T>& image, const RawImage<T>& kernel) override
    {
        return twin.columnFilter(image, kernel);
    }
    RawImage<T> lowpassFilter(const RawImage<T>& image, const Size& kernelSize) override
    {
        return twin.lowpassFilter(image, kernelSize);
    }
    RawImage<T> edgeMask(const RawImage<T>& image, T level) override { return twin.edgeMask(image, level); }
    RawImage<T> gaussianBlur(const RawImage<T>& image, std::size_t kernelSize, T sigma) override
    {
        return twin.gaussianBlur(image, kernelSize, sigma);
    }
    RawImage<T> gaussianBlurShared(RawImage<T>& image, std::size_t kernelSize, T sigma) override
    {
        return twin.gaussianBlurShared(image, kernelSize, sigma);
    }
    RawImage<T> derivativeFilter(const RawImage<T>& image, int direction) override
    {
        return twin.derivativeFilter(image, direction);
    }
    RawImage<T> bilateralFilter(const RawImage<T>& image, int radius, T spatialSigma, T rangeSigma) override
    {
        return twin.bilateralFilter(image, radius, spatialSigma, rangeSigma);
    }
    RawImage<T> shock(RawImage<T>& image, int iterations, double dt, int gridSpacing, int method,
                      const Size& patchSize) override
    {
        return twin.shock(image, iterations, dt, gridSpacing, method, patchSize);
    }
    std::deque<RawImage<T>> shockImages(std::deque<RawImage<T>>& images, int iterations, double dt, int gridSpacing,
                                        int method, const Size& patchSize) override
    {
        return twin.shockImages(images, iterations, dt, gridSpacing, method, patchSize);
    }
    RawImage<T> shockChannels(RawImage<T>& image, int iterations, double dt, int gridSpacing, int method,
                              const Size& patchSize) override
    {
        return twin.shockChannels(image, iterations, dt, gridSpacing, method, patchSize);
    }
    RawImage<float> denoising(const RawImage<float>& image, int radius, float intensity, float luma, float lumaScale,
                              float chroma, float chromaScale) override
    {
        return twin.denoising(image, radius, intensity, luma, lumaScale, chroma, chromaScale);
    }

private:
    // Not owned: the engine set that holds this engine.
    ICalculationStepsDelegate<T>* delegate;
    IPPFilterEngine<T> twin;
};

extern template class CudaFilterEngine<float>;
extern template class CudaFilterEngine<double>;
