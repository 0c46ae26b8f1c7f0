/*
 * Checks an engine that pads, cuts and resamples images, for float and for double. Padding and
 * cutting are compared exactly, against positions computed from consecutively numbered sources or
 * a clamping reference. Resampling is compared within a tolerance against a direct two-dimensional
 * interpolation in double, in which mode 1 is linear and mode 0 cubic. List and grid forms are
 * then tied to the single-image resize, so they rest on the same reference. Refusals are matched
 * by exact title, message and code, and several cases break more than one rule to fix which one is
 * reported first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <random>
#include <vector>

#include "calculation/engines/IPPResizeEngine.h"
#include "support/StatusMatchers.h"
#include "support/TestImages.h"

namespace {

using Size = GeneralSize<std::size_t>;

// The element type selects both the engine and the tolerance, so a test body needs no branch for
// float or double.
template <typename T>
class ResizeEngineTest : public ::testing::Test {
protected:
    IPPResizeEngine<T> engine;
    // The base allowance for resampled values. Padding and cutting move values without arithmetic
    // and are compared with plain equality instead.
    static constexpr double tolerance = Tolerance<T>::value;
};

using Types = ::testing::Types<float, double>;
TYPED_TEST_SUITE(ResizeEngineTest, Types);

// ---- padding -------------------------------------------------------------

TYPED_TEST(ResizeEngineTest, PadImageTable)
{
    using T = TypeParam;
    // The size is what the caller asks for and the result is what must come back; they differ when
    // the offset pushes the source past the requested size.
    struct Case {
        Size source, size, offset, result;
    };
    // Each result side is the larger of the requested side and offset plus source. For a 4 x 3
    // source at (2, 1) with 4 x 3 requested, that is 6 x 4. With 9 x 5 requested at (1, 2), the
    // source ends at column 5 and row 5, so the request already suffices.
    const Case cases[] = {
        {{4, 3}, {4, 3}, {0, 0}, {4, 3}},  // a copy
        {{4, 3}, {4, 3}, {2, 1}, {6, 4}},  // the offset enlarges the result
        {{4, 3}, {9, 5}, {1, 2}, {9, 5}}, {{1, 1}, {3, 2}, {2, 1}, {3, 2}},
        {{1, 5}, {1, 5}, {0, 0}, {1, 5}}, {{5, 1}, {7, 1}, {1, 0}, {7, 1}},
    };
    for (const Case& c : cases) {
        // Numbering starts at 1 because the padding is 0. A source value of 0 could not be told
        // apart from padding.
        RawImage<T> source = numbered<T>(c.source, 1, T(1));
        RawImage<T> padded = this->engine.padImage(source, c.size, c.offset);
        // Stops the test on a wrong size, since the loops below index the result by the expected
        // one and could read past its end.
        ASSERT_EQ(padded.size(), c.result);
        EXPECT_NE(padded.data(), source.data());
        for (std::size_t y = 0; y < c.result.height; ++y)
            for (std::size_t x = 0; x < c.result.width; ++x) {
                // The coordinates are unsigned, so the two lower-bound tests have to come first.
                // They short-circuit the subtractions, which would otherwise wrap for pixels left
                // of or above the source.
                const bool inside = x >= c.offset.width && y >= c.offset.height &&
                                    x - c.offset.width < c.source.width && y - c.offset.height < c.source.height;
                // The source index is computed only for pixels inside it. In a 4-wide source the
                // pixel one row down and two columns in is 1 + 1 * 4 + 2 = 7.
                const T expected =
                    inside ? T(1) + T((y - c.offset.height) * c.source.width + x - c.offset.width) : T(0);
                EXPECT_EQ(padded.data()[y * c.result.width + x], expected) << x << "," << y;
            }
    }
}

TYPED_TEST(ResizeEngineTest, PadImageRefusals)
{
    using T = TypeParam;
    RawImage<T> source = numbered<T>({4, 3}, 1, T(0));
    // One side is too small while the other has plenty of room, once for each side. Only an offset
    // may enlarge the result; a request smaller than the source itself is an error.
    EXPECT_STATUS(this->engine.padImage(source, {3, 10}, {0, 0}), "Incorrect parameter",
                  "padImage: Destination image is too small to hold source image", 0);
    EXPECT_STATUS(this->engine.padImage(source, {10, 2}, {0, 0}), "Incorrect parameter",
                  "padImage: Destination image is too small to hold source image", 0);
    // Emptiness is reported before the size is looked at.
    EXPECT_STATUS(this->engine.padImage(RawImage<T>(), {0, 0}, {0, 0}), "Incorrect parameter",
                  "padImage: Source image cannot be empty", 0);
}

// A negative int offset widened to size_t once wrapped the fit test and wrote
// rows before the result's block.
TYPED_TEST(ResizeEngineTest, PadImageRefusesOffsetsThatWrap)
{
    using T = TypeParam;
    RawImage<T> source = numbered<T>({4, 3}, 1, T(0));
    // Converting the int pair to size_t turns -1 into SIZE_MAX. Adding the source width 4 then
    // gives 3, which looks like a fit within 10, so the wrap itself has to be detected.
    for (GeneralSize<int> offset : {GeneralSize<int>(-1, 0), GeneralSize<int>(0, -1), GeneralSize<int>(-3, -2)})
        EXPECT_STATUS(this->engine.padImage(source, {10, 10}, Size(offset)), "Incorrect parameter",
                      "padImage: Offset places the source outside the result", 0);
    // SIZE_MAX - 3 is the smallest offset that wraps for a width of 4: the sum is exactly 0. One
    // less gives SIZE_MAX, which passes this check and fails later on the element count.
    EXPECT_STATUS(this->engine.padImage(source, {10, 10}, {SIZE_MAX - 3, 0}), "Incorrect parameter",
                  "padImage: Offset places the source outside the result", 0);
    // Fits without wrapping, but the result's element count does not.
    EXPECT_STATUS(this->engine.padImage(source, {10, 10}, {SIZE_MAX - 4, 0}), "Size overflow", "Size is too large", 0);
    // The second argument is the height padding and the third the width padding. The width 4 +
    // SIZE_MAX - 1 wraps to 2, so the overflow already happens in the addition, before any
    // multiplication.
    EXPECT_STATUS(this->engine.padImageReplicate(source, 1, SIZE_MAX - 1, 0), "Size overflow", "Size is too large", 0);
}

// Independent reference: where each shape puts its padding, then clamping.
template <typename T>
std::vector<T> replicated(const RawImage<T>& source, std::size_t padHeight, std::size_t padWidth, int shape)
{
    // Shapes without a rule of their own centre the source. Integer halving puts the odd line at
    // the bottom or right: a height padding of 5 gives 2 rows above and 3 below.
    std::size_t top = padHeight / 2, left = padWidth / 2;
    // The source sits at the top left and the whole padding goes below and to the right. Both
    // shape numbers give the same placement.
    if (shape == 1 || shape == 2) top = left = 0;
    // The mirror case: the source ends at the bottom-right corner, so the padding lies above and
    // to the left.
    if (shape == 3 || shape == 4) top = padHeight, left = padWidth;
    // Source at the bottom left: padding above and to the right.
    if (shape == 5) top = padHeight, left = 0;
    // Source at the top right: padding below and to the left.
    if (shape == 6) top = 0, left = padWidth;
    const long long w = source.width(), h = source.height();
    const std::size_t W = w + padWidth, H = h + padHeight;
    std::vector<T> out(W * H);
    for (std::size_t y = 0; y < H; ++y)
        for (std::size_t x = 0; x < W; ++x) {
            // Clamping to 0 and w - 1 is what repeats the edge. With 2 columns of left padding and
            // a 2-wide source, columns 0 to 3 map to -2, -1, 0, 1 and clamp to 0, 0, 0, 1. The
            // bounds need at least one pixel; with width 0 the upper limit would fall below the
            // lower one.
            const long long sx = std::clamp<long long>(static_cast<long long>(x) - left, 0, w - 1);
            const long long sy = std::clamp<long long>(static_cast<long long>(y) - top, 0, h - 1);
            out[y * W + x] = source.data()[sy * w + sx];
        }
    return out;
}

TYPED_TEST(ResizeEngineTest, PadImageReplicateEveryShape)
{
    using T = TypeParam;
    // Short names let each expected image in the table be read as a picture of letters, four per
    // row.
    const T a = 1, b = 2, c = 3, d = 4;
    RawImage<T> square = imageOf<T>({2, 2}, {a, b, c, d});
    // Each shape's placement of [a b; c d] in its 4 x 4 result: the edges
    // repeat outward from wherever the source sits.
    struct Case {
        // Values outside 1 to 6 are included too. Shapes 0, 7 and -1 must all centre the source
        // and are not refused.
        int shape;
        std::vector<T> expected;  // 4 × 4 with padHeight 2 and padWidth 2
    };
    // Shape 3 puts the source in the bottom-right corner, so three rows read a a a b and the last
    // c c c d. Shape 5 moves it to the bottom left, which turns them into a b b b and c d d d.
    // These hand-written results do not depend on the reference function, so a mistake there
    // cannot hide one in the engine.
    const Case cases[] = {
        {0, {a, a, b, b, a, a, b, b, c, c, d, d, c, c, d, d}},  {1, {a, b, b, b, c, d, d, d, c, d, d, d, c, d, d, d}},
        {2, {a, b, b, b, c, d, d, d, c, d, d, d, c, d, d, d}},  {3, {a, a, a, b, a, a, a, b, a, a, a, b, c, c, c, d}},
        {4, {a, a, a, b, a, a, a, b, a, a, a, b, c, c, c, d}},  {5, {a, b, b, b, a, b, b, b, a, b, b, b, c, d, d, d}},
        {6, {a, a, a, b, c, c, c, d, c, c, c, d, c, c, c, d}},  {7, {a, a, b, b, a, a, b, b, c, c, d, d, c, c, d, d}},
        {-1, {a, a, b, b, a, a, b, b, c, c, d, d, c, c, d, d}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.shape);
        RawImage<T> padded = this->engine.padImageReplicate(square, 2, 2, k.shape);
        EXPECT_EQ(padded.size(), Size(4, 4));
        EXPECT_EQ(samplesOf(padded), k.expected);
    }

    // Odd and uneven paddings, degenerate sources, against the reference.
    const Size sources[] = {{1, 1}, {1, 4}, {5, 1}, {4, 3}};
    // Each pair is height padding, then width padding, unlike sizes, which put the width first.
    // The entry {5, 1} has a width padding whose half is 0, so a centred source touches the left
    // edge.
    const std::pair<std::size_t, std::size_t> paddings[] = {{0, 0}, {3, 4}, {5, 1}, {0, 3}};
    for (Size s : sources)
        for (auto [ph, pw] : paddings)
            for (int shape = -1; shape <= 7; ++shape) {
                SCOPED_TRACE(::testing::Message()
                             << s.width << "x" << s.height << " pad " << ph << "," << pw << " shape " << shape);
                RawImage<T> source = numbered<T>(s, 1, T(1));
                RawImage<T> padded = this->engine.padImageReplicate(source, ph, pw, shape);
                // The result grows by the full padding in every shape; the shape only decides
                // which side receives it.
                EXPECT_EQ(padded.size(), Size(s.width + pw, s.height + ph));
                EXPECT_EQ(samplesOf(padded), replicated(source, ph, pw, shape));
                // This matters most for the {0, 0} padding, where returning the source itself
                // would give equal values but a shared buffer.
                EXPECT_NE(padded.data(), source.data());
            }
}

TYPED_TEST(ResizeEngineTest, PadImageReplicateRefusesSourceWithoutPixels)
{
    using T = TypeParam;
    // A source without pixels has no edge; clamping into it would wrap.
    for (Size s : {Size{0, 0}, Size{0, 3}, Size{3, 0}}) {
        // The 0 x 0 case uses a default-constructed image, while the other two are built with an
        // explicit size that has one zero side.
        RawImage<T> source = s.width == 0 && s.height == 0 ? RawImage<T>() : RawImage<T>(s);
        // One centred and one corner shape, so the refusal is seen not to depend on the placement.
        for (int shape : {0, 5})
            EXPECT_STATUS(this->engine.padImageReplicate(source, 2, 2, shape), "Incorrect parameter",
                          "padImageReplicate: Source image cannot be empty", 0);
    }
}

// ---- cutting -------------------------------------------------------------

TYPED_TEST(ResizeEngineTest, CutImageTable)
{
    using T = TypeParam;
    const char* const fit = "cutImage: Specified image doesn't fit inside source image";
    const char* const emptySize = "cutImage: Size cannot be empty";
    struct Case {
        Size size, offset;
        const char* message;
    };
    // The fit is inclusive: 2 x 3 at (4, 1) ends at column 6 and row 4 of the 6 x 4 source. A size
    // with even one zero side is refused, and that comes before the fit, so 0 x 5 at (9, 9)
    // reports the empty size. SIZE_MAX + 1 wraps to 0 and must still count as not fitting.
    const Case cases[] = {
        {{6, 4}, {0, 0}, nullptr},  // the whole source
        {{2, 3}, {4, 1}, nullptr},  // ends on the last pixel
        {{1, 1}, {5, 3}, nullptr},    {{6, 1}, {0, 2}, nullptr},   {{1, 4}, {3, 0}, nullptr},
        {{0, 0}, {0, 0}, emptySize},  {{0, 5}, {9, 9}, emptySize},  // before the fit
        {{5, 0}, {0, 0}, emptySize},  {{3, 2}, {4, 0}, fit},        // one column too wide
        {{3, 2}, {0, 3}, fit},                                      // one row too tall
        {{1, 1}, {SIZE_MAX, 0}, fit},
    };
    // Each value equals its index, row * 6 + column, so the expected cut follows from the offset
    // without a reference image.
    RawImage<T> source = numbered<T>({6, 4}, 1, T(0));
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.size.width << "x" << c.size.height);
        // On one value per pixel the plain and the channel form have to agree in values and in
        // refusals, down to the same message text.
        for (bool channels : {false, true}) {
            auto call = [&] {
                return channels ? this->engine.cutImageChannels(source, c.size, c.offset)
                                : this->engine.cutImage(source, c.size, c.offset);
            };
            if (c.message) {
                EXPECT_STATUS(call(), "Incorrect parameter", c.message, 0);
                continue;
            }
            RawImage<T> cut = call();
            // The loops below index the cut by the requested size, so a wrong size has to end the
            // test here.
            ASSERT_EQ(cut.size(), c.size);
            for (std::size_t y = 0; y < c.size.height; ++y)
                for (std::size_t x = 0; x < c.size.width; ++x)
                    EXPECT_EQ(cut.data()[y * c.size.width + x], T((c.offset.height + y) * 6 + c.offset.width + x));
        }
    }
    EXPECT_STATUS(this->engine.cutImage(RawImage<T>(), {1, 1}, {0, 0}), "Incorrect parameter",
                  "cutImage: Source image cannot be empty", 0);
    // Source and size are both empty. The source has to be reported, which places that check ahead
    // of the one for the size.
    EXPECT_STATUS(this->engine.cutImageChannels(RawImage<T>(), {0, 0}, {0, 0}), "Incorrect parameter",
                  "cutImage: Source image cannot be empty", 0);
}

TYPED_TEST(ResizeEngineTest, CutImageChannelsKeepsPixelsTogether)
{
    using T = TypeParam;
    // Value = index again, now with three values per pixel, so a pixel starts at (row * 5 +
    // column) * 3.
    RawImage<T> source = numbered<T>({5, 4}, 3, T(0));
    RawImage<T> cut = this->engine.cutImageChannels(source, {2, 2}, {1, 1});
    EXPECT_EQ(cut.size(), Size(2, 2));
    EXPECT_EQ(cut.elementsPerPixel(), 3u);
    // The pixel at (1, 1) starts at (1 * 5 + 1) * 3 = 18 and two pixels give 18 to 23. The next
    // row starts at (2 * 5 + 1) * 3 = 33. An offset counted in values instead of pixels would
    // split the triples.
    EXPECT_EQ(samplesOf(cut), (std::vector<T>{18, 19, 20, 21, 22, 23, 33, 34, 35, 36, 37, 38}));
}

TYPED_TEST(ResizeEngineTest, CutVectorReturnsRows)
{
    using T = TypeParam;
    RawImage<T> row = numbered<T>({10, 1}, 1, T(0));
    RawImage<T> column = numbered<T>({1, 10}, 1, T(0));
    // A row and a column with the same ten values have to give the same answer, so the orientation
    // of the input does not reach the caller.
    for (const RawImage<T>* v : {&row, &column}) {
        RawImage<T> cut = this->engine.cutVector(*v, 3, 4);
        // The result lies horizontally even when the input was a column.
        EXPECT_EQ(cut.size(), Size(3, 1));
        EXPECT_EQ(samplesOf(cut), (std::vector<T>{4, 5, 6}));
        // Length 3 from position 8 ends at 11, one past the ten elements. The message is that of
        // the image cut, which also covers vectors.
        EXPECT_STATUS(this->engine.cutVector(*v, 3, 8), "Incorrect parameter",
                      "cutImage: Specified image doesn't fit inside source image", 0);
        EXPECT_STATUS(this->engine.cutVector(*v, 0, 0), "Incorrect parameter", "cutImage: Size cannot be empty", 0);
    }
    // A wider image is read down its first column.
    RawImage<T> wide = numbered<T>({3, 4}, 1, T(0));
    // The image is 3 wide, so its first column reads 0, 3, 6, 9. Two values from position 1 are 3
    // and 6; elements 1 and 2 of the first row would mean that the columns were ignored.
    EXPECT_EQ(samplesOf(this->engine.cutVector(wide, 2, 1)), (std::vector<T>{3, 6}));
    EXPECT_STATUS(this->engine.cutVector(RawImage<T>(), 1, 0), "Incorrect parameter",
                  "cutImage: Source image cannot be empty", 0);
}

// ---- resampling ----------------------------------------------------------

// Source position of destination sample j: pixel centres map edge onto edge.
double sourcePosition(std::size_t j, std::size_t sourceLength, std::size_t destinationLength)
{
    // The half-pixel shifts make the outer edges of both images coincide. From 2 to 4 samples the
    // positions are -0.25, 0.25, 0.75 and 1.25, so the outermost ones lie beyond the source's
    // pixel centres and depend on clamping.
    return (j + 0.5) * static_cast<double>(sourceLength) / static_cast<double>(destinationLength) - 0.5;
}

// Independent reference: direct 2-D interpolation at the mapped position with
// clamped samples; cubic in its Catmull-Rom polynomial form.
template <typename T>
std::vector<double> naiveResample(const RawImage<T>& source, Size size, int mode)
{
    // Signed, because the taps reach up to two positions left of or above the image before they
    // are clamped.
    const long long w = source.width(), h = source.height();
    // Repeats the border pixel for any position outside, so the interpolation formulas need no
    // special case at the edges.
    auto at = [&](long long x, long long y) {
        return static_cast<double>(source.data()[std::clamp(y, 0LL, h - 1) * w + std::clamp(x, 0LL, w - 1)]);
    };
    // Interpolates between p1 and p2: t = 0 gives p1 and t = 1 gives p2, while p0 and p3 only
    // shape the curve between them.
    auto cubic = [](double p0, double p1, double p2, double p3, double t) {
        return 0.5 * ((2 * p1) + (-p0 + p2) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t * t +
                      (-p0 + 3 * p1 - 3 * p2 + p3) * t * t * t);
    };
    std::vector<double> out(size.width * size.height);
    for (std::size_t j = 0; j < size.height; ++j)
        for (std::size_t i = 0; i < size.width; ++i) {
            const double px = sourcePosition(i, w, size.width), py = sourcePosition(j, h, size.height);
            // Rounds down rather than towards zero. A position of -0.25 has to give base -1 and
            // fraction 0.75; truncation would give base 0 and a negative fraction.
            const long long x0 = static_cast<long long>(std::floor(px)), y0 = static_cast<long long>(std::floor(py));
            const double tx = px - x0, ty = py - y0;
            double v;
            if (mode == 1) {
                // Blends two neighbours in x on two rows, then the two rows in y. A mapped
                // position uses these four samples however strongly the image shrinks, so nothing
                // is averaged over a larger area.
                v = (1 - ty) * ((1 - tx) * at(x0, y0) + tx * at(x0 + 1, y0)) +
                    ty * ((1 - tx) * at(x0, y0 + 1) + tx * at(x0 + 1, y0 + 1));
            } else {
                // One horizontal result for each of the four rows y0 - 1 to y0 + 2, which the
                // vertical pass then combines. Each needs four samples, so a cubic value draws on
                // sixteen.
                double r[4];
                for (int k = 0; k < 4; ++k) {
                    const long long y = y0 - 1 + k;
                    r[k] = cubic(at(x0 - 1, y), at(x0, y), at(x0 + 1, y), at(x0 + 2, y), tx);
                }
                v = cubic(r[0], r[1], r[2], r[3], ty);
            }
            out[j * size.width + i] = v;
        }
    return out;
}

// Source size, then target size. The pairs cover single-pixel and single-line sources, unchanged
// size, uneven factors per axis, and growing one axis while shrinking the other. From 8 to 1 the
// position is 0.5 * 8 - 0.5 = 3.5, exactly halfway between two pixels.
const std::pair<Size, Size> kResampleSizes[] = {
    {{1, 1}, {1, 1}},      {{1, 1}, {5, 3}}, {{7, 1}, {3, 4}},    {{1, 6}, {2, 13}},    {{2, 2}, {4, 4}},
    {{100, 50}, {40, 10}}, {{9, 7}, {9, 7}}, {{13, 11}, {29, 5}}, {{31, 31}, {15, 15}}, {{8, 8}, {1, 1}},
};

TYPED_TEST(ResizeEngineTest, ResampleMatchesNaiveReference)
{
    using T = TypeParam;
    // A fixed seed keeps the input the same from run to run, so a failure can be reproduced.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    for (auto [from, to] : kResampleSizes)
        for (int mode : {0, 1}) {
            SCOPED_TRACE(::testing::Message() << from.width << "x" << from.height << " -> " << to.width << "x"
                                              << to.height << " mode " << mode);
            RawImage<T> source(from);
            for (std::size_t k = 0; k < source.elementCount(); ++k) source.data()[k] = T(value(random));
            // Snapshot of the values rather than another handle, because a copied handle could
            // share the buffer and would change along with it.
            const std::vector<T> before = samplesOf(source);
            RawImage<T> result = this->engine.resize(source, to, mode);
            // Comes before the element loop, which runs over the reference's length and would read
            // past a smaller result.
            ASSERT_EQ(result.size(), to);
            EXPECT_EQ(result.elementsPerPixel(), 1u);
            EXPECT_NE(result.data(), source.data());
            const std::vector<double> expected = naiveResample(source, to, mode);
            for (std::size_t k = 0; k < expected.size(); ++k)
                EXPECT_NEAR(result.data()[k], expected[k], 4 * this->tolerance) << k;
            // Resampling must not write to its input, so the source is compared after the call.
            EXPECT_EQ(samplesOf(source), before);
        }
}

TYPED_TEST(ResizeEngineTest, ConstantStaysConstantIncludingBorders)
{
    using T = TypeParam;
    // The interpolation weights sum to 1 in both modes, so a constant image has to stay constant.
    // Border pixels are where lost or doubled weights would show as darker or brighter values.
    for (auto [from, to] : kResampleSizes)
        for (int mode : {0, 1}) {
            RawImage<T> source(from, T(0.3));
            RawImage<T> result = this->engine.resize(source, to, mode);
            for (T v : samplesOf(result)) EXPECT_NEAR(v, T(0.3), this->tolerance);
        }
}

TYPED_TEST(ResizeEngineTest, RampFollowsSquarePixelGeometry)
{
    using T = TypeParam;
    // f(x, y) = 1 + 1e-3 x - 2e-3 y: both interpolations reproduce it exactly
    // wherever their taps stay inside the image.
    const Size from{17, 12};
    RawImage<T> ramp(from);
    auto f = [](double x, double y) { return 1.0 + 1e-3 * x - 2e-3 * y; };
    for (std::size_t y = 0; y < from.height; ++y)
        for (std::size_t x = 0; x < from.width; ++x) ramp.data()[y * from.width + x] = T(f(x, y));
    // Growing on both axes, shrinking on both, and one axis left as it is, where the positions
    // fall exactly on the source pixels.
    for (Size to : {Size{40, 30}, Size{6, 5}, Size{17, 25}})
        for (int mode : {0, 1}) {
            RawImage<T> result = this->engine.resize(ramp, to, mode);
            const double margin = mode == 1 ? 0.0 : 1.0;  // cubic needs one more tap each side
            int checked = 0;
            for (std::size_t j = 0; j < to.height; ++j)
                for (std::size_t i = 0; i < to.width; ++i) {
                    const double px = sourcePosition(i, from.width, to.width);
                    const double py = sourcePosition(j, from.height, to.height);
                    // Positions whose taps may reach past the border are left out, since clamping
                    // bends the ramp there. With 17 columns, linear mode checks positions 0 to 16
                    // and cubic mode 1 to 15.
                    if (px < margin || py < margin || px > from.width - 1 - margin || py > from.height - 1 - margin)
                        continue;
                    EXPECT_NEAR(result.data()[j * to.width + i], f(px, py), this->tolerance);
                    ++checked;
                }
            // Without this the test would pass silently if the margin skipped each pixel of a
            // target size.
            EXPECT_GT(checked, 0);
        }

    // 2 × 2 to 4 × 4, linear: factor 2, the outer samples clamp to the edge.
    RawImage<T> square = imageOf<T>({2, 2}, {0, 1, 2, 3});
    // The column positions -0.25, 0.25, 0.75 and 1.25 clamp to 0, 0.25, 0.75 and 1, which is the
    // first row. Going down, the source rises by 2 per row, so the rows add 0, 0.5, 1.5 and 2.
    const std::vector<double> expected = {0,   0.25, 0.75, 1,   0.5, 0.75, 1.25, 1.5,
                                          1.5, 1.75, 2.25, 2.5, 2,   2.25, 2.75, 3};
    RawImage<T> up = this->engine.resize(square, {4, 4}, 1);
    for (std::size_t k = 0; k < 16; ++k) EXPECT_NEAR(up.data()[k], expected[k], this->tolerance);
}

TYPED_TEST(ResizeEngineTest, OwnSizeIsANewEqualImage)
{
    using T = TypeParam;
    RawImage<T> source = numbered<T>({5, 3}, 1, T(0));
    // At equal sizes each position falls on a source pixel, as (j + 0.5) * 1 - 0.5 = j. Both modes
    // then have to return the exact values, so equality is required here and no tolerance applies.
    // The result is still a buffer of its own.
    for (int mode : {0, 1}) {
        RawImage<T> same = this->engine.resize(source, source.size(), mode);
        EXPECT_NE(same.data(), source.data());
        EXPECT_EQ(samplesOf(same), samplesOf(source));
    }
}

TYPED_TEST(ResizeEngineTest, ResampleFailures)
{
    using T = TypeParam;
    RawImage<T> image = numbered<T>({4, 4}, 1, T(0));
    for (int mode : {2, -1}) {
        // The rejected mode itself comes back as the status code and the message is empty. The
        // same is asked of the list, grid and grid-list forms below.
        EXPECT_STATUS(this->engine.resize(image, {2, 2}, mode), "Unknown interpolation mode", "", mode);
        EXPECT_STATUS(this->engine.resizeImages({image}, {2, 2}, mode), "Unknown interpolation mode", "", mode);
        ImageGrid<T> grid(image, {1, 1});
        EXPECT_STATUS(this->engine.resizePatches(grid, {2, 2}, mode), "Unknown interpolation mode", "", mode);
        EXPECT_STATUS(this->engine.resizePatchGrids({grid}, {2, 2}, mode), "Unknown interpolation mode", "", mode);
        // Nothing to resample: the mode is never examined.
        EXPECT_TRUE(this->engine.resizeImages({}, {2, 2}, mode).empty());
        EXPECT_TRUE(this->engine.resizePatchGrids({}, {2, 2}, mode).empty());
        // A grid can have a shape without holding kernels. The shape 3 x 0 has to survive, whereas
        // the index 4 set here must not be carried over.
        ImageGrid<T> empty;
        empty.gridSize = {3, 0};
        empty.index = 4;
        ImageGrid<T> resized = this->engine.resizePatches(empty, {2, 2}, mode);
        EXPECT_EQ(resized.gridSize, Size(3, 0));
        EXPECT_TRUE(resized.kernels.empty());
        EXPECT_EQ(resized.index, -1);
    }
    const char* const title = "Error occured while resampling image";
    const char* const message = "ippiResizeGetBufSize returned an error";
    // A target with one zero side fails just like 0 x 0, in both modes, and so does a source
    // without pixels below.
    for (Size to : {Size{0, 3}, Size{3, 0}, Size{0, 0}})
        for (int mode : {0, 1}) EXPECT_STATUS(this->engine.resize(image, to, mode), title, message, -6);
    EXPECT_STATUS(this->engine.resize(RawImage<T>(), {3, 3}, 1), title, message, -6);
    EXPECT_STATUS(this->engine.resize(RawImage<T>({0, 4}), {3, 3}, 0), title, message, -6);
}

TYPED_TEST(ResizeEngineTest, ListsAndGridsKeepOrderAndGetIndexMinusOne)
{
    using T = TypeParam;
    // Images of different sizes in one list each get their own factors.
    std::deque<RawImage<T>> images = {numbered<T>({4, 4}, 1, T(0)), numbered<T>({7, 3}, 1, T(5)),
                                      numbered<T>({1, 1}, 1, T(9))};
    // The three sources differ in size but share one target size, so scaling factors computed once
    // from the first image would distort the others.
    std::deque<RawImage<T>> resized = this->engine.resizeImages(images, {5, 2}, 1);
    ASSERT_EQ(resized.size(), images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        EXPECT_EQ(resized[i].size(), Size(5, 2));
        // Exact equality is right here: both sides come from the same engine, and the list form
        // may not differ from single calls even by rounding.
        EXPECT_EQ(samplesOf(resized[i]), samplesOf(this->engine.resize(images[i], {5, 2}, 1)));
    }

    std::vector<RawImage<T>> kernels;
    // Each kernel's numbers start 100 higher than the previous one's, so two kernels in swapped
    // order would fail the comparison below.
    for (int k = 0; k < 6; ++k) kernels.push_back(numbered<T>({31, 31}, 1, T(100 * k)));
    ImageGrid<T> grid(kernels, {3, 2});
    // Set to a valid-looking value so that the -1 expected afterwards proves the index is reset
    // and not merely left at a default.
    grid.index = 0;
    ImageGrid<T> small = this->engine.resizePatches(grid, {15, 15}, 1);
    EXPECT_EQ(small.gridSize, Size(3, 2));
    EXPECT_EQ(small.index, -1);
    // The loop below indexes six kernels, so a shorter list has to stop the test first.
    ASSERT_EQ(small.kernels.size(), 6u);
    for (std::size_t k = 0; k < 6; ++k) {
        EXPECT_EQ(small.kernels[k].size(), Size(15, 15));
        EXPECT_EQ(samplesOf(small.kernels[k]), samplesOf(this->engine.resize(kernels[k], {15, 15}, 1)));
    }

    // Differs from the first grid in shape, kernel size and index, so the list form has to treat
    // each grid by its own properties.
    ImageGrid<T> other(std::vector<RawImage<T>>{numbered<T>({3, 3}, 1, T(0))}, {1, 1});
    other.index = 5;
    std::deque<ImageGrid<T>> grids = this->engine.resizePatchGrids({grid, other}, {4, 4}, 0);
    ASSERT_EQ(grids.size(), 2u);
    EXPECT_EQ(grids[0].gridSize, Size(3, 2));
    EXPECT_EQ(grids[1].gridSize, Size(1, 1));
    for (const ImageGrid<T>& g : grids) {
        EXPECT_EQ(g.index, -1);
        for (const RawImage<T>& k : g.kernels) EXPECT_EQ(k.size(), Size(4, 4));
    }
    // Compares a kernel of the second grid, whose 3 x 3 source needs other factors than the 31 x
    // 31 kernels before it. Mode 0 is used here, so the grid list is also tied to the cubic
    // resize.
    EXPECT_EQ(samplesOf(grids[1].kernels[0]), samplesOf(this->engine.resize(other.kernels[0], {4, 4}, 0)));
}

}  // namespace
