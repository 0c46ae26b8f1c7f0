/*
 * Moves samples between interleaved integer images and real planes, and copies blocks of whole
 * pixels between integer images. On the way in, getChannel picks one channel and scales it to [0,
 * 1]; on the way back, quantizeChannel makes integer samples of a real plane and setChannel stores
 * them in the interleaved image. The methods share no state. Those that depend on sizes or channel
 * counts compare them first and throw a Status, so a refused call leaves its destination
 * unchanged.
 */
#include "calculation/workflow/IntImageTools.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "interface/Status.h"
#include "platform/Forking.h"

namespace {

using Size = GeneralSize<std::size_t>;

// The code carries the offending number, such as the channel index asked for, beside the text.
[[noreturn]] void refuse(const std::string& message, int code = 0)
{
    throw Status("Incorrect parameters", message, code);
}

// The channel operations step through samples three at a time.
template <typename P>
void requireThreeChannels(const IntImage<P>& image, const char* operation)
{
    if (image.channels != 3)
        refuse(std::string(operation) + ": image must have 3 color channels", static_cast<int>(image.channels));
}

// The clamp comes first, so pow sees only positive bases. NaN fails all three comparisons and
// leaves pow as NaN. Example: 0.5 becomes (0.555 / 1.055)^2.4, about 0.214.
template <typename T>
T decodeSrgb(T v)
{
    if (v < 0) return 0;
    if (v > 1) return 1;
    if (v <= T(0.04045)) return v / T(12.92);
    return std::pow((v + T(0.055)) / T(1.055), T(2.4));
}

}  // namespace

template <typename T, typename P>
void IntImageTools<T, P>::checkImage(const IntImage<P>& image, const char* operation) const
{
    const std::string prefix = std::string(operation) + ": ";
    // Zero sizes must be refused first: the overflow test below divides by height and channels.
    if (image.width == 0 || image.height == 0 || image.channels == 0 || !image.data())
        refuse(prefix + "image cannot be empty");
    // The largest sample count whose byte size still fits in 64 bits.
    const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() / sizeof(P);
    // Dividing the limit avoids forming a product that could wrap; width * height is computed only
    // once the first test has shown that it fits. With 16-bit samples the limit is 2^63 - 1, so
    // width 2^32 and height 2^31 are refused, because limit / height is 2^32 - 1.
    if (image.width > limit / image.height || image.width * image.height > limit / image.channels)
        refuse(prefix + "image size overflows");
    const std::uint64_t count = image.width * image.height * image.channels;
    // Equality, not a minimum: a buffer with padded rows or spare bytes is refused as well.
    if (image.elementCount != count || image.byteSize != count * sizeof(P))
        refuse(prefix + "image element count does not match its size");
    if (image.bitsPerSample != bits) refuse(prefix + "image bits per sample do not match its sample type");
}

// Reads every third sample starting at the channel's own offset. An 8-bit 128 gives 128 / 255,
// about 0.502, or about 0.216 when linearized.
template <typename T, typename P>
RawImage<T> IntImageTools<T, P>::getChannel(const IntImage<P>& image, std::uint64_t channel, bool linearize) const
{
    if (channel >= image.channels)
        refuse("getChannel: Requested color channel was not found", static_cast<int>(channel));
    requireThreeChannels(image, "getChannel");
    const Size size{image.width, image.height};
    RawImage<T> result(size, 1, false);
    T* out = result.data();
    const P* in = image.data() + channel;
    const T scale = static_cast<T>(fullScale);
    const auto count = static_cast<std::int64_t>(size.area());
    // Each index reads one sample and writes one slot of its own, so the iterations may run in any
    // order.
    forIndices(count, worthForking(size.area()), [&](std::int64_t i) {
        T v = static_cast<T>(in[3 * i]) / scale;
        out[i] = linearize ? decodeSrgb(v) : v;
    });
    return result;
}

// The counterpart of getChannel: the same stride of three on the writing side, leaving the other
// two channels as they were.
template <typename T, typename P>
void IntImageTools<T, P>::setChannel(IntImage<P>& destination, const IntImage<P>& source, std::uint64_t channel) const
{
    if (channel >= destination.channels)
        refuse("setChannel: Requested color channel was not found", static_cast<int>(channel));
    requireThreeChannels(destination, "setChannel");
    if (source.width != destination.width || source.height != destination.height)
        refuse("setChannel: source image and channel must have the same size");
    // The loop below reads width * height samples from source, so its element count must match
    // that exactly.
    if (source.channels != 1 || source.elementCount != source.width * source.height)
        refuse("setChannel: source image must have one channel");
    const std::size_t count = destination.width * destination.height;
    P* out = destination.data() + channel;
    const P* in = source.data();
    const auto n = static_cast<std::int64_t>(count);
    // For channel 1, pixel 2 lands at out[6], which is sample 7 of the destination buffer.
    forIndices(n, worthForking(count), [&](std::int64_t i) { out[3 * i] = in[i]; });
}

// Handles all the samples of the input whatever its channel count; the result has the same size
// and channels.
template <typename T, typename P>
IntImage<P> IntImageTools<T, P>::quantizeChannel(const RawImage<T>& channel, const T& scale) const
{
    IntImage<P> result(channel.size(), channel.elementsPerPixel(), bits, false);
    const T* in = channel.data();
    P* out = result.data();
    const std::uint64_t count = channel.elementCount();
    // In double: a float cannot hold 2^32 - 1, and NaN must not reach the cast.
    // A thousandth of a sample absorbs the transforms' round-off, so a value
    // computed as exactly k (white among them) does not truncate to k - 1.
    const double s = static_cast<double>(scale);
    forIndices(static_cast<std::int64_t>(count), worthForking(count), [&](std::int64_t i) {
        // With scale 255, 0.5 gives 127.501 and is stored as 127, while a product of 199.9999
        // becomes 200.0009 and is stored as 200.
        double v = static_cast<double>(in[i]) * s + 1e-3;
        // Written as a negation so that NaN, for which every comparison is false, also becomes 0.
        if (!(v > 0)) v = 0;
        // The clamp must precede the cast, since converting a real value outside P's range is
        // undefined. White at scale 255 arrives as 255.001 and leaves as 255.
        out[i] = static_cast<P>(std::min(v, fullScale));
    });
    return result;
}

template <typename T, typename P>
void IntImageTools<T, P>::copyRegion(IntImage<P>& destination, const Size& destinationOffset, const IntImage<P>& source,
                                     const Size& sourceOffset, const Size& size) const
{
    if (!blockFits(destinationOffset, size, {destination.width, destination.height}))
        refuse("copyRegion: patch must be smaller than destination starting from specified offset");
    if (!blockFits(sourceOffset, size, {source.width, source.height}))
        refuse("copyRegion: patch is out of source bounds");
    if (source.channels != destination.channels) refuse("copyRegion: images must have the same channel count");
    const std::uint64_t channels = source.channels;
    const std::size_t rowSamples = size.width * channels;
    // The two images may have different widths, so each row's start is computed separately. With
    // width 100, offset row 2 and column 5, and 3 channels, row r = 1 starts at sample (3 * 100 +
    // 5) * 3 = 915. memcpy requires that the two row ranges do not overlap.
    for (std::size_t r = 0; r < size.height; ++r) {
        const P* from = source.data() + ((sourceOffset.height + r) * source.width + sourceOffset.width) * channels;
        P* to = destination.data() +
                ((destinationOffset.height + r) * destination.width + destinationOffset.width) * channels;
        std::memcpy(to, from, rowSamples * sizeof(P));
    }
}

// Size comes before offset here, the reverse of copyRegion; both have the same type, so swapped
// arguments still compile.
template <typename T, typename P>
IntImage<P> IntImageTools<T, P>::cutImage(const IntImage<P>& source, const Size& size, const Size& offset) const
{
    if (source.isEmpty()) throw Status("Incorrect parameter", "cutImage: Source image cannot be empty", 0);
    if (size.isEmpty()) throw Status("Incorrect parameter", "cutImage: Size cannot be empty", 0);
    if (!blockFits(offset, size, {source.width, source.height}))
        throw Status("Incorrect parameter", "cutImage: Specified image doesn't fit inside source image", 0);
    IntImage<P> result(size, source.channels, bits, false);
    const std::uint64_t channels = source.channels;
    for (std::size_t r = 0; r < size.height; ++r) {
        const P* from = source.data() + ((offset.height + r) * source.width + offset.width) * channels;
        // The result is packed: its rows are size.width pixels apart, while the source rows are
        // source.width apart.
        std::memcpy(result.data() + r * size.width * channels, from, size.width * channels * sizeof(P));
    }
    return result;
}

// The member bodies are in this source file, so other units can link only the pairs instantiated
// here.
template class IntImageTools<float, unsigned char>;
template class IntImageTools<float, unsigned short>;
template class IntImageTools<float, unsigned int>;
template class IntImageTools<double, unsigned char>;
template class IntImageTools<double, unsigned short>;
template class IntImageTools<double, unsigned int>;
