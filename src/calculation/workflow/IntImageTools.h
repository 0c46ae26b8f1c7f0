#pragma once
// Moves pixels between the host's interleaved integer images and the real
// one-channel images of the engines. Stateless; P fixes the sample width
// (8, 16 or 32 bits), T the real element type.

#include <cstddef>
#include <cstdint>
#include <limits>

#include "interface/GeneralSize.h"
#include "interface/IntImage.h"
#include "interface/RawImage.h"

template <typename T, typename P>
class IntImageTools {
public:
    using Size = GeneralSize<std::size_t>;

    static constexpr std::uint64_t bits = sizeof(P) * 8;
    // 2^b - 1, exact in double for every b.
    static constexpr double fullScale = static_cast<double>(std::numeric_limits<P>::max());

    // Throws "Incorrect parameters" unless the image's fields, element
    // count and buffer agree with each other and with P.
    void checkImage(const IntImage<P>& image, const char* operation) const;

    // Channel `channel` of a three-channel image as values in [0, 1],
    // sRGB-decoded when `linearize` is set.
    RawImage<T> getChannel(const IntImage<P>& image, std::uint64_t channel, bool linearize) const;
    // Writes the one-channel `source` into channel `channel` of the
    // three-channel `destination`.
    void setChannel(IntImage<P>& destination, const IntImage<P>& source, std::uint64_t channel) const;
    // value * scale clamped to the sample range and truncated; NaN gives 0.
    IntImage<P> quantizeChannel(const RawImage<T>& channel, const T& scale) const;
    // Whole pixels of the block `size` from source at sourceOffset to
    // destination at destinationOffset; both must hold the block.
    void copyRegion(IntImage<P>& destination, const Size& destinationOffset, const IntImage<P>& source,
                    const Size& sourceOffset, const Size& size) const;
    // A new image holding the block `size` whose top-left pixel is `offset`.
    IntImage<P> cutImage(const IntImage<P>& source, const Size& size, const Size& offset) const;
};

// True when a block of `size` placed at `offset` lies inside `bounds`; never wraps.
inline bool blockFits(const GeneralSize<std::size_t>& offset, const GeneralSize<std::size_t>& size,
                      const GeneralSize<std::size_t>& bounds)
{
    return offset.width <= bounds.width && offset.height <= bounds.height &&
           size.width <= bounds.width - offset.width && size.height <= bounds.height - offset.height;
}
