/*
 * Converts between a photo's doubles in [0, 1] and interleaved integer images, where the byte size
 * of the sample type P selects the bit depth and the matching quantiser. The two unsigned char
 * wrappers spare callers the template argument.
 */
#pragma once
// A photo as the interleaved image the workflow reads, and back.

#include <cstdint>
#include <limits>
#include <vector>

#include "interface/IntImage.h"
#include "support/Photos.h"

template <typename P>
IntImage<P> toIntImage(const Photo& photo)
{
    const GeneralSize<std::size_t> size{photo.width, photo.height};
    if constexpr (sizeof(P) == 1) return IntImage<P>(toSamples8(photo).data(), size, photo.channels, 8);
    if constexpr (sizeof(P) == 2) return IntImage<P>(toSamples16(photo).data(), size, photo.channels, 16);
    if constexpr (sizeof(P) == 4) return IntImage<P>(toSamples32(photo).data(), size, photo.channels, 32);
}

template <typename P>
Photo toPhoto(const IntImage<P>& image)
{
    Photo p{image.width, image.height, image.channels, std::vector<double>(image.elementCount)};
    // Full scale is the largest P, matching the quantisers for unsigned types: an 8-bit 51 becomes
    // 51 / 255 = 0.2, and 255 becomes exactly 1.
    const double full = static_cast<double>(std::numeric_limits<P>::max());
    for (std::size_t i = 0; i < p.values.size(); ++i) p.values[i] = static_cast<double>(image.data()[i]) / full;
    return p;
}

inline IntImage<unsigned char> intImageOf(const Photo& photo)
{
    return toIntImage<unsigned char>(photo);
}

inline Photo photoOf(const IntImage<unsigned char>& image)
{
    return toPhoto(image);
}
