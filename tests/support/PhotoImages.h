#pragma once
// A photo as the 8-bit interleaved image the workflow reads, and back.

#include <cstdint>
#include <vector>

#include "interface/IntImage.h"
#include "support/Photos.h"

inline IntImage<unsigned char> intImageOf(const Photo& photo)
{
    const std::vector<std::uint8_t> samples = toSamples8(photo);
    return IntImage<unsigned char>(samples.data(), GeneralSize<std::size_t>{photo.width, photo.height}, photo.channels,
                                   8);
}

inline Photo photoOf(const IntImage<unsigned char>& image)
{
    Photo p{image.width, image.height, image.channels, std::vector<double>(image.elementCount)};
    for (std::size_t i = 0; i < p.values.size(); ++i) p.values[i] = image.data()[i] / 255.0;
    return p;
}
