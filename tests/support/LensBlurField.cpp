/*
 * Blurs an image with a different anisotropic Gaussian at each output pixel, and scores how alike
 * two kernels are. A pixel's distance from the image centre sets two sigmas, fillKernel turns them
 * into a normalised k x k table, and blurRows applies that table around the pixel. Pixels pass
 * through read and write callbacks, so the double photo and the float channel share one loop.
 * kernelAt uses the same fillKernel, so a test can ask for exactly the kernel that blurred a given
 * pixel.
 */
#include "support/LensBlurField.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace {

double centreX(const LensBlurField& f)
{
    return (static_cast<double>(f.width) - 1.0) / 2.0;
}

double centreY(const LensBlurField& f)
{
    return (static_cast<double>(f.height) - 1.0) / 2.0;
}

double radiusShare(const LensBlurField& f, double x, double y)
{
    // Centre-to-corner distance, so the share is 0 at the centre and 1 at a corner: a 5 x 3 image
    // has centre (2, 1) and divisor sqrt(5). The floor of 1 prevents 0 / 0 on a 1 x 1 image.
    const double farthest = std::max(std::hypot(centreX(f), centreY(f)), 1.0);
    return std::hypot(x - centreX(f), y - centreY(f)) / farthest;
}

constexpr long largestKernel = 63;

// The Gaussian exp(-Q/2), Q = along^2 / sr^2 + across^2 / st^2, written as a dx^2 + 2 b dx dy + c dy^2 so
// that one pixel's k x k kernel needs about 2k + k^2/2 exponentials instead of k^2 rotations.
void fillKernel(const LensBlurField& f, double x, double y, std::size_t k, double* out)
{
    // The stack tables below are sized for 63, and an odd k gives offsets that run evenly from
    // -half to half.
    if (k == 0 || k % 2 == 0 || long(k) > largestKernel)
        throw std::invalid_argument("lens blur kernel size must be odd and at most 63");
    const double r = std::hypot(x - centreX(f), y - centreY(f));
    // Unit radial direction; at the centre the kernel is round, so any direction does.
    const double ux = r > 0.0 ? (x - centreX(f)) / r : 1.0;
    const double uy = r > 0.0 ? (y - centreY(f)) / r : 0.0;
    const double sr = f.radialSigmaAt(x, y), st = f.tangentialSigmaAt(x, y);
    const double ir = 1.0 / (sr * sr), it = 1.0 / (st * st);
    // Along the x axis (ux = 1, uy = 0) this gives a = ir, c = it, b = 0. On a diagonal with ux =
    // uy, b = (ir - it) / 2, negative when sr > st, which raises weights where dx and dy share a
    // sign.
    const double a = ux * ux * ir + uy * uy * it, c = uy * uy * ir + ux * ux * it, b = ux * uy * (ir - it);
    const long half = static_cast<long>(k / 2), kk = static_cast<long>(k), products = half * half;
    // A product dx * dy lies in [-half^2, half^2], so exy is indexed by the product itself: k = 5
    // has half = 2 and uses 9 entries, with product 0 at index 4.
    double ex[largestKernel], ey[largestKernel], exy[2 * (largestKernel / 2) * (largestKernel / 2) + 1];
    for (long d = -half; d <= half; ++d) {
        ex[d + half] = std::exp(-0.5 * a * double(d * d));
        ey[d + half] = std::exp(-0.5 * c * double(d * d));
    }
    // The cross term 2 b dx dy loses its 2 to the factor 1/2 in the exponent.
    for (long p = -products; p <= products; ++p) exy[p + products] = std::exp(-b * double(p));
    double sum = 0.0;
    for (long j = 0; j < kk; ++j)
        for (long i = 0; i < kk; ++i) {
            const double v = ex[i] * ey[j] * exy[(i - half) * (j - half) + products];
            out[j * kk + i] = v;
            sum += v;
        }
    // The cut-off Gaussian has no fixed total, so dividing by the sum is what keeps flat areas at
    // their brightness.
    for (long e = 0; e < kk * kk; ++e) out[e] /= sum;
}

// The kernel is built once per output pixel and used for every channel.
template <typename Read, typename Write>
void blurRows(std::size_t width, std::size_t height, std::size_t channels, const LensBlurField& field, std::size_t k,
              Read read, Write write)
{
    // Repeated ahead of the parallel region because an exception from fillKernel must not leave an
    // OpenMP thread's region.
    if (k == 0 || k % 2 == 0 || long(k) > largestKernel)
        throw std::invalid_argument("lens blur kernel size must be odd and at most 63");
    // The field takes its centre and farthest corner from its own size, so another size would
    // misplace the blur.
    if (field.width != width || field.height != height)
        throw std::invalid_argument("lens blur field laid over another image size");
    const long w = static_cast<long>(width), h = static_cast<long>(height), kk = static_cast<long>(k);
#pragma omp parallel
    {
        // One buffer per thread: it is overwritten for each pixel and cannot be shared.
        std::vector<double> kernel(k * k);
#pragma omp for schedule(dynamic, 4)
        for (long y = 0; y < h; ++y)
            for (long x = 0; x < w; ++x) {
                fillKernel(field, static_cast<double>(x), static_cast<double>(y), k, kernel.data());
                for (std::size_t c = 0; c < channels; ++c) {
                    double sum = 0.0;
                    for (long j = 0; j < kk; ++j) {
                        // Subtracting the offset makes this a convolution: with k = 5, j = 0 reads
                        // row y + 2. The indices are signed so that they can drop below 0 before
                        // the clamp replicates the border.
                        const long sy = std::clamp(y - (j - kk / 2), 0L, h - 1);
                        for (long i = 0; i < kk; ++i) {
                            const long sx = std::clamp(x - (i - kk / 2), 0L, w - 1);
                            sum += kernel[static_cast<std::size_t>(j * kk + i)] * read(sx, sy, c);
                        }
                    }
                    write(x, y, c, sum);
                }
            }
    }
}

}  // namespace

double LensBlurField::radialSigmaAt(double x, double y) const
{
    // With the default members this is 0.6 at the centre and 0.6 + 2.2 = 2.8 at a corner.
    return sigmaCentre + radialGrowth * radiusShare(*this, x, y);
}

double LensBlurField::tangentialSigmaAt(double x, double y) const
{
    // The corner value with the defaults is 0.6 + 0.35 * 2.2 = 1.37.
    return sigmaCentre + tangentialShare * radialGrowth * radiusShare(*this, x, y);
}

Kernel LensBlurField::kernelAt(double x, double y, std::size_t k) const
{
    Kernel kernel{k, k, std::vector<double>(k * k)};
    fillKernel(*this, x, y, k, kernel.values.data());
    return kernel;
}

Kernel trueKernelAt(const LensBlurField& field, double x, double y, std::size_t k)
{
    return field.kernelAt(x, y, k);
}

Photo lensBlur(const Photo& sharp, const LensBlurField& field, std::size_t k)
{
    // The copy supplies size and channel count; reads still come from sharp, so blurred pixels
    // never feed later ones.
    Photo out = sharp;
    const std::size_t w = sharp.width, ch = sharp.channels;
    const double* in = sharp.values.data();
    double* to = out.values.data();
    blurRows(
        sharp.width, sharp.height, ch, field, k,
        [&](long x, long y, std::size_t c) { return in[(std::size_t(y) * w + std::size_t(x)) * ch + c]; },
        [&](long x, long y, std::size_t c, double v) { to[(std::size_t(y) * w + std::size_t(x)) * ch + c] = v; });
    return out;
}

void lensBlurChannel(const float* in, float* out, std::size_t width, std::size_t height, const LensBlurField& field,
                     std::size_t k)
{
    // Neighbours are read after other pixels have been written, which is why overlapping buffers
    // would mix blurred values into the input.
    blurRows(
        width, height, 1, field, k,
        [&](long x, long y, std::size_t) { return static_cast<double>(in[std::size_t(y) * width + std::size_t(x)]); },
        [&](long x, long y, std::size_t, double v) {
            out[std::size_t(y) * width + std::size_t(x)] = static_cast<float>(v);
        });
}

double kernelNcc(const Kernel& a, const Kernel& b, int maxShift)
{
    // Both kernels centred in the larger footprint, zero outside their own.
    const long w = long(std::max(a.width, b.width)), h = long(std::max(a.height, b.height));
    // Maps an index of the common footprint to the kernel's own, centre on centre: for width 3
    // inside 7, i = 3 gives 1 and i = 1 gives -1, which reads as zero.
    auto at = [&](const Kernel& k, long i, long j) {
        const long ki = i - w / 2 + long(k.width) / 2, kj = j - h / 2 + long(k.height) / 2;
        if (ki < 0 || kj < 0 || ki >= long(k.width) || kj >= long(k.height)) return 0.0;
        return k.values[std::size_t(kj * long(k.width) + ki)];
    };
    const double n = double(w * h);
    // The lowest possible correlation, also returned when no shift gives both kernels some
    // variance, as when a is all zero.
    double best = -1.0;
    for (int sy = -maxShift; sy <= maxShift; ++sy)
        for (int sx = -maxShift; sx <= maxShift; ++sx) {
            // The means are taken anew for each shift because part of b can move out of the
            // footprint.
            double ma = 0, mb = 0;
            for (long j = 0; j < h; ++j)
                for (long i = 0; i < w; ++i) {
                    ma += at(a, i, j);
                    mb += at(b, i - sx, j - sy);
                }
            ma /= n;
            mb /= n;
            double ab = 0, aa = 0, bb = 0;
            for (long j = 0; j < h; ++j)
                for (long i = 0; i < w; ++i) {
                    const double da = at(a, i, j) - ma, db = at(b, i - sx, j - sy) - mb;
                    ab += da * db;
                    aa += da * da;
                    bb += db * db;
                }
            if (aa > 0 && bb > 0) best = std::max(best, ab / std::sqrt(aa * bb));
        }
    return best;
}
