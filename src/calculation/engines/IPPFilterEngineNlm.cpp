// Non-local-means denoising of IPPFilterEngine: float YCbCr images in both
// engine precisions.

#include <omp.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "calculation/engines/IPPFilterEngine.h"

namespace {

using Size = GeneralSize<std::size_t>;

constexpr int searchRadius = 7;
// Below this many pixels one offset is less work than forking a team for it
// (225 forks per call); the single band gives the same sums.
constexpr std::ptrdiff_t parallelPixels = 16384;

// 2^-a for a = X * D from the bit pattern of a float: linear between powers
// of two, 0 once the exponent would leave the normal range (or a is NaN).
inline float bitPatternWeight(float a)
{
    const float v = (a * -8388608.0f) + 1065353216.0f;
    if (!(v >= 8388608.0f)) return 0.0f;
    return std::bit_cast<float>(static_cast<std::uint32_t>(v));
}

struct NlmParameters {
    int radius;
    float filtering;  // X = 3000 / (intensity + 1)
    float k0, k1, k2;
};

struct NlmBuffers {
    const float* image;
    float* accumulator;
    float* weightSum;
    float* columnSums;  // one row of W floats per thread
    std::ptrdiff_t width;
    std::ptrdiff_t height;
};

inline float patchPixelDistance(const float* a, const float* b, const NlmParameters& p)
{
    const float p0 = a[0] - b[0];
    const float p1 = a[1] - b[1];
    const float p2 = a[2] - b[2];
    return ((p0 * p0) * p.k0 + (p1 * p1) * p.k1) + (p2 * p2) * p.k2;
}

// All rows for one search offset. Each thread owns a band of rows and its
// column-sum row; the sums slide down the band while both patches stay
// inside the image and are recomputed otherwise.
void accumulateOffset(const NlmBuffers& b, const NlmParameters& p, int dy, int dx)
{
    const std::ptrdiff_t W = b.width;
    const std::ptrdiff_t H = b.height;
    const std::ptrdiff_t R = p.radius;
    const std::ptrdiff_t xa = std::max(0, -dx);
    const std::ptrdiff_t xb = W - std::max(0, dx);
    // Narrow images: the window covers the whole row instead of reading past it.
    const std::ptrdiff_t firstWindowEnd = std::min(2 * R, W - 1);
    const std::ptrdiff_t shift = std::ptrdiff_t(dy) * W + dx;
#pragma omp parallel if (W * H >= parallelPixels)
    {
        float* S = b.columnSums + std::ptrdiff_t(omp_get_thread_num()) * W;
        bool valid = false;
#pragma omp for schedule(static)
        for (std::ptrdiff_t y = 0; y < H; ++y) {
            if (y + dy < 0 || y + dy >= H) continue;
            if (!valid) {
                std::fill(S, S + W, 0.0f);
                const std::ptrdiff_t up = std::min({R, y, y + dy});
                const std::ptrdiff_t down = std::min({R, H - 1 - y, H - 1 - y - dy});
                for (std::ptrdiff_t k = -up; k <= down; ++k) {
                    const float* row = b.image + (y + k) * W * 3;
                    for (std::ptrdiff_t x = xa; x < xb; ++x)
                        S[x] += patchPixelDistance(row + x * 3, row + (x + shift) * 3, p);
                }
                valid = up == R && down == R;
            }

            float D = 0.0f;
            for (std::ptrdiff_t x = 0; x <= firstWindowEnd; ++x) D += S[x];
            const float* partner = b.image + (y + dy) * W * 3;
            float* acc = b.accumulator + y * W * 3;
            float* wsum = b.weightSum + y * W;
            for (std::ptrdiff_t x = 0; x < W; ++x) {
                if (R < x && x + R < W) D = D + (S[x + R] - S[x - R - 1]);
                if (x + dx >= 0 && x + dx < W) {
                    const float w = bitPatternWeight(D * p.filtering);
                    const float* q = partner + (x + dx) * 3;
                    acc[x * 3] = q[0] * w + acc[x * 3];
                    acc[x * 3 + 1] = q[1] * w + acc[x * 3 + 1];
                    acc[x * 3 + 2] = q[2] * w + acc[x * 3 + 2];
                    wsum[x] = wsum[x] + w;
                }
            }

            if (valid && y + R + std::max(dy, 0) + 1 < H) {
                const float* bottom = b.image + (y + R + 1) * W * 3;
                const float* top = b.image + (y - R) * W * 3;
                for (std::ptrdiff_t x = xa; x < xb; ++x) {
                    const float* b0 = bottom + x * 3;
                    const float* b1 = bottom + (x + shift) * 3;
                    const float* t0 = top + x * 3;
                    const float* t1 = top + (x + shift) * 3;
                    float s = S[x];
                    for (int c = 0; c < 3; ++c) {
                        const float down = b0[c] - b1[c];
                        const float up = t0[c] - t1[c];
                        const float k = c == 0 ? p.k0 : (c == 1 ? p.k1 : p.k2);
                        s = s + (down * down - up * up) * k;
                    }
                    S[x] = s;
                }
            } else {
                valid = false;
            }
        }
    }
}

void normalizeDenoised(const NlmBuffers& b, float chroma)
{
#pragma omp parallel for schedule(static) if (b.width * b.height >= parallelPixels)
    for (std::ptrdiff_t y = 0; y < b.height; ++y) {
        for (std::ptrdiff_t i = y * b.width; i < (y + 1) * b.width; ++i) {
            const float* in = b.image + i * 3;
            float* acc = b.accumulator + i * 3;
            const float wsum = b.weightSum[i];
            acc[0] = acc[0] / wsum;
            acc[1] = in[1] * (1.0f - chroma) + (acc[1] * chroma) / wsum;
            acc[2] = in[2] * (1.0f - chroma) + (acc[2] * chroma) / wsum;
        }
    }
}

void checkDenoisingArguments(const RawImage<float>& image, int radius, float intensity, float luma, float lumaScale,
                             float chroma, float chromaScale)
{
    const char* title = "Incorrect parameter";
    if (image.elementsPerPixel() != 3)
        throw Status(title, "Input image in non-local means denoising must have 3 elements per pixel", 0);
    if (radius < 1 || radius > 4)
        throw Status(title, "Radius of the patch in non-local means denoising must be in interval [1, 4]", 0);
    // Written so that NaN fails too: it would turn every weight NaN.
    if (!(intensity >= 0)) throw Status(title, "Intensity in non-local means denoising must be positive", 0);
    if (!(double(luma) >= 0.0 && double(luma) <= 1.0))
        throw Status(title, "Luma in non-local means denoising must be in interval [0, 1]", 0);
    if (!(double(chroma) >= 0.0 && double(chroma) <= 1.0))
        throw Status(title, "Chroma in non-local means denoising must be in interval [0, 1]", 0);
    // The scales are divided by: zero or non-finite ones make every distance
    // infinite or NaN.
    if (lumaScale == 0 || !std::isfinite(lumaScale))
        throw Status(title, "Luma scale in non-local means denoising must be finite and non-zero", 0);
    if (chromaScale == 0 || !std::isfinite(chromaScale))
        throw Status(title, "Chroma scale in non-local means denoising must be finite and non-zero", 0);
}

}  // namespace

template <typename T>
RawImage<float> IPPFilterEngine<T>::denoising(const RawImage<float>& image, int radius, float intensity, float luma,
                                              float lumaScale, float chroma, float chromaScale)
{
    checkDenoisingArguments(image, radius, intensity, luma, lumaScale, chroma, chromaScale);
    (void)luma;  // the luma channel is always the pure weighted mean

    const Size size = image.size();
    RawImage<float> result(size, std::uint64_t(3), true);
    RawImage<float> weightSum(size, 0.0f);
    const int threads = std::max(1, omp_get_max_threads());
    RawImage<float> columnSums(Size{size.width, static_cast<std::size_t>(threads)});
    if (size.isEmpty()) return result;

    NlmParameters p{};
    p.radius = radius;
    p.filtering = 3000.0f / (intensity + 1.0f);
    const float r0 = 1.0f / lumaScale;
    const float r1 = 1.0f / chromaScale;
    p.k0 = r0 * r0;
    p.k1 = r1 * r1;
    p.k2 = p.k1;

    NlmBuffers b{image.pixel({0, 0}),
                 result.pixel({0, 0}),
                 weightSum.pixel({0, 0}),
                 columnSums.pixel({0, 0}),
                 static_cast<std::ptrdiff_t>(size.width),
                 static_cast<std::ptrdiff_t>(size.height)};
    for (int dy = -searchRadius; dy <= searchRadius; ++dy) {
        for (int dx = -searchRadius; dx <= searchRadius; ++dx) accumulateOffset(b, p, dy, dx);
    }
    normalizeDenoised(b, chroma);
    return result;
}

template RawImage<float> IPPFilterEngine<float>::denoising(const RawImage<float>&, int, float, float, float, float,
                                                           float);
template RawImage<float> IPPFilterEngine<double>::denoising(const RawImage<float>&, int, float, float, float, float,
                                                            float);
