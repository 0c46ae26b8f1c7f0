/*
 * Per-pixel image work on the CPU for float and double: colour conversion, channel packing,
 * normalisation, dilation, the sRGB curves, folding and mirroring. A call checks channel counts or
 * sizes where it depends on them, refuses with Status, then walks the interleaved buffer with one
 * flat index, in several methods on an OpenMP team. Sums, divisions, maxima and region copies go
 * through the delegate to sibling engines. Dilation converts to float, runs the morphology routine
 * and converts back. Fold with UnFold, and Cubify with UnCubify, are inverse pairs that share a
 * layout, so each pair must change together.
 */
#include "calculation/engines/IPPImageEngine.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <type_traits>

#include "calculation/engines/IMathEngine.h"
#include "calculation/engines/IMiscEngine.h"
#include "calculation/engines/IPatchEngine.h"
#include "calculation/engines/ISortEngine.h"
#include "interface/Status.h"
#include "platform/Forking.h"
#include "platform/Morphology.h"

namespace {

using Size = GeneralSize<std::size_t>;
using Index = std::int64_t;  // OpenMP loop counters are signed

// The product is formed unsigned and then made signed for the loop counters. A zero side gives 0,
// so the pixel loops do not run at all for an empty image.
Index pixelCount(const Size& size)
{
    return static_cast<Index>(size.width * size.height);
}

// YCbCr scale of each sample width. yMax and cMax are exact floats; the 16-
// and 32-bit pairs are the floats nearest to 0.859 max + 16s and
// 0.439 max + 128s, not the nominal 8-bit values scaled.
template <typename P>
struct SampleWidth;
template <>
struct SampleWidth<unsigned char> {
    static constexpr double scale = 1.0;
    // The formula of the wider samples would give 0.859 * 255 + 16 = 235.045 and 0.439 * 255 + 128
    // = 239.945 here; the 8-bit pair holds whole numbers instead.
    static constexpr float yMax = 235.0f;
    static constexpr float cMax = 240.0f;
    static constexpr float top = 255.0f;
    static constexpr unsigned char maximum = 255;
};
template <>
struct SampleWidth<unsigned short> {
    // 2 to the power 16 - 8, the step from 8-bit to 16-bit samples: the luma offset 16 becomes
    // 4096 and the chroma offset 128 becomes 32768.
    static constexpr double scale = 256.0;
    static constexpr float yMax = 60390.56640625f;
    static constexpr float cMax = 61537.86328125f;
    static constexpr float top = 65535.0f;
    static constexpr unsigned short maximum = 65535;
};
template <>
struct SampleWidth<unsigned int> {
    // 2 to the power 32 - 8. The offsets become 268435456 and 2147483648, both powers of two and
    // so exact in float.
    static constexpr double scale = 16777216.0;
    static constexpr float yMax = 3957812480.0f;
    static constexpr float cMax = 4032974336.0f;
    // 4294967295 is not a float; its nearest float stands for it in the clamp.
    static constexpr float top = 4294967296.0f;
    // Returned as an integer for whatever reaches top, because casting the float 4294967296 to
    // this type would be out of its range.
    static constexpr unsigned int maximum = 4294967295u;
};

// Luma weights; the double ones sum to exactly 1, the float ones are the
// same values rounded to float.
template <typename T>
struct GrayWeights {
    static constexpr T r = static_cast<T>(0.298936021293776);
    static constexpr T g = static_cast<T>(0.587043074451121);
    static constexpr T b = static_cast<T>(0.114020904255103);
};

// Reads three values in a row, so p must point at the first channel of a pixel. The brackets fix
// the order of the additions and with it the rounding.
template <typename T>
T grayOf(const T* p)
{
    return (p[0] * GrayWeights<T>::r + p[1] * GrayWeights<T>::g) + p[2] * GrayWeights<T>::b;
}

// sRGB curve constants. The float ones are given by bit pattern so that no
// decimal-to-float rounding can shift them; the exponent is stored, not 1/2.4
// computed per value.
template <typename T>
struct Gamma;
template <>
struct Gamma<float> {
    // Up to this value the curve is a straight line, above it a power. The pieces meet at about
    // 0.0031308 * 12.92 = 0.04045, which is the threshold for decoding.
    static constexpr float encodeThreshold = std::bit_cast<float>(0x3B4D2E1Cu);
    static constexpr float slope = std::bit_cast<float>(0x414EB852u);
    static constexpr float scale = std::bit_cast<float>(0x3F870A3Du);
    static constexpr float offset = std::bit_cast<float>(0x3D6147AEu);
    static constexpr float encodeExponent = std::bit_cast<float>(0x3ED55555u);
    static constexpr float decodeThreshold = std::bit_cast<float>(0x3D25AEE6u);
    static constexpr float decodeExponent = std::bit_cast<float>(0x4019999Au);
    // powf keeps the float kernels in single precision; the double ones go through pow.
    static float power(float x, float e) { return ::powf(x, e); }
};
template <>
struct Gamma<double> {
    static constexpr double encodeThreshold = 0.0031308;
    static constexpr double slope = 12.92;
    static constexpr double scale = 1.055;
    static constexpr double offset = 0.055;
    static constexpr double encodeExponent = std::bit_cast<double>(0x3FDAAAAAAAAAAAABull);
    static constexpr double decodeThreshold = 0.04045;
    static constexpr double decodeExponent = 2.4;
    static double power(double x, double e) { return ::pow(x, e); }
};
// These tie the bit patterns to the decimals they stand for, so a mistyped digit in one of the
// constants tested here stops the build.
static_assert(Gamma<double>::encodeExponent == 1.0 / 2.4);
static_assert(Gamma<float>::encodeThreshold == 0.0031308f && Gamma<float>::slope == 12.92f);
static_assert(Gamma<float>::scale == 1.055f && Gamma<float>::offset == 0.055f);
static_assert(Gamma<float>::decodeThreshold == 0.04045f && Gamma<float>::decodeExponent == 2.4f);

Status configurationError(const std::string& message)
{
    return Status("Incorrect configuration parameters", message, 0);
}

// Three values per pixel are read (or written) for every pixel; an image
// without pixels has nothing to check.
template <typename T>
void requireThreeChannels(const RawImage<T>& image, const char* operation)
{
    if (pixelCount(image.size()) != 0 && image.elementsPerPixel() != 3)
        throw configurationError(std::string(operation) + ": image must have three channels");
}

template <typename P>
void requireThreeChannels(const IntImage<P>& image, const char* operation)
{
    if (image.width * image.height != 0 && image.channels != 3)
        throw configurationError(std::string(operation) + ": image must have three channels");
}

// Shared body of the three RGBToYCbCr overloads. yMax and cMax are outputs that depend on the
// sample type alone, not on the pixels, and they are set for an empty image too.
template <typename P>
RawImage<float> rgbToYCbCr(const IntImage<P>& rgb, float& yMax, float& cMax)
{
    requireThreeChannels(rgb, "RGBToYCbCr");
    const Size size{rgb.width, rgb.height};
    RawImage<float> result(size, rgb.channels);
    const Index n = pixelCount(size);
    const P* in = rgb.data();
    float* out = result.data();
    constexpr double yOffset = 16.0 * SampleWidth<P>::scale;
    constexpr double cOffset = 128.0 * SampleWidth<P>::scale;
#pragma omp parallel for schedule(static)
    for (Index i = 0; i < n; ++i) {
        // Double holds every 32-bit sample exactly, which float does not, so the only rounding to
        // float is the cast of each finished sum.
        const double r = in[3 * i];
        const double g = in[3 * i + 1];
        const double b = in[3 * i + 2];
        // Each chroma row of weights sums to 0, so a grey pixel lands on the chroma offset. For
        // 8-bit white (255, 255, 255), Y is 0.859 * 255 + 16 = 235.045 and both chroma values are
        // 128.
        out[3 * i] = static_cast<float>(((0.257 * r + 0.504 * g) + 0.098 * b) + yOffset);
        out[3 * i + 1] = static_cast<float>(((-0.148 * r - 0.291 * g) + 0.439 * b) + cOffset);
        out[3 * i + 2] = static_cast<float>(((0.439 * r - 0.368 * g) - 0.071 * b) + cOffset);
    }
    yMax = SampleWidth<P>::yMax;
    cMax = SampleWidth<P>::cMax;
    return result;
}

// Clamped in float (NaN counts as above the top), then truncated.
template <typename P>
P toSample(float v)
{
    // Negative values must be caught before the cast, since converting one to an unsigned type is
    // undefined once its whole part is below zero.
    if (v < 0.0f) return 0;
    // Written as a negated comparison so that NaN, which fails every comparison, takes this branch
    // as well. For 8-bit samples 254.9 passes on and is cut to 254, while 255 and above give 255.
    if (!(v < SampleWidth<P>::top)) return SampleWidth<P>::maximum;
    return static_cast<P>(v);
}

// Shared body of the YCbCrToRGB overloads. The caller supplies rgb already sized; it is filled in
// place and never resized, and a different width or height is refused before a sample is written.
template <typename P>
void yCbCrToRgb(const RawImage<float>& ycbcr, IntImage<P>& rgb)
{
    requireThreeChannels(ycbcr, "YCbCrToRGB");
    requireThreeChannels(rgb, "YCbCrToRGB");
    if (rgb.width != ycbcr.width() || rgb.height != ycbcr.height())
        throw configurationError("YCbCrToRGB: source and destination must have the same size");
    const Index n = pixelCount(ycbcr.size());
    const float* in = ycbcr.data();
    P* out = rgb.data();
    constexpr float yOffset = static_cast<float>(16.0 * SampleWidth<P>::scale);
    constexpr float cOffset = static_cast<float>(128.0 * SampleWidth<P>::scale);
#pragma omp parallel for schedule(static)
    for (Index i = 0; i < n; ++i) {
        // The offset is taken off in float and the rest is worked out in double; moving the cast
        // would change the rounding of 32-bit samples.
        const double y = static_cast<double>(in[3 * i] - yOffset) * 1.164;
        const double cb = in[3 * i + 1] - cOffset;
        const double cr = in[3 * i + 2] - cOffset;
        // White from the forward conversion, (235.045, 128, 128), has y = 219.045 * 1.164 = 254.97
        // and no chroma, so each 8-bit sample truncates to 254.
        out[3 * i] = toSample<P>(static_cast<float>(1.596 * cr + y));
        out[3 * i + 1] = toSample<P>(static_cast<float>((y - 0.813 * cr) - 0.392 * cb));
        out[3 * i + 2] = toSample<P>(static_cast<float>(y + 2.017 * cb));
    }
}

// Applies the encoding curve in place to n consecutive values, without regard to which channel
// each belongs to.
template <typename T>
void gammaEncodeKernel(T* values, Index n)
{
    using G = Gamma<T>;
#pragma omp parallel for schedule(static)
    for (Index k = 0; k < n; ++k) {
        T x = values[k];
        // Clamping to 0..1 keeps negative bases out of the power function. NaN fails both tests
        // and comes out as NaN.
        if (x < T(0))
            x = T(0);
        else if (x > T(1))
            x = T(1);
        // For 0.5 the power branch gives 1.055 * 0.5^(1/2.4) - 0.055, about 0.735; for 0.002 the
        // line gives 0.02584.
        values[k] = x <= G::encodeThreshold ? G::slope * x : G::scale * G::power(x, G::encodeExponent) - G::offset;
    }
}

// Inverse of gammaEncodeKernel over 0..1, up to rounding, with the same clamp and the same
// treatment of NaN.
template <typename T>
void gammaDecodeKernel(T* values, Index n)
{
    using G = Gamma<T>;
#pragma omp parallel for schedule(static)
    for (Index k = 0; k < n; ++k) {
        T x = values[k];
        if (x < T(0))
            x = T(0);
        else if (x > T(1))
            x = T(1);
        // For 0.5 this is (0.555 / 1.055)^2.4, about 0.214; for 0.02584 the line gives back 0.002.
        values[k] = x <= G::decodeThreshold ? x / G::slope : G::power((x + G::offset) / G::scale, G::decodeExponent);
    }
}

// result[i] = ((a[i sa] + b[i sb]) + c[i sc]) / 3, the three-channel mean.
template <typename T>
void meanOfThree(const T* a, const T* b, const T* c, std::size_t stride, T* result, Index n)
{
    // Whole images only: tile workers call this on windows many at a time.
    forIndices(n, worthForking(static_cast<std::size_t>(n)),
               [&](Index i) { result[i] = ((a[i * stride] + b[i * stride]) + c[i * stride]) / T(3); });
}

}  // namespace

// ---- channels and colour conversions ----

template <typename T>
RawImage<T> IPPImageEngine<T>::getChannel(const RawImage<T>& image, std::uint64_t channel)
{
    // Channels are interleaved, so this count is also the distance between two values of the same
    // channel.
    const std::uint64_t channels = image.elementsPerPixel();
    if (channel >= channels)
        throw Status("Incorrect parameters", "getChannel: Requested color channel was not found",
                     static_cast<int>(channel));
    RawImage<T> result(image.size());
    const Index n = pixelCount(image.size());
    const T* in = image.data();
    T* out = result.data();
#pragma omp parallel for schedule(static)
    // With three channels, channel 1 of pixel 2 is read from index 1 + 2 * 3 = 7.
    for (Index i = 0; i < n; ++i) out[i] = in[channel + i * channels];
    return result;
}

// Overwrites one channel of image and leaves the others as they were, which lets Cubify write
// different channels from several threads. The channel image is read as one value per pixel.
template <typename T>
void IPPImageEngine<T>::setChannel(RawImage<T>& image, const RawImage<T>& channelImage, std::uint64_t channel)
{
    const std::uint64_t channels = image.elementsPerPixel();
    if (channel >= channels)
        throw Status("Incorrect parameters", "setChannel: Requested color channel was not found",
                     static_cast<int>(channel));
    if (image.width() != channelImage.width() || image.height() != channelImage.height())
        throw Status("Incorrect parameters", "setChannel: source image and channel must have the same size", 0);
    const Index n = pixelCount(image.size());
    const T* in = channelImage.data();
    T* out = image.data();
#pragma omp parallel for schedule(static)
    for (Index i = 0; i < n; ++i) out[channel + i * channels] = in[i];
}

// The argument's sample type picks the SampleWidth constants. The result is float whatever T is.
template <typename T>
RawImage<float> IPPImageEngine<T>::RGBToYCbCr(const IntImage<unsigned int>& rgb, float& yMax, float& cMax)
{
    return rgbToYCbCr(rgb, yMax, cMax);
}

template <typename T>
RawImage<float> IPPImageEngine<T>::RGBToYCbCr(const IntImage<unsigned short>& rgb, float& yMax, float& cMax)
{
    return rgbToYCbCr(rgb, yMax, cMax);
}

template <typename T>
RawImage<float> IPPImageEngine<T>::RGBToYCbCr(const IntImage<unsigned char>& rgb, float& yMax, float& cMax)
{
    return rgbToYCbCr(rgb, yMax, cMax);
}

template <typename T>
void IPPImageEngine<T>::YCbCrToRGB(const RawImage<float>& ycbcr, IntImage<unsigned int>& rgb)
{
    yCbCrToRgb(ycbcr, rgb);
}

template <typename T>
void IPPImageEngine<T>::YCbCrToRGB(const RawImage<float>& ycbcr, IntImage<unsigned short>& rgb)
{
    yCbCrToRgb(ycbcr, rgb);
}

template <typename T>
void IPPImageEngine<T>::YCbCrToRGB(const RawImage<float>& ycbcr, IntImage<unsigned char>& rgb)
{
    yCbCrToRgb(ycbcr, rgb);
}

template <typename T>
RawImage<T> IPPImageEngine<T>::toGrayscale(const RawImage<T>& image)
{
    requireThreeChannels(image, "toGrayscale");
    RawImage<T> result(image.size());
    const Index n = pixelCount(image.size());
    const T* in = image.data();
    T* out = result.data();
#pragma omp parallel for schedule(static)
    for (Index i = 0; i < n; ++i) out[i] = grayOf(in + 3 * i);
    return result;
}

template <typename T>
RawImage<T> IPPImageEngine<T>::mergeChannels(const std::deque<RawImage<T>>& images)
{
    if (images.size() == 1) return RawImage<T>(images.front().data(), images.front().size());
    // Engines throw only Status: no image or two images is a refused call.
    if (images.size() < 3) throw configurationError("mergeChannels: one or at least three images are needed");
    // The first three images alone enter the mean and the size check; a fourth or later one is
    // ignored.
    const RawImage<T>& a = images[0];
    const RawImage<T>& b = images[1];
    const RawImage<T>& c = images[2];
    if (b.size() != a.size() || c.size() != a.size())
        throw configurationError("mergeChannels: images must have the same size");
    RawImage<T> result(a.size());
    meanOfThree(a.data(), b.data(), c.data(), 1, result.data(), pixelCount(a.size()));
    return result;
}

template <typename T>
RawImage<T> IPPImageEngine<T>::averageChannels(const RawImage<T>& image)
{
    if (image.elementsPerPixel() == 1) return RawImage<T>(image.data(), image.size());
    // Any other count is read as three; fewer than three would read past the buffer.
    if (pixelCount(image.size()) != 0 && image.elementsPerPixel() < 3)
        throw configurationError("averageChannels: image must have three channels");
    RawImage<T> result(image.size());
    const T* in = image.data();
    // One buffer entered at offsets 0, 1 and 2 with a stride of 3, so pixel 2 reads values 6, 7
    // and 8. mergeChannels uses the same helper with three buffers and a stride of 1.
    meanOfThree(in, in + 1, in + 2, 3, result.data(), pixelCount(image.size()));
    return result;
}

template <typename T>
RawImage<T> IPPImageEngine<T>::toGrayscaleSaturated(const RawImage<T>& image)
{
    requireThreeChannels(image, "toGrayscaleSaturated");
    RawImage<T> result(image.size());
    const Index n = pixelCount(image.size());
    const T* in = image.data();
    T* out = result.data();
    for (Index i = 0; i < n; ++i) {
        const T* p = in + 3 * i;
        // One channel at 1 or above makes the whole pixel 1 instead of letting the weights dim it:
        // (1, 0, 0) gives 1, not 0.299. NaN fails these tests, so on its own it reaches grayOf and
        // stays NaN.
        out[i] = (p[0] >= T(1) || p[1] >= T(1) || p[2] >= T(1)) ? T(1) : grayOf(p);
    }
    return result;
}

template <typename T>
RawImage<T> IPPImageEngine<T>::toRGB(const RawImage<T>& image)
{
    // Unlike requireThreeChannels, this also refuses an empty image when its channel count is
    // wrong.
    if (image.elementsPerPixel() != 1)
        throw Status("Incorrect parameters", "toRGB: source image must be in grayscale", 0);
    RawImage<T> result(image.size(), std::uint64_t(3), false);
    const Index n = pixelCount(image.size());
    const T* in = image.data();
    T* out = result.data();
    for (Index i = 0; i < n; ++i) out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = in[i];
    return result;
}

// For float the image is returned as it is, channels included; for double a new image is built
// from one value per pixel, each rounded to float.
template <typename T>
RawImage<float> IPPImageEngine<T>::toFloat(const RawImage<T>& image)
{
    if constexpr (std::is_same_v<T, float>) {
        return image;
    } else {
        RawImage<float> result(image.size());
        const Index n = pixelCount(image.size());
        const T* in = image.data();
        float* out = result.data();
        for (Index k = 0; k < n; ++k) out[k] = static_cast<float>(in[k]);
        return result;
    }
}

template <typename T>
RawImage<T> IPPImageEngine<T>::fromFloat(const RawImage<float>& image)
{
    if constexpr (std::is_same_v<T, float>) {
        return image;
    } else {
        RawImage<T> result(image.size());
        const Index n = pixelCount(image.size());
        const float* in = image.data();
        T* out = result.data();
        // Widening from float to double is exact, so nothing further is lost on the way back.
        for (Index k = 0; k < n; ++k) out[k] = in[k];
        return result;
    }
}

// ---- normalisation ----

template <typename T>
RawImage<T> IPPImageEngine<T>::normalizeSum(const RawImage<T>& image)
{
    // Values 1 and 3 sum to 4 and become 0.25 and 0.75.
    const T s = delegate->mathEngine()->sum(image);
    // A NaN sum is not 0 and divides.
    if (s != T(0)) return delegate->mathEngine()->divideConst(image, s);
    // Reached when the sum is exactly 0, which values of opposite sign such as 1 and -1 also
    // produce: the result is then all zeros rather than infinities.
    return delegate->miscEngine()->createFilled(image.size(), T(0));
}

// Each patch is divided by its own sum, not by a common one. The grid shape is kept, while index
// is set to -1 rather than copied from the argument.
template <typename T>
ImageGrid<T> IPPImageEngine<T>::normalizeSumPatches(const ImageGrid<T>& patches)
{
    std::vector<RawImage<T>> normalized;
    normalized.reserve(patches.kernels.size());
    // Through the interface, so an engine that overrides normalizeSum is used.
    for (const RawImage<T>& patch : patches.kernels) normalized.push_back(this->normalizeSum(patch));
    ImageGrid<T> result(normalized, patches.gridSize);
    result.index = -1;
    return result;
}

// Divides all images by one shared maximum, so their brightness relative to each other is kept:
// with peaks 2 and 4 they end at 0.5 and 1. The vector's images are replaced in place.
template <typename T>
void IPPImageEngine<T>::normalizeByMax(std::vector<RawImage<T>>& images)
{
    // Taken once, before any image is replaced; 0 makes the first division throw.
    const T maximum = delegate->sortEngine()->maxOfImages(images);
    for (RawImage<T>& image : images) image = delegate->mathEngine()->divideConst(image, maximum);
}

// ---- morphology ----

template <typename T>
void IPPImageEngine<T>::dilateFloat(const RawImage<float>& source, RawImage<float>& destination,
                                    const RawImage<unsigned char>& element)
{
    // The morphology routines must be called in this order: stateSize says how many bytes are
    // needed, init fills them from the mask, and the dilation reads them. The same row width has
    // to go to all three.
    const unsigned char* mask = element.pixel(Size{0, 0});
    const int maskWidth = static_cast<int>(element.width());
    const int maskHeight = static_cast<int>(element.height());
    const int rowWidth = static_cast<int>(source.width());

    std::size_t stateBytes = 0;
    int status = morphology::stateSize(rowWidth, maskWidth, maskHeight, &stateBytes);
    if (status != morphology::Success)
        throw Status("Calculation error",
                     "MorphologyGetSize: Error occurred during computing size of the morphology state structure.",
                     status);
    // Freed on every path out of this function.
    auto state = std::make_unique<std::byte[]>(stateBytes);
    // The anchor is the middle of the mask, rounded up for even sides: (1, 1) for 3 x 3 and (2, 2)
    // for 4 x 4.
    status = morphology::init(rowWidth, mask, maskWidth, maskHeight, maskWidth / 2, maskHeight / 2, state.get());
    if (status != morphology::Success)
        throw Status("Calculation error",
                     "MorphologyInit: Error occurred during morphology state structure initialization", status);
    const float* in = source.data();
    float* out = destination.data();
    // Row steps are in bytes, so a row of 640 floats is 2560. The extent comes from the source, so
    // the destination needs at least as many rows and columns. dilateInplace passes one image as
    // both, so this call has to work with in equal to out.
    status = morphology::dilateBorderReplicate(in, static_cast<std::ptrdiff_t>(source.width() * sizeof(float)), out,
                                               static_cast<std::ptrdiff_t>(destination.width() * sizeof(float)),
                                               rowWidth, static_cast<int>(source.height()), state.get());
    // The status is already saved, so the state can go before the check; nothing after this point
    // uses it.
    state.reset();
    if (status != morphology::Success)
        throw Status("Calculation error", "DilateBorderReplicate: Error occurred during image dilation", status);
}

// The work is done in float even when T is double, so results carry float precision: an input of
// 0.1 comes back as about 0.1000000015.
template <typename T>
RawImage<T> IPPImageEngine<T>::dilate(const RawImage<T>& image, const RawImage<unsigned char>& element)
{
    RawImage<float> out(image.size());
    const RawImage<float> in = this->toFloat(image);
    dilateFloat(in, out, element);
    return this->fromFloat(out);
}

// Same steps as dilate, but one float image serves as source and destination, and the caller's
// image is replaced only after the dilation has succeeded.
template <typename T>
void IPPImageEngine<T>::dilateInplace(RawImage<T>& image, const RawImage<unsigned char>& element)
{
    RawImage<float> values = this->toFloat(image);
    dilateFloat(values, values, element);
    image = this->fromFloat(values);
}

// ---- gamma ----

template <typename T>
RawImage<T> IPPImageEngine<T>::gammaCompressGray(const RawImage<T>& image)
{
    // The curve is written into the argument's own buffer although the reference is const, so the
    // caller's pixels are encoded too. One value per pixel is treated.
    gammaEncodeKernel(image.data(), pixelCount(image.size()));
    return image;
}

template <typename T>
RawImage<T> IPPImageEngine<T>::gammaCompress(const RawImage<T>& image)
{
    // Covers every channel: 100 x 50 pixels of three channels are 15000 values. This too writes
    // into the argument's own buffer.
    gammaEncodeKernel(image.data(), static_cast<Index>(image.elementsPerPixel()) * pixelCount(image.size()));
    return image;
}

template <typename T>
RawImage<T> IPPImageEngine<T>::gammaDecompress(const RawImage<T>& image)
{
    if (image.elementsPerPixel() != 3)
        throw configurationError("Gamma decompression is only supported for 3-component pixel data");
    // The count can use a fixed 3 because the check above refused anything else. As with the
    // encoders, the values change in the buffer of the argument.
    gammaDecodeKernel(image.data(), 3 * pixelCount(image.size()));
    return image;
}

// ---- folding, channel stacking and mirroring ----

template <typename T>
ImageGrid<T> IPPImageEngine<T>::Fold(const RawImage<T>& image)
{
    // An odd side cannot be halved without loss: 5 columns would give two halves of 2 and drop
    // one.
    if (image.width() % 2 != 0 || image.height() % 2 != 0) throw Status("Fold", "Image has to be even sized", 0);
    const Size half = image.size() / 2;
    // Quarters run left to right, then top to bottom, matching the 2 x 2 grid built at the end.
    const Size origins[4] = {{0, 0}, {half.width, 0}, {0, half.height}, {half.width, half.height}};
    // Quarter k is mirrored about axis mirrorAxis[k] (-1: not at all), so the
    // image corner of every quarter lies at its (0, 0).
    const int mirrorAxis[4] = {-1, 1, 0, 2};
    std::vector<RawImage<T>> quarters;
    quarters.reserve(4);
    for (int k = 0; k < 4; ++k) {
        RawImage<T> quarter(half);
        delegate->patchEngine()->copyRegion(quarter, Size{0, 0}, image, origins[k], half);
        // In a 4 x 4 image quarter 1 holds columns 2 and 3; mirrored about axis 1 they become 3
        // and 2, so the image's right edge sits at x = 0.
        quarters.push_back(mirrorAxis[k] < 0 ? quarter : this->mirror(quarter, mirrorAxis[k]));
    }
    ImageGrid<T> grid(quarters, Size{2, 2});
    grid.index = -1;
    return grid;
}

template <typename T>
RawImage<T> IPPImageEngine<T>::UnFold(const ImageGrid<T>& grid)
{
    // The first patch sets the quarter size for all four, so the grid needs at least four patches,
    // none smaller than the first.
    const Size q = grid.kernels[0].size();
    const Size full = Size(q * 2);
    RawImage<T> result(full);
    const Size origins[4] = {{0, 0}, {full.width / 2, 0}, {0, full.height / 2}, {full.width / 2, full.height / 2}};
    // Must stay the same table as in Fold: each mirroring is its own inverse, so applying it again
    // puts the quarter back the right way round.
    const int mirrorAxis[4] = {-1, 1, 0, 2};
    for (int k = 0; k < 4; ++k) {
        const RawImage<T>& patch = grid.kernels[k];
        delegate->patchEngine()->copyRegion(
            result, origins[k], mirrorAxis[k] < 0 ? patch : this->mirror(patch, mirrorAxis[k]), Size{0, 0}, q);
    }
    return result;
}

// Patch (i, j) of an nx x ny grid is channel i * ny + j: column by column,
// one channel per patch for any grid shape.
template <typename T>
RawImage<T> IPPImageEngine<T>::Cubify(const ImageGrid<T>& grid)
{
    // Patches are stored row by row but channels count column by column. In a 3 x 2 grid, patch
    // (1, 0) is kernels[1] yet becomes channel 1 * 2 + 0 = 2.
    const std::size_t nx = grid.gridSize.width;
    const std::size_t ny = grid.gridSize.height;
    RawImage<T> result(grid.kernels[0].size(), nx * ny, false);
    // Bring the host copy up to date once, before the threads share it.
    result.data();
    // An exception must not leave an OpenMP region, so each column keeps its own in a slot that no
    // other thread writes, which needs no lock.
    std::vector<std::exception_ptr> failures(nx);
#pragma omp parallel for schedule(static)
    for (Index i = 0; i < static_cast<Index>(nx); ++i) {
        try {
            // setChannel throws if a patch differs in size from the first one. That ends this
            // column only; the other columns still run, and the error is rethrown after the loop.
            for (std::size_t j = 0; j < ny; ++j) this->setChannel(result, grid.kernels[j * nx + i], i * ny + j);
        } catch (...) {
            failures[i] = std::current_exception();
        }
    }
    // The lowest failing column decides, whatever the thread count.
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
    return result;
}

// Inverse of Cubify, provided gridSize is the shape that was used there. Six channels pass the
// check as 3 x 2 and as 2 x 3, but the patches land in different places.
template <typename T>
ImageGrid<T> IPPImageEngine<T>::UnCubify(const RawImage<T>& image, const Size& gridSize)
{
    const std::size_t nx = gridSize.width;
    const std::size_t ny = gridSize.height;
    if (nx * ny != image.elementsPerPixel())
        throw configurationError("UnCubify: arraySize and source channels number should match");
    std::vector<RawImage<T>> patches(nx * ny);
    // Uses the two index formulas of Cubify with the roles swapped: channel i * ny + j goes to
    // patch j * nx + i.
    for (std::size_t i = 0; i < nx; ++i)
        for (std::size_t j = 0; j < ny; ++j) patches[j * nx + i] = this->getChannel(image, i * ny + j);
    ImageGrid<T> grid(patches, gridSize);
    grid.index = -1;
    return grid;
}

template <typename T>
RawImage<T> IPPImageEngine<T>::maxChannel(const RawImage<T>& image)
{
    const std::uint64_t channels = image.elementsPerPixel();
    if (channels == 1) return RawImage<T>(image.data(), image.size());
    RawImage<T> result(image.size());
    const Index n = pixelCount(image.size());
    const T* in = image.data();
    T* out = result.data();
    for (Index i = 0; i < n; ++i) {
        const T* p = in + i * channels;
        // Strictly greater: a NaN in channel 0 stays, a later NaN is passed over.
        T value = p[0];
        // By this rule (0.2, NaN, 0.7) gives 0.7, while (NaN, 0.2, 0.7) gives NaN.
        for (std::uint64_t c = 1; c < channels; ++c)
            if (p[c] > value) value = p[c];
        out[i] = value;
    }
    return result;
}

// Axis 0 turns the image upside down, axis 1 swaps left and right, axis 2 does both. One value per
// pixel is moved, so the image is taken as single-channel.
template <typename T>
RawImage<T> IPPImageEngine<T>::mirror(const RawImage<T>& image, int axis)
{
    if (axis < 0 || axis > 2) throw Status("Incorrect parameters", "mirror: unknown axis", 0);
    RawImage<T> result(image.size());
    const std::size_t w = image.width();
    const std::size_t h = image.height();
    const T* in = image.data();
    T* out = result.data();
    // The pointer type is left open so that one helper serves the const input and the writable
    // output.
    auto row = [w](auto* base, std::size_t y) { return base + y * w; };
    if (axis == 0) {
        for (std::size_t y = 0; y < h; ++y) std::copy(row(in, h - 1 - y), row(in, h - 1 - y) + w, row(out, y));
        return result;
    }
    for (std::size_t y = 0; y < h; ++y) std::reverse_copy(row(in, y), row(in, y) + w, row(out, y));
    // The rows are already reversed, so swapping them in pairs from the outside in completes the
    // half turn. With 5 rows, 0 swaps with 4 and 1 with 3; row 2 stays, which is its right place.
    if (axis == 2)
        for (std::size_t y = 0; y < h / 2; ++y) std::swap_ranges(row(out, y), row(out, y) + w, row(out, h - 1 - y));
    return result;
}

// The member templates are defined in a source file, so other element types would not link; a new
// one needs its own line here and, for the gamma methods, its own Gamma specialisation.
template class IPPImageEngine<float>;
template class IPPImageEngine<double>;
