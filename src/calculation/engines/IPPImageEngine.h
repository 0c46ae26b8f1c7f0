/*
 * Declares the CPU implementation of the image interface for one element type: channel access,
 * colour conversion, normalisation, dilation, gamma and patch layout. Callers work through
 * IImageEngine, whose virtual methods the public ones override. Operations that return void
 * deliver their result through a non-const reference argument, while the others return an image or
 * grid by value.
 */
#pragma once
// CPU image engine. It holds only the engine set that built it and fetches
// sibling engines (math, sort, misc, patch) from it at each call.

#include "calculation/engines/ICalculationStepsDelegate.h"
#include "calculation/engines/IImageEngine.h"

template <typename T>
class IPPImageEngine : public IImageEngine<T> {
public:
    using Size = GeneralSize<std::size_t>;

    // The pointer is stored as given, so the engine set must outlive this object.
    explicit IPPImageEngine(ICalculationStepsDelegate<T>* delegate) : delegate(delegate) {}

    RawImage<T> getChannel(const RawImage<T>& image, std::uint64_t channel) override;
    void setChannel(RawImage<T>& image, const RawImage<T>& channelImage, std::uint64_t channel) override;

    // The overloads differ in the integer width of the input; the result is float whatever T is.
    RawImage<float> RGBToYCbCr(const IntImage<unsigned int>& rgb, float& yMax, float& cMax) override;
    RawImage<float> RGBToYCbCr(const IntImage<unsigned short>& rgb, float& yMax, float& cMax) override;
    RawImage<float> RGBToYCbCr(const IntImage<unsigned char>& rgb, float& yMax, float& cMax) override;
    // Unlike the forward conversion, this direction takes no yMax or cMax.
    void YCbCrToRGB(const RawImage<float>& ycbcr, IntImage<unsigned int>& rgb) override;
    void YCbCrToRGB(const RawImage<float>& ycbcr, IntImage<unsigned short>& rgb) override;
    void YCbCrToRGB(const RawImage<float>& ycbcr, IntImage<unsigned char>& rgb) override;

    RawImage<T> toGrayscale(const RawImage<T>& image) override;
    RawImage<T> mergeChannels(const std::deque<RawImage<T>>& images) override;
    RawImage<T> averageChannels(const RawImage<T>& image) override;
    RawImage<T> toGrayscaleSaturated(const RawImage<T>& image) override;
    RawImage<T> toRGB(const RawImage<T>& image) override;

    ImageGrid<T> normalizeSumPatches(const ImageGrid<T>& patches) override;
    // Returns nothing, so the normalised images are found only in the vector passed in.
    void normalizeByMax(std::vector<RawImage<T>>& images) override;
    RawImage<T> normalizeSum(const RawImage<T>& image) override;

    RawImage<float> toFloat(const RawImage<T>& image) override;
    RawImage<T> fromFloat(const RawImage<float>& image) override;

    RawImage<T> dilate(const RawImage<T>& image, const RawImage<unsigned char>& element) override;
    void dilateInplace(RawImage<T>& image, const RawImage<unsigned char>& element) override;

    RawImage<T> gammaCompressGray(const RawImage<T>& image) override;
    RawImage<T> gammaCompress(const RawImage<T>& image) override;
    RawImage<T> gammaDecompress(const RawImage<T>& image) override;

    ImageGrid<T> Fold(const RawImage<T>& image) override;
    RawImage<T> UnFold(const ImageGrid<T>& grid) override;
    RawImage<T> Cubify(const ImageGrid<T>& grid) override;
    // The caller supplies gridSize because a single image does not carry a grid shape, as an
    // ImageGrid does.
    ImageGrid<T> UnCubify(const RawImage<T>& image, const Size& gridSize) override;
    RawImage<T> maxChannel(const RawImage<T>& image) override;
    RawImage<T> mirror(const RawImage<T>& image, int axis) override;

private:
    // Dilates source into destination (both float planes of source's size).
    void dilateFloat(const RawImage<float>& source, RawImage<float>& destination,
                     const RawImage<unsigned char>& element);

    // Not owned: the class declares no destructor that would delete it.
    ICalculationStepsDelegate<T>* delegate;
};

// Stops including files from instantiating the members themselves; the program needs one matching
// explicit instantiation.
extern template class IPPImageEngine<float>;
extern template class IPPImageEngine<double>;
