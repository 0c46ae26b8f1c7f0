#pragma once
// Image engine: channels, colour models, normalisation, dilation, the sRGB
// curve, folding and mirroring. The YCbCr operations work on float images
// whatever T is; everything else keeps T.

#include <cstdint>
#include <deque>
#include <vector>

#include "interface/GeneralSize.h"
#include "interface/ImageGrid.h"
#include "interface/IntImage.h"
#include "interface/RawImage.h"

template <typename T>
class IImageEngine {
public:
    // One channel of an interleaved image as a new one-channel image.
    virtual RawImage<T> getChannel(const RawImage<T>& image, std::uint64_t channel) = 0;
    // Writes channelImage (read as one value per pixel) into one channel of image.
    virtual void setChannel(RawImage<T>& image, const RawImage<T>& channelImage, std::uint64_t channel) = 0;

    // Integer RGB to float YCbCr on the samples' own scale; yMax and cMax are
    // the tops of the luma and chroma ranges for that sample width.
    virtual RawImage<float> RGBToYCbCr(const IntImage<unsigned int>& rgb, float& yMax, float& cMax) = 0;
    virtual RawImage<float> RGBToYCbCr(const IntImage<unsigned short>& rgb, float& yMax, float& cMax) = 0;
    virtual RawImage<float> RGBToYCbCr(const IntImage<unsigned char>& rgb, float& yMax, float& cMax) = 0;
    // Float YCbCr back into the existing samples of rgb (clamped, truncated).
    virtual void YCbCrToRGB(const RawImage<float>& ycbcr, IntImage<unsigned int>& rgb) = 0;
    virtual void YCbCrToRGB(const RawImage<float>& ycbcr, IntImage<unsigned short>& rgb) = 0;
    virtual void YCbCrToRGB(const RawImage<float>& ycbcr, IntImage<unsigned char>& rgb) = 0;

    virtual RawImage<T> toGrayscale(const RawImage<T>& image) = 0;
    // Mean of the first three images (one image: a copy of it).
    virtual RawImage<T> mergeChannels(const std::deque<RawImage<T>>& images) = 0;
    virtual RawImage<T> averageChannels(const RawImage<T>& image) = 0;
    // As toGrayscale, but 1 wherever a channel is at least 1.
    virtual RawImage<T> toGrayscaleSaturated(const RawImage<T>& image) = 0;
    virtual RawImage<T> toRGB(const RawImage<T>& image) = 0;

    // Every patch scaled to unit sum; the grid's index is -1.
    virtual ImageGrid<T> normalizeSumPatches(const ImageGrid<T>& patches) = 0;
    // Every image divided by one common maximum; each element is replaced.
    virtual void normalizeByMax(std::vector<RawImage<T>>& images) = 0;
    // Values divided by their sum; a zero sum gives zeros.
    virtual RawImage<T> normalizeSum(const RawImage<T>& image) = 0;

    // For T = float these share the argument's buffer.
    virtual RawImage<float> toFloat(const RawImage<T>& image) = 0;
    virtual RawImage<T> fromFloat(const RawImage<float>& image) = 0;

    // Grey-level dilation by a byte mask (non-zero cells count), edge replicated.
    virtual RawImage<T> dilate(const RawImage<T>& image, const RawImage<unsigned char>& element) = 0;
    virtual void dilateInplace(RawImage<T>& image, const RawImage<unsigned char>& element) = 0;

    // The sRGB curve, rewritten in the argument's buffer; the result shares it.
    virtual RawImage<T> gammaCompressGray(const RawImage<T>& image) = 0;
    virtual RawImage<T> gammaCompress(const RawImage<T>& image) = 0;
    virtual RawImage<T> gammaDecompress(const RawImage<T>& image) = 0;

    // The four quarters of an even-sized image, mirrored onto the top-left one.
    virtual ImageGrid<T> Fold(const RawImage<T>& image) = 0;
    virtual RawImage<T> UnFold(const ImageGrid<T>& grid) = 0;
    // The patches of a grid as the channels of one image, and back.
    virtual RawImage<T> Cubify(const ImageGrid<T>& grid) = 0;
    virtual ImageGrid<T> UnCubify(const RawImage<T>& image, const GeneralSize<std::size_t>& gridSize) = 0;
    virtual RawImage<T> maxChannel(const RawImage<T>& image) = 0;
    // axis 0: top to bottom, 1: left to right, 2: both.
    virtual RawImage<T> mirror(const RawImage<T>& image, int axis) = 0;

protected:
    // Engines are held by value and never deleted through this interface.
    ~IImageEngine() = default;
};
