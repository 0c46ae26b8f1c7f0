/*
 * Makes blurred, noisy test inputs from sample photographs and measures how close a result comes
 * to the sharp original. PNG bytes become doubles in [0, 1], kernels come from a synthetic shake
 * stroke or a Gaussian, and a plain convolution applies them. shakenInLinearLight chains decoding,
 * blur, encoding and noise into one input. For scoring, registeredPsnr fits a small shift on the
 * channel means, moves the full image by it with movedBy and hands the result to psnr.
 */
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
    // libpng checks this field, so it must be set before the read begins.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        throw std::runtime_error("cannot read " + path + ": " + image.message);
    const bool gray = (image.format & PNG_FORMAT_FLAG_COLOR) == 0;
    // Choosing the format before the finishing read makes libpng convert to 8-bit gray or RGB.
    // PNG_IMAGE_SIZE depends on it, so the buffer is sized afterwards.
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
    // Samples are interleaved, so channel 1 of an RGB photo is at 1, 4, 7 and so on. The channel
    // must be below photo.channels.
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
                // The sum is not divided by the kernel's total, so only a unit-sum kernel keeps
                // the brightness.
                double sum = 0.0;
                for (long j = 0; j < kh; ++j)
                    for (long i = 0; i < kw; ++i) {
                        // The kernel is applied mirrored, as convolution requires: with kw = 5, i
                        // = 0 reads x + 2.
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
    // The values must not sum to zero, since the sum is the divisor.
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
    // 401 samples, so t reaches both 0 and 1.
    for (int s = 0; s <= 400; ++s) {
        const double t = s / 400.0;
        // Every term scales with r, the middle pixel's coordinate, so the shape is the same at
        // each size. The stroke starts near (1.49 r, 1.05 r); the angle runs from 0.4 to 4 radians
        // while its radius shrinks to 65 %.
        const double x = r + 0.8 * r * std::cos(3.6 * t + 0.4) * (1.0 - 0.35 * t) - 0.25 * r;
        const double y = r + 0.6 * r * std::sin(2.4 * t) - 0.3 * r * t * t + 0.05 * r;
        // The weight grows from 0.5 to 1.5, so the end of the stroke counts three times as much as
        // its start.
        points.push_back({x, y, 0.5 + t});
    }
    return points;
}

Kernel rasterised(const std::vector<StrokePoint>& points, std::size_t size)
{
    Kernel k{size, size, std::vector<double>(size * size, 0.0)};
    for (const StrokePoint& p : points) {
        const long xi = std::lround(p.x), yi = std::lround(p.y);
        // Points that round to the same pixel add up and those outside are dropped; normalising
        // afterwards restores the unit sum.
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
    // Weighted mean of the points, the stroke's centre of mass before it is rounded to pixels.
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
            // x and y convert to double here, so offsets before the centre are negative instead of
            // wrapping as unsigned values.
            const double dx = x - c, dy = y - c;
            k.values[y * size + x] = std::exp(-(dx * dx + dy * dy) / (2.0 * sigma * sigma));
        }
    normalise(k);
    return k;
}

void addNoise(Photo& photo, double sigma, std::uint32_t seed)
{
    // A fresh generator per call makes the noise repeatable. The algorithm behind
    // normal_distribution is left to the standard library, so another library may give other
    // values for the same seed.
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
    // Adding the margin on the left avoids an unsigned height - margin that would wrap for small
    // photos. Height 10 with margin 3 covers rows 3 to 6.
    for (std::size_t y = margin; y + margin < a.height; ++y)
        for (std::size_t x = margin; x + margin < a.width; ++x)
            for (std::size_t c = 0; c < a.channels; ++c) {
                const double d = a.at(x, y, c) - b.at(x, y, c);
                sum += d * d;
                ++n;
            }
    if (n == 0) throw std::invalid_argument("psnr: nothing inside the margin");
    // The floor caps the result at 300 dB, so identical photos give a finite number. A mean
    // squared error of 0.01 gives 20 dB.
    return 10.0 * std::log10(1.0 / std::max(sum / n, 1e-30));
}

template <typename S>
static std::vector<S> toSamples(const Photo& photo, double full)
{
    std::vector<S> out(photo.values.size());
    // Clamping comes first because filtered values can leave [0, 1] and would not fit S. Rounding
    // is to nearest: 0.5 at 8 bits is 127.5 and becomes 128.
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

double srgbDecode(double v)
{
    // The two branches meet near 0.04045 / 12.92 = 0.0031308, the threshold srgbEncode uses.
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double srgbEncode(double v)
{
    v = std::clamp(v, 0.0, 1.0);
    return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

Photo tintedRgb(const Photo& gray, const double (&tint)[3])
{
    Photo rgb{gray.width, gray.height, 3, std::vector<double>(gray.width * gray.height * 3)};
    // Reads channel 0 of the input and does not clip, so a tint above 1 can push values past 1.
    for (std::size_t y = 0; y < rgb.height; ++y)
        for (std::size_t x = 0; x < rgb.width; ++x)
            for (std::size_t c = 0; c < 3; ++c) rgb.at(x, y, c) = gray.at(x, y) * tint[c];
    return rgb;
}

Photo shakenInLinearLight(const Photo& sharp, std::size_t kernelSize, double noiseSigma, std::uint32_t seed)
{
    Photo linear = sharp;
    for (double& v : linear.values) v = srgbDecode(v);
    Photo blurred = blurNaive(linear, centredShakeKernel(kernelSize));
    for (double& v : blurred.values) v = srgbEncode(v);
    // Noise is added after encoding, so its sigma is in sRGB units, and addNoise does the final
    // clipping.
    addNoise(blurred, noiseSigma, seed);
    return blurred;
}

// Every channel moved by (dx, dy) pixels, out(x, y) = in(x - dx, y - dy),
// through a separable 4-lobe Lanczos filter with the border replicated.
Photo movedBy(const Photo& in, double dx, double dy)
{
    constexpr int lobes = 4;
    struct Taps {
        long first;
        double weights[2 * lobes];
    };
    auto tapsFor = [](double d) {
        // out(x) samples in(x - d) = in(x + first + 1 - lobes + k) weighted by weights[k].
        const double base = std::floor(-d), fraction = -d - base;
        // For d = 0.25, base is -1, fraction 0.75 and first -4, so the taps cover x - 4 to x + 3.
        // Tap k = 4 reads in(x) at t = 0.25, its distance from the sampled point.
        Taps taps{static_cast<long>(base) + 1 - lobes, {}};
        double sum = 0;
        for (int k = 0; k < 2 * lobes; ++k) {
            const double t = k + 1 - lobes - fraction;
            const double pt = 3.141592653589793 * t;
            // The formula is 0 / 0 at t = 0, where its limit is 1; a whole-pixel shift hits this
            // case.
            taps.weights[k] = std::abs(t) < 1e-12 ? 1.0 : lobes * std::sin(pt) * std::sin(pt / lobes) / (pt * pt);
            sum += taps.weights[k];
        }
        // Eight sampled weights do not sum exactly to 1, and without this flat areas would change
        // brightness.
        for (double& w : taps.weights) w /= sum;
        return taps;
    };
    const Taps tx = tapsFor(dx), ty = tapsFor(dy);
    const long w = static_cast<long>(in.width), h = static_cast<long>(in.height);
    // The horizontal pass fills rows and the vertical pass reads only from it, which takes 8 + 8
    // taps per value instead of 64.
    Photo rows = in, out = in;
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x)
            for (std::size_t c = 0; c < in.channels; ++c) {
                double v = 0;
                for (int k = 0; k < 2 * lobes; ++k)
                    v += tx.weights[k] * in.at(std::clamp(x + tx.first + k, 0L, w - 1), y, c);
                rows.at(x, y, c) = v;
            }
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x)
            for (std::size_t c = 0; c < in.channels; ++c) {
                double v = 0;
                for (int k = 0; k < 2 * lobes; ++k)
                    v += ty.weights[k] * rows.at(x, std::clamp(y + ty.first + k, 0L, h - 1), c);
                out.at(x, y, c) = v;
            }
    return out;
}

// The mean of the channels, as a one-channel photo.
static Photo channelMean(const Photo& p)
{
    Photo mean{p.width, p.height, 1, std::vector<double>(p.width * p.height)};
    for (std::size_t i = 0; i < mean.values.size(); ++i) {
        for (std::size_t c = 0; c < p.channels; ++c) mean.values[i] += p.values[i * p.channels + c];
        mean.values[i] /= static_cast<double>(p.channels);
    }
    return mean;
}

double registeredPsnr(const Photo& image, const Photo& sharp, std::size_t margin, double* shiftX, double* shiftY)
{
    const Photo gray = channelMean(image), target = channelMean(sharp);
    // A negative leastError means nothing is measured yet, so the first round, at shift 0, always
    // becomes the first best.
    double sx = 0, sy = 0, bestX = 0, bestY = 0, leastError = -1;
    for (int step = 0; step < 8; ++step) {
        // Each round moves the original gray image by the whole shift so far, so resampling losses
        // do not build up.
        const Photo moved = movedBy(gray, sx, sy);
        // moved(x - d) ~ moved - grad . d: solve the 2 x 2 normal equations.
        double error = 0, gxx = 0, gxy = 0, gyy = 0, bx = 0, by = 0;
        // The margin must be at least 1 because the central differences read one pixel to each
        // side.
        for (std::size_t y = margin; y + margin < target.height; ++y)
            for (std::size_t x = margin; x + margin < target.width; ++x) {
                const double gx = 0.5 * (moved.at(x + 1, y) - moved.at(x - 1, y));
                const double gy = 0.5 * (moved.at(x, y + 1) - moved.at(x, y - 1));
                const double r = moved.at(x, y) - target.at(x, y);
                error += r * r;
                gxx += gx * gx;
                gxy += gx * gy;
                gyy += gy * gy;
                bx += gx * r;
                by += gy * r;
            }
        // A step can overshoot, so the best measured shift is kept. The shift computed in the
        // final round is never measured and therefore never returned.
        if (leastError < 0 || error < leastError) {
            leastError = error;
            bestX = sx;
            bestY = sy;
        }
        const double det = gxx * gyy - gxy * gxy;
        // Flat content, or gradients all in one direction, leaves no unique solution. Writing the
        // test as a negation also stops on NaN.
        if (!(det > 0)) break;
        const double dx = (gyy * bx - gxy * by) / det, dy = (gxx * by - gxy * bx) / det;
        // Clamping the running total, not the single step, holds the whole shift within one pixel
        // per axis.
        sx = std::clamp(sx + dx, -1.0, 1.0);
        sy = std::clamp(sy + dy, -1.0, 1.0);
        if (std::abs(dx) < 0.01 && std::abs(dy) < 0.01) break;
    }
    if (shiftX) *shiftX = bestX;
    if (shiftY) *shiftY = bestY;
    return psnr(movedBy(image, bestX, bestY), sharp, margin);
}
