/*
 * Checks taperImageEdges against a per-pixel model of its result, for float and double. Each check
 * fills an image from a fixed seed, keeps a copy, tapers the image in place and compares every
 * pixel with the copy multiplied by the factor the model gives. The model takes the odd-sized
 * window from the same engine set and looks up one index per axis. Separate tests pin the band
 * width for kind 2 with literal numbers, images smaller than the window, and the refusal of an
 * unknown kind.
 */
#include "calculation/estimation/EdgeTaper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "support/CpuEngineSet.h"
#include "support/TestImages.h"

namespace {
using Size = GeneralSize<std::size_t>;

template <typename T>
class EdgeTaperTest : public ::testing::Test {
protected:
    CpuEngineSet<T> set;

    // The window cut at its centre and pulled apart, written per pixel: the
    // factor of pixel x on an axis of n pixels with an odd window of W.
    static std::size_t windowIndex(long x, long n, long W)
    {
        // With n = 40 and W = 11, h is 5: x = 0..4 take window entries 0..4, x = 35..39 take
        // 6..10, and the rest take the centre entry 5. The n / 2 limit keeps the two bands from
        // overlapping: n = 5 and W = 15 give h = 2, so x = 3 takes entry 13.
        const long h = std::min((W - 1) / 2, n / 2);
        if (x < h) return static_cast<std::size_t>(x);
        if (x >= n - h) return static_cast<std::size_t>(W - (n - x));
        return static_cast<std::size_t>((W - 1) / 2);
    }

    std::vector<double> expected(const RawImage<T>& original, const Size& psf, int kind)
    {
        // Setting the lowest bit rounds an even side up, 10 to 11, and leaves an odd one alone, so
        // the window has a single centre entry.
        const Size odd{psf.width | 1, psf.height | 1};
        const std::vector<double> win = valuesOf(set.windows.windowFunction(kind, odd));
        const std::vector<double> v = valuesOf(original);
        const long w = static_cast<long>(original.width()), h = static_cast<long>(original.height());
        std::vector<double> out(v.size());
        for (long y = 0; y < h; ++y)
            for (long x = 0; x < w; ++x) {
                const std::size_t wx = windowIndex(x, w, static_cast<long>(odd.width));
                const std::size_t wy = windowIndex(y, h, static_cast<long>(odd.height));
                // Only band pixels are multiplied; the inside keeps its value.
                const bool inside = wx == (odd.width - 1) / 2 && wy == (odd.height - 1) / 2;
                // A pixel in the band of one axis only pairs that axis's entry with the centre
                // entry of the other.
                const double factor = inside ? 1.0 : win[wy * odd.width + wx];
                out[static_cast<std::size_t>(y * w + x)] = v[static_cast<std::size_t>(y * w + x)] * factor;
            }
        return out;
    }

    void check(const Size& image, const Size& psf, int kind)
    {
        std::mt19937 random(7);
        RawImage<T> u = randomImage<T>(image, random, 0.5, 1.5);
        // The taper overwrites u, so the model needs its own copy taken before the call.
        const RawImage<T> original = set.patch.copy(u);
        const RawImage<T> r = taperImageEdges<T>(&set.delegate, u, psf, kind);
        EXPECT_EQ(r.data(), u.data()) << "the result shares the image's buffer";
        const std::vector<double> want = expected(original, psf, kind);
        const std::vector<double> got = valuesOf(u);
        for (std::size_t i = 0; i < got.size(); ++i)
            ASSERT_NEAR(got[i], want[i], 1e-6) << image.width << "x" << image.height << " psf " << psf.width << "x"
                                               << psf.height << " kind " << kind << " at " << i;
    }
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(EdgeTaperTest, Precisions);

TYPED_TEST(EdgeTaperTest, BordersTakeTheWindowCutAtItsCentre)
{
    for (int kind : {0, 1, 2}) {
        this->check({40, 30}, {11, 7}, kind);
        this->check({11, 11}, {11, 11}, kind);  // exactly the window
        this->check({40, 30}, {10, 10}, kind);  // even: as 11 x 11
        // A 1 x 1 window gives h = 0, so every pixel counts as inside and must stay unchanged.
        this->check({20, 20}, {1, 1}, kind);    // no band at all
    }
}

TYPED_TEST(EdgeTaperTest, KindTwoBlanksBandsOfHalfThePsf)
{
    using T = TypeParam;
    RawImage<T> u(Size(30, 20), T(1));
    taperImageEdges<T>(&this->set.delegate, u, {10, 6}, 2);
    const std::vector<double> v = valuesOf(u);
    for (std::size_t y = 0; y < 20; ++y)
        for (std::size_t x = 0; x < 30; ++x) {
            // A PSF of 10 x 6 becomes a window of 11 x 7, whose halves are 5 and 3 pixels.
            const bool band = x < 5 || x >= 25 || y < 3 || y >= 17;
            ASSERT_EQ(v[y * 30 + x], band ? 0.0 : 1.0) << x << "," << y;
        }
}

// An image smaller than the window used to wrap iw - hx and write outside it.
TYPED_TEST(EdgeTaperTest, ImageSmallerThanTheWindowStaysInside)
{
    // With even sides such as 6 x 6, h is 3 and the two bands meet, leaving no inside pixel.
    for (Size image : {Size(5, 40), Size(40, 4), Size(1, 1), Size(2, 3), Size(6, 6)})
        for (int kind : {1, 2}) this->check(image, {15, 15}, kind);
}

TYPED_TEST(EdgeTaperTest, UnknownKindFails)
{
    using T = TypeParam;
    RawImage<T> u(Size(20, 20), T(1));
    EXPECT_THROW(taperImageEdges<T>(&this->set.delegate, u, {5, 5}, 3), Status);
}
}  // namespace
