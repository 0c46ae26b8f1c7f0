#pragma once
// A small photo crop blurred by a naive convolution with a known kernel, and
// the conversions between the shared photo helpers and RawImage.

#include <cstddef>
#include <string>

#include "interface/RawImage.h"
#include "support/Photos.h"

template <typename T>
RawImage<T> imageOfPhoto(const Photo& photo)
{
    RawImage<T> out(GeneralSize<std::size_t>{photo.width, photo.height});
    for (std::size_t i = 0; i < photo.width * photo.height; ++i)
        out.data()[i] = static_cast<T>(photo.values[i * photo.channels]);
    return out;
}

template <typename T>
Photo photoOfImage(const RawImage<T>& image)
{
    Photo p{image.width(), image.height(), 1, std::vector<double>(image.size().area())};
    for (std::size_t i = 0; i < p.values.size(); ++i) p.values[i] = static_cast<double>(image.data()[i]);
    return p;
}

template <typename T>
RawImage<T> imageOfKernel(const Kernel& k)
{
    RawImage<T> out(GeneralSize<std::size_t>{k.width, k.height});
    for (std::size_t i = 0; i < k.values.size(); ++i) out.data()[i] = static_cast<T>(k.values[i]);
    return out;
}

// The kernel turned by 180 degrees.
inline Kernel flipped(const Kernel& k)
{
    Kernel f = k;
    for (std::size_t i = 0; i < k.values.size(); ++i) f.values[i] = k.values[k.values.size() - 1 - i];
    return f;
}

// A size x size crop of a gray photo at (x, y).
inline Photo cropOf(const Photo& photo, std::size_t x, std::size_t y, std::size_t width, std::size_t height)
{
    Photo out{width, height, 1, std::vector<double>(width * height)};
    for (std::size_t r = 0; r < height; ++r)
        for (std::size_t c = 0; c < width; ++c) out.at(c, r) = photo.at(x + c, y + r, 0);
    return out;
}
