#pragma once
// Small builders and readers of host images for engine tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "interface/RawImage.h"
#include "support/Tolerance.h"

// An image of the given size holding values (converted to T) from its first element on.
template <typename T>
RawImage<T> imageOf(const GeneralSize<std::size_t>& size, const std::vector<double>& values)
{
    RawImage<T> out(size);
    EXPECT_LE(values.size(), out.elementCount());
    for (std::size_t i = 0; i < values.size() && i < out.elementCount(); ++i) out.data()[i] = static_cast<T>(values[i]);
    return out;
}

template <typename T>
RawImage<T> rowOf(const std::vector<double>& values)
{
    return imageOf<T>(GeneralSize<std::size_t>{values.size(), 1}, values);
}

// The first n values of an image, widened to double.
template <typename T>
std::vector<double> valuesOf(const RawImage<T>& image, std::size_t n)
{
    if (n == 0) return {};
    return std::vector<double>(image.data(), image.data() + n);
}

// The width x height values of an image, widened to double.
template <typename T>
std::vector<double> valuesOf(const RawImage<T>& image)
{
    return valuesOf(image, image.size().area());
}

template <typename T>
RawImage<T> randomImage(const GeneralSize<std::size_t>& size, std::mt19937& random, double lo = -1.0, double hi = 1.0)
{
    std::uniform_real_distribution<double> value(lo, hi);
    std::vector<double> values(size.area());
    for (double& v : values) v = value(random);
    return imageOf<T>(size, values);
}

// Every element distinct and non-zero from base 1, so a misplaced value shows.
template <typename T>
RawImage<T> numbered(const GeneralSize<std::size_t>& size, std::uint64_t channels = 1, T base = T(1))
{
    RawImage<T> image(size, channels, false);
    for (std::size_t i = 0; i < image.elementCount(); ++i) image.data()[i] = base + T(i);
    return image;
}

// A one-channel image of the given size holding samples of its own type.
template <typename T>
RawImage<T> imageOfSamples(const GeneralSize<std::size_t>& size, const std::vector<T>& samples)
{
    RawImage<T> image(size);
    std::copy(samples.begin(), samples.end(), image.data());
    return image;
}

// All elements of an image, channels included, in their own type.
template <typename T>
std::vector<T> samplesOf(const RawImage<T>& image)
{
    const T* p = image.data();
    return p ? std::vector<T>(p, p + image.elementCount()) : std::vector<T>{};
}
