#include "support/Photos.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <stdexcept>

#include "support/Locations.h"

std::string photosFolder()
{
    return locations::photos();
}

Photo loadPhoto(const std::string& fileName)
{
    const std::string path = photosFolder() + "/" + fileName;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        throw std::runtime_error("cannot read " + path + ": " + image.message);
    const bool gray = (image.format & PNG_FORMAT_FLAG_COLOR) == 0;
    image.format = gray ? PNG_FORMAT_GRAY : PNG_FORMAT_RGB;
    std::vector<std::uint8_t> bytes(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) {
        png_image_free(&image);
        throw std::runtime_error("cannot decode " + path + ": " + image.message);
    }
    Photo photo;
    photo.width = image.width;
    photo.height = image.height;
    photo.channels = gray ? 1 : 3;
    photo.values.resize(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) photo.values[i] = bytes[i] / 255.0;
    return photo;
}

Photo channelOf(const Photo& photo, std::size_t channel)
{
    Photo out{photo.width, photo.height, 1, std::vector<double>(photo.width * photo.height)};
    for (std::size_t i = 0; i < out.values.size(); ++i) out.values[i] = photo.values[i * photo.channels + channel];
    return out;
}

Photo blurNaive(const Photo& sharp, const Kernel& kernel)
{
    Photo out = sharp;
    const long w = static_cast<long>(sharp.width), h = static_cast<long>(sharp.height);
    const long kw = static_cast<long>(kernel.width), kh = static_cast<long>(kernel.height);
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x)
            for (std::size_t c = 0; c < sharp.channels; ++c) {
                double sum = 0.0;
                for (long j = 0; j < kh; ++j)
                    for (long i = 0; i < kw; ++i) {
                        const long sx = std::clamp(x - (i - kw / 2), 0L, w - 1);
                        const long sy = std::clamp(y - (j - kh / 2), 0L, h - 1);
                        sum += kernel.values[j * kw + i] * sharp.at(sx, sy, c);
                    }
                out.at(x, y, c) = sum;
            }
    return out;
}

static void normalise(Kernel& k)
{
    double sum = 0.0;
    for (double v : k.values) sum += v;
    for (double& v : k.values) v /= sum;
}

namespace {

struct StrokePoint {
    double x, y, weight;
};

// A stroke that sweeps an arc and hooks back, with uneven speed along it.
std::vector<StrokePoint> shakeStroke(double r)
{
    std::vector<StrokePoint> points;
    for (int s = 0; s <= 400; ++s) {
        const double t = s / 400.0;
        const double x = r + 0.8 * r * std::cos(3.6 * t + 0.4) * (1.0 - 0.35 * t) - 0.25 * r;
        const double y = r + 0.6 * r * std::sin(2.4 * t) - 0.3 * r * t * t + 0.05 * r;
        points.push_back({x, y, 0.5 + t});
    }
    return points;
}

Kernel rasterised(const std::vector<StrokePoint>& points, std::size_t size)
{
    Kernel k{size, size, std::vector<double>(size * size, 0.0)};
    for (const StrokePoint& p : points) {
        const long xi = std::lround(p.x), yi = std::lround(p.y);
        if (xi >= 0 && yi >= 0 && xi < static_cast<long>(size) && yi < static_cast<long>(size))
            k.values[yi * size + xi] += p.weight;
    }
    normalise(k);
    return k;
}

}  // namespace

Kernel shakeKernel(std::size_t size)
{
    return rasterised(shakeStroke((static_cast<double>(size) - 1.0) / 2.0), size);
}

Kernel centredShakeKernel(std::size_t size)
{
    const double r = (static_cast<double>(size) - 1.0) / 2.0;
    std::vector<StrokePoint> points = shakeStroke(r);
    double mass = 0, mx = 0, my = 0;
    for (const StrokePoint& p : points) {
        mass += p.weight;
        mx += p.weight * p.x;
        my += p.weight * p.y;
    }
    mx /= mass;
    my /= mass;
    // Shrunk a little about its centre of mass so that, moved to the middle,
    // the whole stroke stays a pixel or more inside the kernel.
    for (StrokePoint& p : points) {
        p.x = r + 0.85 * (p.x - mx);
        p.y = r + 0.85 * (p.y - my);
    }
    return rasterised(points, size);
}

Kernel gaussianKernel(std::size_t size, double sigma)
{
    Kernel k{size, size, std::vector<double>(size * size)};
    const double c = (static_cast<double>(size) - 1.0) / 2.0;
    for (std::size_t y = 0; y < size; ++y)
        for (std::size_t x = 0; x < size; ++x) {
            const double dx = x - c, dy = y - c;
            k.values[y * size + x] = std::exp(-(dx * dx + dy * dy) / (2.0 * sigma * sigma));
        }
    normalise(k);
    return k;
}

void addNoise(Photo& photo, double sigma, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, sigma);
    for (double& v : photo.values) v = std::clamp(v + noise(random), 0.0, 1.0);
}

double psnr(const Photo& a, const Photo& b, std::size_t margin)
{
    if (a.width != b.width || a.height != b.height || a.channels != b.channels)
        throw std::invalid_argument("psnr: photos differ in size");
    double sum = 0.0;
    std::size_t n = 0;
    for (std::size_t y = margin; y + margin < a.height; ++y)
        for (std::size_t x = margin; x + margin < a.width; ++x)
            for (std::size_t c = 0; c < a.channels; ++c) {
                const double d = a.at(x, y, c) - b.at(x, y, c);
                sum += d * d;
                ++n;
            }
    if (n == 0) throw std::invalid_argument("psnr: nothing inside the margin");
    return 10.0 * std::log10(1.0 / std::max(sum / n, 1e-30));
}

template <typename S>
static std::vector<S> toSamples(const Photo& photo, double full)
{
    std::vector<S> out(photo.values.size());
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<S>(std::llround(std::clamp(photo.values[i], 0.0, 1.0) * full));
    return out;
}

std::vector<std::uint8_t> toSamples8(const Photo& photo)
{
    return toSamples<std::uint8_t>(photo, 255.0);
}

std::vector<std::uint16_t> toSamples16(const Photo& photo)
{
    return toSamples<std::uint16_t>(photo, 65535.0);
}

std::vector<std::uint32_t> toSamples32(const Photo& photo)
{
    return toSamples<std::uint32_t>(photo, 4294967295.0);
}
