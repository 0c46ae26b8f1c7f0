// Shock filters of IPPFilterEngine: an explicit scheme run tile by tile, each
// tile padded by a two-pixel ring, its arithmetic done by the sibling engines.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <exception>
#include <mutex>
#include <vector>

#include "calculation/engines/IImageEngine.h"
#include "calculation/engines/IMathEngine.h"
#include "calculation/engines/IPPFilterEngine.h"
#include "calculation/engines/IPatchEngine.h"
#include "calculation/engines/ISortEngine.h"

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

// A patch larger than the image on either side makes the whole image one tile.
Size shockTileSize(const Size& image, const Size& patchSize)
{
    if (patchSize.width > image.width || patchSize.height > image.height) return image;
    return patchSize;
}

// The origin of every tile of the walk, row by row.
std::vector<Size> shockTileOrigins(const Size& image, const Size& tileSize)
{
    std::vector<Size> origins;
    for (std::size_t y = 0; y < image.height; y += tileSize.height)
        for (std::size_t x = 0; x < image.width; x += tileSize.width) origins.push_back({x, y});
    return origins;
}

// Tiles are independent and each costs tens of nanoseconds a pixel over
// the whole tile size, so from a few tiles of 64 x 64 they are worth the
// OpenMP team (a tile worker's team is its share, often 1).
bool worthForking(const Size& tileSize, std::size_t tiles)
{
    return tiles > 1 && tiles * tileSize.area() >= (std::size_t(1) << 14);
}

// Runs body(i) for every tile, in parallel where worth it; the first
// exception a tile throws is rethrown on the calling thread.
template <typename Body>
void forEachTile(const Size& tileSize, std::size_t tiles, const Body& body)
{
    std::exception_ptr failure;
    std::mutex guard;  // guards failure
    const std::ptrdiff_t count = std::ptrdiff_t(tiles);
#pragma omp parallel for schedule(dynamic) if (worthForking(tileSize, tiles))
    for (std::ptrdiff_t i = 0; i < count; ++i) {
        try {
            body(std::size_t(i));
        } catch (...) {
            std::lock_guard lock(guard);
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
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
bool IPPFilterEngine<T>::nextPaddedTile(const RawImage<T>& image, RawImage<T>& tile, RawImage<T>& paddedTile,
                                        ShockWalk& walk)
{
    const std::size_t W = image.width();
    const std::size_t H = image.height();
    if (walk.cursor.height >= H || walk.cursor.width >= W) return false;
    const std::size_t ox = walk.cursor.width;
    const std::size_t oy = walk.cursor.height;
    walk.origin = {ox, oy};
    walk.valid = {std::min(walk.tileSize.width, W - ox), std::min(walk.tileSize.height, H - oy)};
    IPatchEngine<T>* patch = delegate->patchEngine();
    patch->copyRegion(tile, {0, 0}, image, walk.origin, walk.valid);

    // The ring follows padded (p, q) = image(clamp(ox - 2 + p), clamp(oy - 2 + q))
    // for every tile, also one that starts a single pixel into the image.
    const std::size_t x0 = ox - std::min<std::size_t>(ox, 2);
    const std::size_t y0 = oy - std::min<std::size_t>(oy, 2);
    const std::size_t x1 = std::min(ox + walk.valid.width + 2, W);
    const std::size_t y1 = std::min(oy + walk.valid.height + 2, H);
    const std::size_t left = 2 - (ox - x0);
    const std::size_t top = 2 - (oy - y0);
    const std::size_t right = ox + walk.valid.width + 2 - x1;
    const std::size_t bottom = oy + walk.valid.height + 2 - y1;
    const Size span{walk.valid.width + 4, walk.valid.height + 4};
    patch->copyRegion(paddedTile, {left, top}, image, {x0, y0}, {x1 - x0, y1 - y0});
    for (std::size_t q = top; q-- > 0;) patch->copyRegion(paddedTile, {0, q}, paddedTile, {0, q + 1}, {span.width, 1});
    for (std::size_t p = left; p-- > 0;)
        patch->copyRegion(paddedTile, {p, 0}, paddedTile, {p + 1, 0}, {1, span.height});
    for (std::size_t q = span.height - bottom; q < span.height; ++q)
        patch->copyRegion(paddedTile, {0, q}, paddedTile, {0, q - 1}, {span.width, 1});
    for (std::size_t p = span.width - right; p < span.width; ++p)
        patch->copyRegion(paddedTile, {p, 0}, paddedTile, {p - 1, 0}, {1, span.height});

    walk.cursor.width = ox + walk.tileSize.width;
    if (walk.cursor.width >= W) walk.cursor = {0, oy + walk.tileSize.height};
    return true;
}

template <typename T>
RawImage<T> IPPFilterEngine<T>::directionalSecondDerivative(const RawImage<T>& ux, const RawImage<T>& uy,
                                                            const RawImage<T>& uxx, const RawImage<T>& uyy,
                                                            const RawImage<T>& uxy, const RawImage<T>& a,
                                                            const Size& tileSize)
{
    IMathEngine<T>* math = delegate->mathEngine();
    IPatchEngine<T>* patch = delegate->patchEngine();
    const Size interior = ux.size().shrunkBy(2);
    (void)tileSize;
    auto cut = [&](const RawImage<T>& ring) {
        RawImage<T> inner(interior);
        patch->copyRegion(inner, {0, 0}, ring, {1, 1}, interior);
        return inner;
    };
    RawImage<T> px = cut(ux);
    RawImage<T> qy = cut(uy);
    RawImage<T> mask = cut(a);

    RawImage<T> c = math->sqr(px);
    math->multiplyInplace(c, uxx);
    RawImage<T> d = math->multiplyConst(uxy, T(2));
    math->multiplyInplace(d, px);
    math->multiplyInplace(d, qy);
    RawImage<T> e = math->sqr(qy);
    math->multiplyInplace(e, uyy);
    RawImage<T> n = math->add(c, d);
    math->addInplace(n, e);

    RawImage<T> g = math->magnitude2(px, qy);
    math->addScalar(g, T(1e-8));
    RawImage<T> ueta = math->divideShared(n, g);
    removeZeros(ueta, mask, uxx);
    return ueta;
}

template <typename T>
void IPPFilterEngine<T>::shockTileTerms(const RawImage<T>& U, const RawImage<T>& tile, const Size& tileSize,
                                        RawImage<T>* gradient, RawImage<T>* ueta)
{
    IMathEngine<T>* math = delegate->mathEngine();
    const Size ring = tileSize + 2;
    RawImage<T> dxm = math->subtractRegions(U, {1, 1}, U, {0, 1}, ring);
    RawImage<T> dxp = math->subtractRegions(U, {2, 1}, U, {1, 1}, ring);
    RawImage<T> dym = math->subtractRegions(U, {1, 1}, U, {1, 0}, ring);
    RawImage<T> dyp = math->subtractRegions(U, {1, 2}, U, {1, 1}, ring);

    if (gradient) {
        ISortEngine<T>* sort = delegate->sortEngine();
        RawImage<T> g = math->magnitude(sort->minmod(dxm, dxp), sort->minmod(dym, dyp));
        RawImage<T> inner(tileSize);
        delegate->patchEngine()->copyRegion(inner, {0, 0}, g, {1, 1}, tileSize);
        *gradient = inner;
    }
    if (!ueta) return;

    RawImage<T> ux = math->add(dxm, dxp);
    math->scaleInplace(ux, T(0.5));
    RawImage<T> uy = math->add(dym, dyp);
    math->scaleInplace(uy, T(0.5));
    RawImage<T> a = math->addAbs(ux, uy);

    RawImage<T> s = math->multiplyConst(tile, T(2));
    RawImage<T> uxx = math->addRegions(U, {3, 2}, U, {1, 2}, tileSize);
    math->subInplace(uxx, s);
    RawImage<T> uyy = math->addRegions(U, {2, 3}, U, {2, 1}, tileSize);
    math->subInplace(uyy, s);
    RawImage<T> uxy = math->subtractRegions(ux, {1, 2}, ux, {1, 0}, tileSize);
    math->scaleInplace(uxy, T(0.5));

    *ueta = directionalSecondDerivative(ux, uy, uxx, uyy, uxy, a, tileSize);
}

template <typename T>
RawImage<T> IPPFilterEngine<T>::shockUpdate(const RawImage<T>& tile, const RawImage<T>& gradient,
                                            const RawImage<T>& ueta, double dt, int gridSpacing)
{
    IMathEngine<T>* math = delegate->mathEngine();
    RawImage<T> v = gradient;
    math->scaleInplace(v, static_cast<T>(1.0 / gridSpacing));
    signMask(v, ueta);
    math->scaleInplace(v, static_cast<T>(dt));
    return math->add(tile, v);
}

template <typename T>
RawImage<T> IPPFilterEngine<T>::shockStep(const RawImage<T>& image, const Size& tileSize, double dt, int gridSpacing)
{
    IPatchEngine<T>* patch = delegate->patchEngine();
    RawImage<T> next(image.size());
    const std::vector<Size> origins = shockTileOrigins(image.size(), tileSize);
    forEachTile(tileSize, origins.size(), [&](std::size_t i) {
        // Zero-filled so that cells beyond a partial tile hold numbers; they
        // never reach the result.
        RawImage<T> padded(tileSize + 4, T(0));
        RawImage<T> tile(tileSize, T(0));
        ShockWalk walk{tileSize, origins[i], {}, {}};
        nextPaddedTile(image, tile, padded, walk);
        RawImage<T> gradient;
        RawImage<T> ueta;
        shockTileTerms(padded, tile, tileSize, &gradient, &ueta);
        RawImage<T> updated = shockUpdate(tile, gradient, ueta, dt, gridSpacing);
        patch->copyRegion(next, walk.origin, updated, {0, 0}, walk.valid);
    });
    return next;
}

template <typename T>
RawImage<T> IPPFilterEngine<T>::shockSignField(const RawImage<T>& guide, const Size& tileSize)
{
    IPatchEngine<T>* patch = delegate->patchEngine();
    RawImage<T> field(guide.size());
    const std::vector<Size> origins = shockTileOrigins(guide.size(), tileSize);
    forEachTile(tileSize, origins.size(), [&](std::size_t i) {
        RawImage<T> padded(tileSize + 4, T(0));
        RawImage<T> tile(tileSize, T(0));
        ShockWalk walk{tileSize, origins[i], {}, {}};
        nextPaddedTile(guide, tile, padded, walk);
        RawImage<T> ueta;
        shockTileTerms(padded, tile, tileSize, nullptr, &ueta);
        patch->copyRegion(field, walk.origin, ueta, {0, 0}, walk.valid);
    });
    return field;
}

template <typename T>
RawImage<T> IPPFilterEngine<T>::shockMember(const RawImage<T>& member, const RawImage<T>& signField,
                                            const Size& tileSize, double dt, int gridSpacing)
{
    IPatchEngine<T>* patch = delegate->patchEngine();
    RawImage<T> next(member.size());
    const std::vector<Size> origins = shockTileOrigins(member.size(), tileSize);
    forEachTile(tileSize, origins.size(), [&](std::size_t i) {
        RawImage<T> padded(tileSize + 4, T(0));
        RawImage<T> tile(tileSize, T(0));
        RawImage<T> signTile(tileSize, T(0));
        ShockWalk walk{tileSize, origins[i], {}, {}};
        nextPaddedTile(member, tile, padded, walk);
        patch->copyRegion(signTile, {0, 0}, signField, walk.origin, walk.valid);
        RawImage<T> gradient;
        shockTileTerms(padded, tile, tileSize, &gradient, nullptr);
        RawImage<T> updated = shockUpdate(tile, gradient, signTile, dt, gridSpacing);
        patch->copyRegion(next, walk.origin, updated, {0, 0}, walk.valid);
    });
    return next;
}

template <typename T>
RawImage<T> IPPFilterEngine<T>::shock(RawImage<T>& image, int iterations, double dt, int gridSpacing, int method,
                                      const Size& patchSize)
{
    checkShockArguments(method, patchSize, gridSpacing);
    const Size tileSize = shockTileSize(image.size(), patchSize);
    for (int step = 0; step < iterations; ++step) image = shockStep(image, tileSize, dt, gridSpacing);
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
    const Size tileSize = shockTileSize(images[0].size(), patchSize);
    for (int step = 0; step < iterations; ++step) {
        const RawImage<T> guide = images[1];
        const RawImage<T> signField = shockSignField(guide, tileSize);
        for (RawImage<T>& member : images) member = shockMember(member, signField, tileSize, dt, gridSpacing);
    }
    return images;
}

template <typename T>
RawImage<T> IPPFilterEngine<T>::shockChannels(RawImage<T>& image, int iterations, double dt, int gridSpacing,
                                              int method, const Size& patchSize)
{
    checkShockArguments(method, patchSize, gridSpacing);
    const Size tileSize = shockTileSize(image.size(), patchSize);
    IImageEngine<T>* channels = delegate->imageEngine();
    for (int step = 0; step < iterations; ++step) {
        const RawImage<T> signField = shockSignField(channels->getChannel(image, 1), tileSize);
        for (std::uint64_t c = 0; c < image.elementsPerPixel(); ++c) {
            RawImage<T> next = shockMember(channels->getChannel(image, c), signField, tileSize, dt, gridSpacing);
            channels->setChannel(image, next, c);
        }
    }
    return image;
}

#define VELK_INSTANTIATE_SHOCK(T)                                                                                     \
    template void IPPFilterEngine<T>::signMask(RawImage<T>&, const RawImage<T>&);                                     \
    template void IPPFilterEngine<T>::removeZeros(RawImage<T>&, const RawImage<T>&, const RawImage<T>&);              \
    template RawImage<T> IPPFilterEngine<T>::directionalSecondDerivative(                                             \
        const RawImage<T>&, const RawImage<T>&, const RawImage<T>&, const RawImage<T>&, const RawImage<T>&,           \
        const RawImage<T>&, const Size&);                                                                             \
    template bool IPPFilterEngine<T>::nextPaddedTile(const RawImage<T>&, RawImage<T>&, RawImage<T>&,                  \
                                                     IPPFilterEngine<T>::ShockWalk&);                                 \
    template void IPPFilterEngine<T>::shockTileTerms(const RawImage<T>&, const RawImage<T>&, const Size&,             \
                                                     RawImage<T>*, RawImage<T>*);                                     \
    template RawImage<T> IPPFilterEngine<T>::shockUpdate(const RawImage<T>&, const RawImage<T>&, const RawImage<T>&,  \
                                                         double, int);                                                \
    template RawImage<T> IPPFilterEngine<T>::shockStep(const RawImage<T>&, const Size&, double, int);                 \
    template RawImage<T> IPPFilterEngine<T>::shockSignField(const RawImage<T>&, const Size&);                         \
    template RawImage<T> IPPFilterEngine<T>::shockMember(const RawImage<T>&, const RawImage<T>&, const Size&, double, \
                                                         int);                                                        \
    template RawImage<T> IPPFilterEngine<T>::shock(RawImage<T>&, int, double, int, int, const Size&);                 \
    template std::deque<RawImage<T>> IPPFilterEngine<T>::shockImages(std::deque<RawImage<T>>&, int, double, int, int, \
                                                                     const Size&);                                    \
    template RawImage<T> IPPFilterEngine<T>::shockChannels(RawImage<T>&, int, double, int, int, const Size&);

VELK_INSTANTIATE_SHOCK(float)
VELK_INSTANTIATE_SHOCK(double)
