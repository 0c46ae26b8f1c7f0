/*
 * Checks the engine's shock filter, in float and double, against a plain per-pixel version of the
 * scheme, hand-worked numbers and its own results under other tilings and thread counts. The calls
 * take the image or images, the number of steps, the time step, the grid spacing, the method and
 * the patch size. Copies of a RawImage share pixels until shock gives its argument a new buffer,
 * so the tests reuse one input and compare data pointers to see which buffer was written. In the
 * list and channel forms, member 1 is the guide that steers the others. The last test covers the
 * two mask helpers by themselves.
 */
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <random>
#include <vector>

#include "calculation/engines/IPPFilterEngine.h"
#include "support/CpuEngineSet.h"
#include "support/StatusMatchers.h"

namespace {

using Size = GeneralSize<std::size_t>;

// Values are drawn as double and then narrowed, so the float and double runs of a test see the
// same picture up to rounding, and a fixed seed gives the same picture on each run.
template <typename T>
RawImage<T> randomImage(Size size, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> dist(0.0, 1.0);
    RawImage<T> image(size);
    for (std::size_t i = 0; i < size.area(); ++i) image.data()[i] = T(dist(rng));
    return image;
}

// Takes a deep copy, which later filtering of the image can't change. It reads one value per
// pixel, so it suits single-channel images only; the interleaved tests index the data themselves.
template <typename T>
std::vector<T> valuesOf(const RawImage<T>& image)
{
    return std::vector<T>(image.data(), image.data() + image.width() * image.height());
}

// One step of the scheme per pixel, on the edge-replicated images, in the
// engine's order of operations: u moves by its own minmod gradient against
// the sign of the guide's second derivative along the gradient.
template <typename T>
std::vector<T> naiveShockStep(const std::vector<T>& u, const std::vector<T>& guide, std::ptrdiff_t w, std::ptrdiff_t h,
                              T dt)
{
    // Coordinates are signed so that x - 1 at the left border is -1 and clamps to 0, where an
    // unsigned index would wrap to a huge value. Nested calls may therefore ask for row -1 or row
    // h as well.
    auto at = [&](const std::vector<T>& v, std::ptrdiff_t x, std::ptrdiff_t y) {
        return v[std::clamp<std::ptrdiff_t>(y, 0, h - 1) * w + std::clamp<std::ptrdiff_t>(x, 0, w - 1)];
    };
    auto U = [&](std::ptrdiff_t x, std::ptrdiff_t y) { return at(u, x, y); };
    auto V = [&](std::ptrdiff_t x, std::ptrdiff_t y) { return at(guide, x, y); };
    // Yields a magnitude, not a signed slope: (1, 2) and (-1, -2) both give 1, while (1, -2) gives
    // 0. Local peaks and valleys thus have no gradient and stay put.
    auto minmod = [](T a, T b) { return a * b < 0 ? T(0) : std::min(std::abs(a), std::abs(b)); };
    // Equals the central difference (V(x+1) - V(x-1)) / 2 but is summed from the two one-sided
    // differences, which can round differently.
    auto ux = [&](std::ptrdiff_t x, std::ptrdiff_t y) {
        return ((V(x, y) - V(x - 1, y)) + (V(x + 1, y) - V(x, y))) * T(0.5);
    };
    auto uy = [&](std::ptrdiff_t x, std::ptrdiff_t y) {
        return ((V(x, y) - V(x, y - 1)) + (V(x, y + 1) - V(x, y))) * T(0.5);
    };
    std::vector<T> next(u.size());
    for (std::ptrdiff_t y = 0; y < h; ++y) {
        for (std::ptrdiff_t x = 0; x < w; ++x) {
            const T c = U(x, y);
            const T mx = minmod(c - U(x - 1, y), U(x + 1, y) - c);
            const T my = minmod(c - U(x, y - 1), U(x, y + 1) - c);
            const T g = std::sqrt(mx * mx + my * my);
            const T px = ux(x, y), qy = uy(x, y);
            const T s = V(x, y) * T(2);
            const T uxx = (V(x + 1, y) + V(x - 1, y)) - s;
            const T uyy = (V(x, y + 1) + V(x, y - 1)) - s;
            const T uxy = (ux(x, y + 1) - ux(x, y - 1)) * T(0.5);
            const T n = ((px * px) * uxx + ((uxy * T(2)) * px) * qy) + (qy * qy) * uyy;
            // The small term keeps the division finite on flat ground. Only the sign of ueta is
            // used below, so the slight shrinking of its value does no harm.
            T ueta = n / ((px * px + qy * qy) + T(1e-8));
            // With no guide gradient there is no direction to differentiate along, and n is 0 as
            // well, so the x direction stands in. This matters for a member that has a slope of
            // its own where the guide is flat.
            if (std::abs(px) + std::abs(qy) == 0) ueta = uxx;
            // A pixel on the convex, lower side of an edge is pushed down and one on the concave,
            // upper side is pushed up, which steepens the edge. Where ueta is exactly 0 the pixel
            // rests.
            const T v = ueta == 0 ? T(0) : (ueta > 0 ? -g : g);
            // Results go to a separate array because the neighbours still to be computed must read
            // the values from before the step.
            next[y * w + x] = c + v * dt;
        }
    }
    return next;
}

template <typename T>
class ShockFilterTest : public ::testing::Test {
protected:
    // Must stay declared before engine, whose initialiser takes the address of the delegate inside
    // it. Members are built in declaration order and destroyed in reverse, so the delegate also
    // outlives the engine.
    CpuEngineSet<T> siblings;
    IPPFilterEngine<T> engine{&siblings.delegate};
};

using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(ShockFilterTest, Precisions);

// All rows are equal, so only x matters. At x = 2 the differences are 1 and 2, minmod gives 1 and
// the second derivative is 3 + 0 - 2 = 1, so the pixel falls by 0.25 to 0.75. At x = 4 they are 3
// and 2, the second derivative is 8 + 3 - 12 = -1, and 6 rises by 2 * 0.25 to 6.5.
TYPED_TEST(ShockFilterTest, OneStepSharpensABlurredEdge)
{
    using T = TypeParam;
    const double row[8] = {0, 0, 1, 3, 6, 8, 9, 9};
    const double expected[8] = {0, 0, 0.75, 2.5, 6.5, 8.25, 9, 9};
    RawImage<T> image(Size{8, 4});
    for (std::size_t y = 0; y < 4; ++y) {
        for (std::size_t x = 0; x < 8; ++x) *image.pixel({x, y}) = T(row[x]);
    }
    this->engine.shock(image, 1, 0.25, 1, 0, {64, 64});
    for (std::size_t y = 0; y < 4; ++y) {
        for (std::size_t x = 0; x < 8; ++x) EXPECT_NEAR(double(*image.pixel({x, y})), expected[x], 1e-6);
    }
}

TYPED_TEST(ShockFilterTest, MatchesPerPixelReference)
{
    using T = TypeParam;
    // In the sizes with a side of 1, both neighbours along that side are the pixel itself. With
    // 4x3 tiles, the width of 13 leaves a last column of tiles one pixel wide.
    for (Size size : {Size{13, 9}, Size{1, 6}, Size{7, 1}, Size{1, 1}}) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
        RawImage<T> image = randomImage<T>(size, 21);
        std::vector<T> reference = valuesOf(image);
        // The image is its own guide, and the guide is renewed at each step rather than kept from
        // the start.
        for (int step = 0; step < 3; ++step)
            reference =
                naiveShockStep(reference, reference, std::ptrdiff_t(size.width), std::ptrdiff_t(size.height), T(0.2));
        RawImage<T> result = this->engine.shock(image, 3, 0.2, 1, 0, {4, 3});
        // The returned image and the updated argument share one buffer.
        EXPECT_EQ(result.data(), image.data());
        for (std::size_t i = 0; i < reference.size(); ++i)
            EXPECT_NEAR(double(image.data()[i]), double(reference[i]), 1e-5);
    }
}

TYPED_TEST(ShockFilterTest, ResultDoesNotDependOnPatchSizeOrThreads)
{
    using T = TypeParam;
    const RawImage<T> input = randomImage<T>({300, 200}, 5);
    RawImage<T> whole = input;
    this->engine.shock(whole, 2, 0.25, 1, 0, {1000, 1000});
    const std::vector<T> expected = valuesOf(whole);
    // On a 300x200 image, 299x199 leaves tiles one pixel wide and one pixel high at the far sides,
    // and 512x8 is wider than the image, giving strips of full rows. Equality is exact, so a
    // pixel's arithmetic must not vary with its place in a tile.
    for (Size patch : {Size{64, 64}, Size{299, 199}, Size{512, 8}}) {
        SCOPED_TRACE(testing::Message() << patch.width << "x" << patch.height);
        RawImage<T> image = input;
        this->engine.shock(image, 2, 0.25, 1, 0, patch);
        EXPECT_EQ(valuesOf(image), expected);
    }
    // Rows go to the team in bands; a band's first and last rows read the
    // rows of the bands beside it.
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "an OpenMP team's barriers are invisible to ThreadSanitizer with this libgomp";
#endif
    // The thread setting outlives this test, so the former maximum is kept and put back before the
    // comparisons.
    const int team = omp_get_max_threads();
    for (int threads : {1, 3, 7}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        omp_set_num_threads(threads);
        RawImage<T> image = input;
        this->engine.shock(image, 2, 0.25, 1, 0, {100, 100});
        std::deque<RawImage<T>> images{input, input};
        this->engine.shockImages(images, 2, 0.25, 1, 0, {100, 100});
        omp_set_num_threads(team);
        EXPECT_EQ(valuesOf(image), expected);
        EXPECT_EQ(valuesOf(images[0]), expected);
    }
}

// A tile side of 1 started the ring before the image and the copy threw
// part-way through a step; the ring is now clamped for every tile.
TYPED_TEST(ShockFilterTest, TileSideOfOneMatchesWholeImage)
{
    using T = TypeParam;
    const RawImage<T> input = randomImage<T>({11, 7}, 6);
    RawImage<T> whole = input;
    this->engine.shock(whole, 2, 0.25, 1, 0, {100, 100});
    // These cover single pixels, full columns, full rows and, for contrast, a tile with no side of
    // 1.
    for (Size patch : {Size{1, 1}, Size{1, 7}, Size{11, 1}, Size{3, 2}}) {
        SCOPED_TRACE(testing::Message() << patch.width << "x" << patch.height);
        RawImage<T> image = input;
        EXPECT_NO_THROW(this->engine.shock(image, 2, 0.25, 1, 0, patch));
        EXPECT_EQ(valuesOf(image), valuesOf(whole));
    }
}

TYPED_TEST(ShockFilterTest, ReplacesTheArgumentAndKeepsTheOldBuffer)
{
    using T = TypeParam;
    RawImage<T> image = randomImage<T>({9, 9}, 8);
    const RawImage<T> before = image;
    const std::vector<T> original = valuesOf(image);
    this->engine.shock(image, 1, 0.25, 1, 0, {4, 4});
    EXPECT_NE(image.data(), before.data());
    EXPECT_EQ(valuesOf(before), original);

    // With zero steps there is nothing to compute: no new buffer is made, and the result and the
    // argument both keep the old one.
    RawImage<T> untouched = before;
    RawImage<T> same = this->engine.shock(untouched, 0, 0.25, 1, 0, {4, 4});
    EXPECT_EQ(same.data(), before.data());
    EXPECT_EQ(untouched.data(), before.data());
}

TYPED_TEST(ShockFilterTest, UniformImageStays)
{
    using T = TypeParam;
    RawImage<T> image(Size{10, 6}, T(0.5));
    this->engine.shock(image, 3, 0.25, 1, 0, {4, 4});
    // Exact comparison works because 0.5 has an exact binary form and each difference is exactly
    // 0, so every step adds 0.
    for (std::size_t i = 0; i < 60; ++i) EXPECT_EQ(double(image.data()[i]), 0.5);
}

TYPED_TEST(ShockFilterTest, ListAndChannelFormsFollowTheGuide)
{
    using T = TypeParam;
    const RawImage<T> input = randomImage<T>({17, 12}, 9);
    RawImage<T> single = input;
    this->engine.shock(single, 2, 0.25, 1, 0, {5, 5});
    const std::vector<T> expected = valuesOf(single);

    std::deque<RawImage<T>> images{input, input, input};
    std::deque<RawImage<T>> result = this->engine.shockImages(images, 2, 0.25, 1, 0, {5, 5});
    ASSERT_EQ(result.size(), 3u);
    for (std::size_t j = 0; j < 3; ++j) {
        EXPECT_EQ(valuesOf(images[j]), expected);
        EXPECT_EQ(result[j].data(), images[j].data());
    }

    // Channel c of pixel i lies at i * 3 + c. All three channels hold the same picture, so each
    // must end up equal to the single-image result.
    RawImage<T> interleaved(Size{17, 12}, std::uint64_t(3), false);
    for (std::size_t i = 0; i < 17 * 12; ++i) {
        for (int c = 0; c < 3; ++c) interleaved.data()[i * 3 + c] = input.data()[i];
    }
    // This copy shares the buffer. Unlike shock, shockChannels writes into it in place, so the
    // results must show up through the copy too.
    RawImage<T> view = interleaved;
    this->engine.shockChannels(interleaved, 2, 0.25, 1, 0, {5, 5});
    EXPECT_EQ(view.data(), interleaved.data());
    for (std::size_t i = 0; i < 17 * 12; ++i) {
        for (int c = 0; c < 3; ++c) EXPECT_EQ(view.data()[i * 3 + c], expected[i]);
    }
}

TYPED_TEST(ShockFilterTest, MembersFollowTheGuideReference)
{
    using T = TypeParam;
    const Size size{14, 10};
    std::deque<RawImage<T>> images{randomImage<T>(size, 31), randomImage<T>(size, 32), randomImage<T>(size, 33)};
    std::vector<std::vector<T>> reference;
    for (const RawImage<T>& member : images) reference.push_back(valuesOf(member));
    RawImage<T> channels(size, std::uint64_t(3), false);
    for (std::size_t i = 0; i < size.area(); ++i) {
        for (std::size_t c = 0; c < 3; ++c) channels.data()[i * 3 + c] = reference[c][i];
    }
    for (int step = 0; step < 2; ++step) {
        // A copy is needed, not a reference: the loop overwrites member 1 before it reaches member
        // 2, which must still be steered by the guide from before the step.
        const std::vector<T> guide = reference[1];
        for (std::vector<T>& member : reference) member = naiveShockStep(member, guide, 14, 10, T(0.25));
    }
    this->engine.shockImages(images, 2, 0.25, 1, 0, {4, 3});
    this->engine.shockChannels(channels, 2, 0.25, 1, 0, {5, 4});
    for (std::size_t c = 0; c < 3; ++c) {
        for (std::size_t i = 0; i < size.area(); ++i) {
            EXPECT_NEAR(double(images[c].data()[i]), double(reference[c][i]), 1e-5);
            EXPECT_NEAR(double(channels.data()[i * 3 + c]), double(reference[c][i]), 1e-5);
        }
    }
}

TYPED_TEST(ShockFilterTest, MembersMoveByTheGuidesEdges)
{
    using T = TypeParam;
    // Member 0 is flat where the guide has an edge: its gradient is zero, so
    // it must stay; member 2 equals the guide and moves with it.
    RawImage<T> guide = randomImage<T>({8, 6}, 10);
    std::deque<RawImage<T>> images{RawImage<T>(Size{8, 6}, T(2)), guide, guide};
    this->engine.shockImages(images, 1, 0.25, 1, 0, {3, 3});
    for (std::size_t i = 0; i < 48; ++i) EXPECT_EQ(double(images[0].data()[i]), 2.0);
    EXPECT_EQ(valuesOf(images[1]), valuesOf(images[2]));
}

TYPED_TEST(ShockFilterTest, ArgumentErrors)
{
    using T = TypeParam;
    RawImage<T> image = randomImage<T>({6, 6}, 1);
    // Both the method and the patch size are invalid here, and the expected message shows that the
    // method is checked first.
    EXPECT_STATUS(this->engine.shock(image, 1, 0.25, 1, 1, {0, 0}), "Incorrect parameters",
                  "Shock method not supported", 0);
    EXPECT_STATUS(this->engine.shock(image, 1, 0.25, 1, 0, {0, 5}), "Incorrect parameters",
                  "shock: patch size must be non-zero", 0);
    // gridSpacing 0 filled the image with infinities.
    EXPECT_STATUS(this->engine.shock(image, 1, 0.25, 0, 0, {4, 4}), "Incorrect parameters",
                  "shock: gridSpacing must be non-zero", 0);
    std::deque<RawImage<T>> one{image};
    EXPECT_STATUS(this->engine.shockImages(one, 1, 0.25, 1, 0, {4, 4}), "Incorrect parameters",
                  "shockImages: at least two images are required", 0);
    std::deque<RawImage<T>> mixed{image, randomImage<T>({5, 6}, 2)};
    EXPECT_STATUS(this->engine.shockImages(mixed, 1, 0.25, 1, 0, {4, 4}), "Incorrect parameters",
                  "shockImages: images must have the same size", 0);
    EXPECT_STATUS(this->engine.shockChannels(image, 1, 0.25, 1, 7, {4, 4}), "Incorrect parameters",
                  "Shock method not supported", 0);
}

TYPED_TEST(ShockFilterTest, MaskLoops)
{
    using T = TypeParam;
    RawImage<T> values(Size{5, 1}, T(3));
    RawImage<T> mask(Size{5, 1});
    // The mask covers both zeros, each sign and NaN. signMask clears the value where the mask is 0
    // or -0, negates it where positive and leaves it where negative or NaN, the same mapping as
    // from ueta to v in naiveShockStep.
    const T m[5] = {T(0), T(-0.0), T(2), T(-1), T(NAN)};
    std::copy(m, m + 5, mask.data());
    IPPFilterEngine<T>::signMask(values, mask);
    EXPECT_EQ(valuesOf(values), (std::vector<T>{0, 0, -3, 3, 3}));
    // The two positions with a zero mask take the 7 from the replacement, and the other three keep
    // what signMask left.
    RawImage<T> replacement(Size{5, 1}, T(7));
    IPPFilterEngine<T>::removeZeros(values, mask, replacement);
    EXPECT_EQ(valuesOf(values), (std::vector<T>{7, 7, -3, 3, 3}));
    RawImage<T> other(Size{4, 1}, T(1));
    EXPECT_STATUS(IPPFilterEngine<T>::signMask(values, other), "Size mismatch",
                  "signMask: source image and mask must be of the same size", 0);
    EXPECT_STATUS(IPPFilterEngine<T>::removeZeros(values, other, replacement), "Size mismatch",
                  "removeZeros: source image and mask must be of the same size", 0);
    EXPECT_STATUS(IPPFilterEngine<T>::removeZeros(values, mask, other), "Size mismatch",
                  "removeZeros: source image and value matrix must be of the same size", 0);
}

}  // namespace
