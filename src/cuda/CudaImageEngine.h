#pragma once
// The GPU image engine. No slot runs on the device yet: each one forwards to
// the CPU twin, which reaches pixels through the host accessors.

#include "calculation/engines/ICalculationStepsDelegate.h"
#include "calculation/engines/IImageEngine.h"
#include "calculation/engines/IPPImageEngine.h"

template <typename T>
class CudaImageEngine : public IImageEngine<T> {
public:
    explicit CudaImageEngine(ICalculationStepsDelegate<T>* delegate);
    ~CudaImageEngine();
    CudaImageEngine(const CudaImageEngine&) = delete;
    CudaImageEngine& operator=(const CudaImageEngine&) = delete;

    RawImage<T> getChannel(const RawImage<T>& image, std::uint64_t channel) override
    {
        return twin.getChannel(image, channel);
    }
    void setChannel(RawImage<T>& image, const RawImage<T>& channelImage, std::uint64_t channel) override
    {
        twin.setChannel(image, channelImage, channel);
    }
    RawImage<float> RGBToYCbCr(const IntImage<unsigned int>& rgb, float& yMax, float& cMax) override
    {
        return twin.RGBToYCbCr(rgb, yMax, cMax);
    }
    RawImage<float> RGBToYCbCr(const IntImage<unsigned short>& rgb, float& yMax, float& cMax) override
    {
        return twin.RGBToYCbCr(rgb, yMax, cMax);
    }
    RawImage<float> RGBToYCbCr(const IntImage<unsigned char>& rgb, float& yMax, float& cMax) override
    {
        return twin.RGBToYCbCr(rgb, yMax, cMax);
    }
    void YCbCrToRGB(const RawImage<float>& ycbcr, IntImage<unsigned int>& rgb) override { twin.YCbCrToRGB(ycbcr, rgb); }
    void YCbCrToRGB(const RawImage<float>& ycbcr, IntImage<unsigned short>& rgb) override
    {
        twin.YCbCrToRGB(ycbcr, rgb);
    }
    void YCbCrToRGB(const RawImage<float>& ycbcr, IntImage<unsigned char>& rgb) override
    {
        twin.YCbCrToRGB(ycbcr, rgb);
    }
    RawImage<T> toGrayscale(const RawImage<T>& image) override { return twin.toGrayscale(image); }
    RawImage<T> mergeChannels(const std::deque<RawImage<T>>& images) override { return twin.mergeChannels(images); }
    RawImage<T> averageChannels(const RawImage<T>& image) override { return twin.averageChannels(image); }
    RawImage<T> toGrayscaleSaturated(const RawImage<T>& image) override { return twin.toGrayscaleSaturated(image); }
    RawImage<T> toRGB(const RawImage<T>& image) override { return twin.toRGB(image); }
    ImageGrid<T> normalizeSumPatches(const ImageGrid<T>& patches) override { return twin.normalizeSumPatches(patches); }
    void normalizeByMax(std::vector<RawImage<T>>& images) override { twin.normalizeByMax(images); }
    RawImage<T> normalizeSum(const RawImage<T>& image) override { return twin.normalizeSum(image); }
    RawImage<float> toFloat(const RawImage<T>& image) override { return twin.toFloat(image); }
    RawImage<T> fromFloat(const RawImage<float>& image) override { return twin.fromFloat(image); }
    RawImage<T> dilate(const RawImage<T>& image, const RawImage<unsigned char>& element) override
    {
        return twin.dilate(image, element);
    }
    void dilateInplace(RawImage<T>& image, const RawImage<unsigned char>& element) override
    {
        twin.dilateInplace(image, element);
    }
    RawImage<T> gammaCompressGray(const RawImage<T>& image) override { return twin.gammaCompressGray(image); }
    RawImage<T> gammaCompress(const RawImage<T>& image) override { return twin.gammaCompress(image); }
    RawImage<T> gammaDecompress(const RawImage<T>& image) override { return twin.gammaDecompress(image); }
    ImageGrid<T> Fold(const RawImage<T>& image) override { return twin.Fold(image); }
    RawImage<T> UnFold(const ImageGrid<T>& grid) override { return twin.UnFold(grid); }
    RawImage<T> Cubify(const ImageGrid<T>& grid) override { return twin.Cubify(grid); }
    ImageGrid<T> UnCubify(const RawImage<T>& image, const GeneralSize<std::size_t>& gridSize) override
    {
        return twin.UnCubify(image, gridSize);
    }
    RawImage<T> maxChannel(const RawImage<T>& image) override { return twin.maxChannel(image); }
    RawImage<T> mirror(const RawImage<T>& image, int axis) override { return twin.mirror(image, axis); }

private:
    IPPImageEngine<T> twin;
};

extern template class CudaImageEngine<float>;
extern template class CudaImageEngine<double>;
