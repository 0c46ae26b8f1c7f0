// Shock filters of IPPFilterEngine: an explicit scheme, one pass over the
// image a step, in bands of rows on the team. Every output pixel depends only
// on its 3 x 3 neighbourhood, the image's edge rows and columns repeated
// beyond it, so the bands (and the patch size callers pass) do not change it.

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "calculation/engines/IImageEngine.h"
#include "calculation/engines/IPPFilterEngine.h"
#include "platform/Forking.h"

namespace {

using Size = GeneralSize<std::size_t>;

constexpr const char* incorrectParameters = "Incorrect parameters";

void checkShockArguments(int method, const Size& patchSize, int gridSpacing)
{
    if (method != 0) throw Status(incorrectParameters, "Shock method not supported", 0);
    if (patchSize.width == 0 || patchSize.height == 0)
        throw Status(incorrectParameters, "shock: patch size must be non-zero", 0);
    // Its reciprocal scales every step: 0 would fill the image with infinities.
    if (gridSpacing == 0) throw Status(incorrectParameters, "shock: gridSpacing must be non-zero", 0);
}

// A row and the rows above and below it, the edge row standing in beyond the image.
template <typename T>
struct ShockRows {
    const T* up;
    const T* at;
    const T* down;
};

template <typename T>
ShockRows<T> rowsAround(const T* image, const Size& size, std::size_t y)
{
    const std::size_t above = y > 0 ? y - 1 : 0, below = y + 1 < size.height ? y + 1 : y;
    return {image + above * size.width, image + y * size.width, image + below * size.width};
}

template <typename T>
inline T minmod(T a, T b)
{
    const T p = a * b;
    const T absA = std::abs(a), absB = std::abs(b);
    return p < T(0) ? T(0) : (absA < absB ? absA : absB);
}

// The step's terms at column x, with l and r the columns beside it. The
// operations and their order are those of the scheme's image passes, so the
// values are too.

// G: the magnitude of the minmod one-sided differences.
template <typename T>
inline T shockGradient(const ShockRows<T>& u, std::size_t l, std::size_t x, std::size_t r)
{
    const T c = u.at[x];
    const T mx = minmod(c - u.at[l], u.at[r] - c);
    const T my = minmod(c - u.up[x], u.down[x] - c);
    return std::sqrt(mx * mx + my * my);
}

// Ueta: the second derivative along the gradient, or uxx where the central
// differences are both zero.
template <typename T>
inline T shockUeta(const ShockRows<T>& v, std::size_t l, std::size_t x, std::size_t r)
{
    const T c = v.at[x];
    const T ux = ((c - v.at[l]) + (v.at[r] - c)) * T(0.5);
    const T uy = ((c - v.up[x]) + (v.down[x] - c)) * T(0.5);
    const T s = c * T(2);
    const T uxx = (v.at[r] + v.at[l]) - s;
    const T uyy = (v.down[x] + v.up[x]) - s;
    const T uxAbove = ((v.up[x] - v.up[l]) + (v.up[r] - v.up[x])) * T(0.5);
    const T uxBelow = ((v.down[x] - v.down[l]) + (v.down[r] - v.down[x])) * T(0.5);
    const T uxy = (uxBelow - uxAbove) * T(0.5);
    const T n = ((ux * ux) * uxx + ((uxy * T(2)) * ux) * uy) + (uy * uy) * uyy;
    const T ueta = n / ((ux * ux + uy * uy) + T(1e-8));
    return std::abs(ux) + std::abs(uy) == T(0) ? uxx : ueta;
}

// value + dt * G / gridSpacing against the sign of Ueta: none where Ueta is
// zero, down where it is positive, up where it is negative or not a number.
template <typename T>
struct ShockUpdate {
    T reciprocal;  // of gridSpacing, worked out in double
    T step;
    T operator()(T value, T gradient, T ueta) const
    {
        T v = gradient * reciprocal;
        v = ueta == T(0) ? T(0) : (ueta > T(0) ? -v : v);
        return value + v * step;
    }
};

// row(y) for every row, in bands on the team from a 91 x 91 image up (a pass
// costs a few nanoseconds a pixel).
template <typename F>
void forShockRows(const Size& size, F&& row)
{
    const bool shared = size.area() >= (std::size_t(1) << 13);
    const auto height = static_cast<std::ptrdiff_t>(size.height);
    const int parts =
        shared ? static_cast<int>(std::min<std::ptrdiff_t>(std::max(1, omp_get_max_threads()), height)) : 1;
    forBlocks(parts, height, [&](std::ptrdiff_t begin, std::ptrdiff_t end) {
        for (std::ptrdiff_t y = begin; y < end; ++y) row(static_cast<std::size_t>(y));
    });
}

// f(l, x, r) for every column x, l and r the columns beside it (x itself at the sides).
template <typename F>
inline void forShockColumns(std::size_t width, F&& f)
{
    if (width == 0) return;
    if (width == 1) {
        f(0, 0, 0);
        return;
    }
    f(0, 0, 1);
#pragma omp simd
    for (std::size_t x = 1; x < width - 1; ++x) f(x - 1, x, x + 1);
    f(width - 2, width - 1, width - 1);
}

}  // namespace

template <typename T>
void IPPFilterEngine<T>::signMask(RawImage<T>& image, const RawImage<T>& mask)
{
    if (image.width() != mask.width() || image.height() != mask.height())
        throw Status("Size mismatch", "signMask: source image and mask must be of the same size", 0);
    const std::size_t count = image.width() * image.height();
    if (count == 0) return;
    T* values = image.pixel({0, 0});
    const T* m = mask.pixel({0, 0});
    for (std::size_t i = 0; i < count; ++i) {
        if (m[i] == 0) {
            values[i] = 0;
        } else if (m[i] > 0) {
            values[i] = -values[i];
        }
    }
}

template <typename T>
void IPPFilterEngine<T>::removeZeros(RawImage<T>& image, const RawImage<T>& mask, const RawImage<T>& values)
{
    if (image.size() != mask.size())
        throw Status("Size mismatch", "removeZeros: source image and mask must be of the same size", 0);
    if (image.size() != values.size())
        throw Status("Size mismatch", "removeZeros: source image and value matrix must be of the same size", 0);
    const std::size_t count = image.width() * image.height();
    if (count == 0) return;
    T* out = image.pixel({0, 0});
    const T* m = mask.pixel({0, 0});
    const T* v = values.pixel({0, 0});
    for (std::size_t i = 0; i < count; ++i) {
        if (m[i] == 0) out[i] = v[i];
    }
}

template <typename T>
RawImage<T> IPPFilterEngine<T>::shockStep(const RawImage<T>& image, double dt, int gridSpacing)
{
    RawImage<T> next(image.size());
    const ShockUpdate<T> update{static_cast<T>(1.0 / gridSpacing), static_cast<T>(dt)};
    const T* in = image.data();
    T* out = next.data();
    forShockRows(image.size(), [&](std::size_t y) {
        const ShockRows<T> u = rowsAround(in, image.size(), y);
        T* o = out + y * image.width();
        forShockColumns(image.width(), [&](std::size_t l, std::size_t x, std::size_t r) {
            o[x] = update(u.at[x], shockGradient(u, l, x, r), shockUeta(u, l, x, r));
        });
    });
    return next;
}

template <typename T>
RawImage<T> IPPFilterEngine<T>::shockSignField(const RawImage<T>& guide)
{
    RawImage<T> field(guide.size());
    const T* in = guide.data();
    T* out = field.data();
    forShockRows(guide.size(), [&](std::size_t y) {
        const ShockRows<T> v = rowsAround(in, guide.size(), y);
        T* o = out + y * guide.width();
        forShockColumns(guide.width(),
                        [&](std::size_t l, std::size_t x, std::size_t r) { o[x] = shockUeta(v, l, x, r); });
    });
    return field;
}

template <typename T>
RawImage<T> IPPFilterEngine<T>::shockMember(const RawImage<T>& member, const RawImage<T>& signField, double dt,
                                            int gridSpacing)
{
    RawImage<T> next(member.size());
    const ShockUpdate<T> update{static_cast<T>(1.0 / gridSpacing), static_cast<T>(dt)};
    const T* in = member.data();
    const T* sign = signField.data();
    T* out = next.data();
    forShockRows(member.size(), [&](std::size_t y) {
        const ShockRows<T> u = rowsAround(in, member.size(), y);
        const T* e = sign + y * member.width();
        T* o = out + y * member.width();
        forShockColumns(member.width(), [&](std::size_t l, std::size_t x, std::size_t r) {
            o[x] = update(u.at[x], shockGradient(u, l, x, r), e[x]);
        });
    });
    return next;
}

template <typename T>
RawImage<T> IPPFilterEngine<T>::shock(RawImage<T>& image, int iterations, double dt, int gridSpacing, int method,
                                      const Size& patchSize)
{
    checkShockArguments(method, patchSize, gridSpacing);
    for (int step = 0; step < iterations; ++step) image = shockStep(image, dt, gridSpacing);
    return image;
}

template <typename T>
std::deque<RawImage<T>> IPPFilterEngine<T>::shockImages(std::deque<RawImage<T>>& images, int iterations, double dt,
                                                        int gridSpacing, int method, const Size& patchSize)
{
    checkShockArguments(method, patchSize, gridSpacing);
    // Element 1 is the guide and one walk serves every member.
    if (images.size() < 2) throw Status(incorrectParameters, "shockImages: at least two images are required", 0);
    for (const RawImage<T>& member : images) {
        if (member.size() != images[0].size())
            throw Status(incorrectParameters, "shockImages: images must have the same size", 0);
    }
    for (int step = 0; step < iterations; ++step) {
        const RawImage<T> guide = images[1];
        const RawImage<T> signField = shockSignField(guide);
        for (RawImage<T>& member : images) member = shockMember(member, signField, dt, gridSpacing);
    }
    return images;
}

template <typename T>
RawImage<T> IPPFilterEngine<T>::shockChannels(RawImage<T>& image, int iterations, double dt, int gridSpacing,
                                              int method, const Size& patchSize)
{
    checkShockArguments(method, patchSize, gridSpacing);
    IImageEngine<T>* channels = delegate->imageEngine();
    for (int step = 0; step < iterations; ++step) {
        const RawImage<T> signField = shockSignField(channels->getChannel(image, 1));
        for (std::uint64_t c = 0; c < image.elementsPerPixel(); ++c) {
            RawImage<T> next = shockMember(channels->getChannel(image, c), signField, dt, gridSpacing);
            channels->setChannel(image, next, c);
        }
    }
    return image;
}

#define VELK_INSTANTIATE_SHOCK(T)                                                                                     \
    template void IPPFilterEngine<T>::signMask(RawImage<T>&, const RawImage<T>&);                                     \
    template void IPPFilterEngine<T>::removeZeros(RawImage<T>&, const RawImage<T>&, const RawImage<T>&);              \
    template RawImage<T> IPPFilterEngine<T>::shockStep(const RawImage<T>&, double, int);                              \
    template RawImage<T> IPPFilterEngine<T>::shockSignField(const RawImage<T>&);                                      \
    template RawImage<T> IPPFilterEngine<T>::shockMember(const RawImage<T>&, const RawImage<T>&, double, int);        \
    template RawImage<T> IPPFilterEngine<T>::shock(RawImage<T>&, int, double, int, int, const Size&);                 \
    template std::deque<RawImage<T>> IPPFilterEngine<T>::shockImages(std::deque<RawImage<T>>&, int, double, int, int, \
                                                                     const Size&);                                    \
    template RawImage<T> IPPFilterEngine<T>::shockChannels(RawImage<T>&, int, double, int, int, const Size&);

VELK_INSTANTIATE_SHOCK(float)
VELK_INSTANTIATE_SHOCK(double)
