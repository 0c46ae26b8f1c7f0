/*
 * Checks centre of mass, circular shifts, complex conversion, filling and row medians against
 * hand-worked examples and slow, simple references, for float and double. The fixture owns a set
 * of real engines and connects them through a stub delegate, so the tested engine reaches its
 * helpers by the delegate's pointers. Only the tile runner is wrapped, to count how often it is
 * started. Random images come from fixed seeds, and several tests compare the input with a copy
 * taken before the call to show that it was not modified.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "calculation/engines/IPPImageEngine.h"
#include "calculation/engines/IPPMaskEngine.h"
#include "calculation/engines/IPPMathEngine.h"
#include "calculation/engines/IPPMiscEngine.h"
#include "calculation/engines/IPPParallelEngine.h"
#include "calculation/engines/IPPPatchEngine.h"
#include "calculation/engines/IPPSortEngine.h"
#include "support/StubStepsDelegate.h"
#include "support/TestImages.h"

namespace {

using Size = GeneralSize<std::size_t>;
using Shift = GeneralSize<std::int32_t>;

// Counts the producer calls of the tile runner while running it for real.
template <typename T>
class CountingParallelEngine : public IPPParallelEngine<T> {
public:
    using IPPParallelEngine<T>::IPPParallelEngine;
    // Counts calls of runTiles, not tiles: a 3x2 grid handled in one call adds 1.
    int runs = 0;
    // Hands both callbacks on unchanged after counting, so the tiles are really produced and
    // consumed and a test can check the results as well as the count.
    void runTiles(typename IParallelEngine<T>::TileProducer producer,
                  typename IParallelEngine<T>::TileConsumer consumer, const Size& grid) override
    {
        ++runs;
        IPPParallelEngine<T>::runTiles(producer, consumer, grid);
    }
};

// Builds a fresh set of engines for each test, so the run counter starts at 0 every time.
template <typename T>
class MiscEngineTest : public ::testing::Test {
protected:
    // Some engines take the delegate's address while its engine pointers are not set yet. The
    // pointers are filled in the body, when all members exist, and must be in place before a test
    // calls an engine.
    MiscEngineTest() : image(&engines), mask(&engines), parallel(&engines), engine(&engines)
    {
        engines.math = &math;
        engines.image = &image;
        engines.mask = &mask;
        engines.parallel = &parallel;
        engines.patch = &patch;
        engines.sort = &sort;
        engines.misc = &engine;
    }

    // Declared first so that it is constructed before the engines that receive its address and
    // destroyed after them. Moving it below them would break that order.
    StubStepsDelegate<T> engines;
    IPPMathEngine<T> math;
    IPPImageEngine<T> image;
    IPPMaskEngine<T> mask;
    // The counting version takes the place of the plain runner in the delegate, which lets a test
    // see whether work went through it.
    CountingParallelEngine<T> parallel;
    IPPPatchEngine<T> patch;
    IPPSortEngine<T> sort;
    IPPMiscEngine<T> engine;
    const double tol = Tolerance<T>::accumulated;
};

using Types = ::testing::Types<float, double>;
// Each test below runs once per type. The fixture is a dependent base there, so its members have
// to be reached through this->.
TYPED_TEST_SUITE(MiscEngineTest, Types);

// Naive centre of mass with 1-based coordinates; (0, 0) when the sum is 0.
template <typename T>
std::pair<double, double> naiveCenterOfMass(const RawImage<T>& a, bool binarize)
{
    double sum = 0, sx = 0, sy = 0;
    for (std::size_t y = 0; y < a.height(); ++y)
        for (std::size_t x = 0; x < a.width(); ++x) {
            double v = a.data()[x + y * a.width()];
            // Only positive values become 1; zeros and negatives keep their weight, so a sum can
            // still cancel to 0 with binarize on.
            if (binarize && v > 0) v = 1;
            sum += v;
            sx += (x + 1.0) * v;
            sy += (y + 1.0) * v;
        }
    // Avoids 0 / 0. As real centres of positive images start at 1, (0, 0) cannot be mistaken for
    // one of them.
    if (sum == 0) return {0, 0};
    return {sx / sum, sy / sum};
}

TYPED_TEST(MiscEngineTest, CenterOfMassExamples)
{
    using T = TypeParam;
    RawImage<T> single(Size{7, 8}, T(0));
    // Column 3, row 5 in a row-major image of width 7. With 1-based coordinates the centre is (4,
    // 6), whatever the pixel's value.
    single.data()[3 + 5 * 7] = T(2.5);
    auto [x, y] = this->engine.centerOfMass(single, false);
    EXPECT_NEAR(x, 4, this->tol);
    EXPECT_NEAR(y, 6, this->tol);

    // With binarize the 5 and the 1 weigh the same.
    RawImage<T> pair = imageOf<T>(Size{3, 1}, {5, 0, 1});
    // Binarized weights 1 and 1 at x = 1 and 3 give 4 / 2 = 2. The raw weights 5 and 1 below give
    // (5 + 3) / 6 = 8 / 6.
    EXPECT_NEAR(this->engine.centerOfMass(pair, true).first, 2, this->tol);
    EXPECT_NEAR(this->engine.centerOfMass(pair, false).first, 8.0 / 6.0, this->tol);

    // Negative values keep their values under binarize and still count.
    RawImage<T> withNegative = imageOf<T>(Size{3, 2}, {3, 5, -1, 0, 0, 0});
    auto [bx, by] = this->engine.centerOfMass(withNegative, true);
    EXPECT_NEAR(bx, 0, this->tol);  // (1 * 1 + 1 * 2 - 1 * 3) / 1
    EXPECT_NEAR(by, 1, this->tol);

    for (bool binarize : {false, true}) {
        // The result for a zero sum is a fixed value and not a quotient, so it is compared
        // exactly.
        auto [zx, zy] = this->engine.centerOfMass(RawImage<T>(Size{4, 3}, T(0)), binarize);
        EXPECT_EQ(zx, T(0));
        EXPECT_EQ(zy, T(0));
    }
    auto [ox, oy] = this->engine.centerOfMass(imageOf<T>(Size{1, 1}, {0.3}), false);
    EXPECT_NEAR(ox, 1, this->tol);
    EXPECT_NEAR(oy, 1, this->tol);
}

TYPED_TEST(MiscEngineTest, CenterOfMassMatchesNaiveSums)
{
    using T = TypeParam;
    std::mt19937 random(17);
    for (Size size : {Size{9, 4}, Size{1, 6}, Size{6, 1}, Size{15, 15}}) {
        // The range is mostly positive, so sums near 0, which would magnify rounding in the
        // quotient, are unlikely, while some negative weights still occur.
        RawImage<T> a = randomImage<T>(size, random, -0.2, 1.0);
        const std::vector<T> before(a.data(), a.data() + size.area());
        for (bool binarize : {false, true}) {
            auto [x, y] = this->engine.centerOfMass(a, binarize);
            auto [ex, ey] = naiveCenterOfMass(a, binarize);
            // The allowance grows with the coordinate, since a rounding error in the quotient
            // scales with its size.
            EXPECT_NEAR(x, ex, this->tol * 10 * (1 + std::fabs(ex))) << size.width << "x" << size.height;
            EXPECT_NEAR(y, ey, this->tol * 10 * (1 + std::fabs(ey))) << size.width << "x" << size.height;
        }
        EXPECT_TRUE(std::equal(before.begin(), before.end(), a.data()));  // input untouched
    }
}

// out(x, y) = in((x - sx) mod w, (y - sy) mod h), written out in 64 bits.
template <typename T>
void expectShifted(const RawImage<T>& in, const RawImage<T>& out, const Shift& shift)
{
    // Signed and 64 bits wide on purpose: x - shift.width is often negative, and with INT32_MIN it
    // would overflow 32 bits.
    const std::int64_t w = in.width(), h = in.height();
    // A fatal failure leaves only this helper, but that is enough to keep the loops from reading
    // past a result of the wrong size.
    ASSERT_EQ(out.size(), in.size());
    for (std::int64_t y = 0; y < h; ++y)
        for (std::int64_t x = 0; x < w; ++x) {
            // % keeps the sign of the dividend, so w is added and the remainder taken again. With
            // w = 4, x = 0 and a shift of 1, -1 % 4 is -1, which becomes 3; a first remainder of 2
            // becomes 6 and returns to 2.
            const std::int64_t sx = ((x - shift.width) % w + w) % w;
            const std::int64_t sy = ((y - shift.height) % h + h) % h;
            ASSERT_EQ(out.data()[x + y * w], in.data()[sx + sy * w])
                << "at (" << x << ", " << y << ") shift (" << shift.width << ", " << shift.height << ")";
        }
}

TYPED_TEST(MiscEngineTest, CircularShiftMatchesModuloFormulaAndShiftsBack)
{
    using T = TypeParam;
    std::mt19937 random(23);
    // The range goes well beyond the longest side, 16, so many shifts wrap around more than once.
    std::uniform_int_distribution<std::int32_t> anyShift(-40, 40);
    // Covers no shift, mixed signs, shifts far larger than the image and both ends of the 32-bit
    // range, where careless negation or addition overflows.
    const std::vector<Shift> fixed{{0, 0},  {-1, 0},       {1, 1},         {INT32_MIN, INT32_MAX},
                                   {7, -9}, {1000, -1001}, {INT32_MAX, -1}};
    for (Size size : {Size{1, 1}, Size{1, 5}, Size{5, 1}, Size{4, 3}, Size{7, 6}, Size{16, 9}}) {
        RawImage<T> in = randomImage<T>(size, random);
        std::vector<Shift> shifts = fixed;
        for (int i = 0; i < 8; ++i) shifts.push_back({anyShift(random), anyShift(random)});
        for (const Shift& shift : shifts) {
            RawImage<T> out = this->engine.circularShift(in, shift);
            expectShifted(in, out, shift);
            if (shift.width == INT32_MIN || shift.height == INT32_MIN) continue;  // no negation in 32 bits
            // A shift only moves pixels, so the opposite shift must restore the input exactly,
            // without a tolerance.
            RawImage<T> back = this->engine.circularShift(out, Shift{-shift.width, -shift.height});
            ASSERT_TRUE(std::equal(in.data(), in.data() + size.area(), back.data()));
        }
    }
}

TYPED_TEST(MiscEngineTest, CircularShiftNamedCases)
{
    using T = TypeParam;
    const Size size{4, 3};
    RawImage<T> in = imageOf<T>(size, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    // These shifts are whole multiples of 4 and 3, negative ones included, so each pixel lands
    // where it started. The engine must still return a separate buffer.
    for (Shift whole : {Shift{0, 0}, Shift{4, 3}, Shift{-4, 6}}) {
        RawImage<T> copy = this->engine.circularShift(in, whole);
        EXPECT_NE(copy.data(), in.data());  // a new image
        EXPECT_TRUE(std::equal(in.data(), in.data() + 12, copy.data()));
    }
    RawImage<T> left = this->engine.circularShift(in, Shift{-1, 0});
    EXPECT_EQ(left.data()[3], T(0));  // column 0 goes to column w - 1
    EXPECT_EQ(left.data()[0], T(1));  // the others move left by one
    RawImage<T> diagonal = this->engine.circularShift(in, Shift{1, 1});
    EXPECT_EQ(diagonal.data()[0], T(11));  // bottom-right goes to (0, 0)
}

// An image with a zero side used to divide by zero in the modulo.
TYPED_TEST(MiscEngineTest, CircularShiftOfAnEmptySideGivesAnEmptyImageOfTheSameSize)
{
    using T = TypeParam;
    // One zero side is enough to make the image empty, and the other side must survive: 0x4 stays
    // 0x4 and does not collapse to 0x0.
    for (Size size : {Size{0, 0}, Size{0, 4}, Size{4, 0}}) {
        RawImage<T> in(size);
        RawImage<T> out = this->engine.circularShift(in, Shift{3, -2});
        EXPECT_EQ(out.size(), size);
        EXPECT_EQ(out.size().area(), 0u);
    }
    // A default-constructed image, given no size at all, must pass through as 0x0.
    RawImage<T> none;
    EXPECT_EQ(this->engine.circularShift(none, Shift{1, 1}).size(), Size(0, 0));
}

TYPED_TEST(MiscEngineTest, CircularShiftPatchesShiftsEveryPatchThroughTheTileRunner)
{
    using T = TypeParam;
    std::mt19937 random(29);
    ImageGrid<T> grid;
    grid.gridSize = {3, 2};
    grid.index = 4;
    // Widths alternate between 5 and 6, so an engine that applied the first patch's size to all of
    // them would fail.
    for (std::size_t i = 0; i < 6; ++i) grid.kernels.push_back(randomImage<T>(Size{5 + i % 2, 4}, random));
    const Shift shift{2, -3};
    ImageGrid<T> out = this->engine.circularShiftPatches(grid, shift);
    // The whole grid has to go through a single run of the tile runner, not one run per patch.
    EXPECT_EQ(this->parallel.runs, 1);
    EXPECT_EQ(out.gridSize, grid.gridSize);
    // The result does not inherit the selected index 4 but gets -1, and the source grid keeps its
    // own.
    EXPECT_EQ(out.index, -1);
    EXPECT_EQ(grid.index, 4);
    ASSERT_EQ(out.kernels.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        // Patches must have buffers of their own, or later writes to the result would change the
        // source grid.
        EXPECT_NE(out.kernels[i].data(), grid.kernels[i].data());
        expectShifted(grid.kernels[i], out.kernels[i], shift);
    }
}

TYPED_TEST(MiscEngineTest, CircularShiftPatchesOfAGridWithoutPatches)
{
    using T = TypeParam;
    // 3x0 has no patches although one side is not 0, so the grid size must be copied rather than
    // derived from the empty list.
    for (Size gridSize : {Size{0, 0}, Size{3, 0}}) {
        ImageGrid<T> grid;
        grid.gridSize = gridSize;
        grid.index = 2;
        ImageGrid<T> out = this->engine.circularShiftPatches(grid, Shift{1, 1});
        EXPECT_EQ(out.gridSize, gridSize);
        EXPECT_EQ(out.index, -1);
        EXPECT_TRUE(out.kernels.empty());
    }
}

TYPED_TEST(MiscEngineTest, ToComplexSetsRealPartsAndZeroImaginaryParts)
{
    using T = TypeParam;
    std::mt19937 random(31);
    // 0x0 checks only the size, since the loop over pixels does not run.
    for (Size size : {Size{5, 3}, Size{1, 1}, Size{0, 0}, Size{1, 7}}) {
        RawImage<T> a = randomImage<T>(size, random);
        RawImage<Complex<T>> c = this->engine.toComplex(a);
        ASSERT_EQ(c.size(), size);
        for (std::size_t i = 0; i < size.area(); ++i) {
            EXPECT_EQ(c.data()[i].re, a.data()[i]);
            EXPECT_EQ(c.data()[i].im, T(0));
        }
    }
}

TYPED_TEST(MiscEngineTest, FillAndCreateFilled)
{
    using T = TypeParam;
    std::vector<T> buffer{1, 2, 3, 4, 5};
    // A length of 0 must write nothing, not even the first element.
    this->engine.fill(buffer.data(), 0, T(9));
    EXPECT_EQ(buffer, (std::vector<T>{1, 2, 3, 4, 5}));
    // The count is in elements, so the last two of the five must keep 4 and 5.
    this->engine.fill(buffer.data(), 3, T(-2));
    EXPECT_EQ(buffer, (std::vector<T>{-2, -2, -2, 4, 5}));

    for (auto [size, value] : std::vector<std::pair<Size, double>>{{{3, 2}, 0.0}, {{4, 1}, 2.5}, {{1, 1}, -7.0}}) {
        RawImage<T> filled = this->engine.createFilled(size, T(value));
        ASSERT_EQ(filled.size(), size);
        for (std::size_t i = 0; i < size.area(); ++i) EXPECT_EQ(filled.data()[i], T(value));
    }
    // With no pixels to fill, the requested size must still be kept, including the height of 3.
    EXPECT_EQ(this->engine.createFilled(Size{0, 3}, T(1)).size(), Size(0, 3));
}

TYPED_TEST(MiscEngineTest, RowMediansOfNamedRows)
{
    using T = TypeParam;
    // values holds the image row by row, and expected holds one median per row.
    struct Case {
        Size size;
        std::vector<double> values;
        std::vector<double> expected;
    };
    // Even widths average the two middle values: 1, 3, 7, 10 gives (3 + 7) / 2 = 5. Odd widths
    // take the middle one: 0, 2, 4, 6, 8 gives 4. The expected numbers are exact in float, so the
    // test compares with EXPECT_EQ.
    const std::vector<Case> cases{
        {{1, 3}, {4, -1, 2}, {4, -1, 2}},                  // width 1: the column itself
        {{2, 2}, {1, 4, -3, 3}, {2.5, 0}},                 // width 2: the mean
        {{4, 1}, {1, 10, 7, 3}, {5}},                      // second and third largest
        {{3, 1}, {9, 1, 5}, {5}},                          // middle of three
        {{5, 2}, {5, 4, 3, 2, 1, 2, 8, 6, 4, 0}, {3, 4}},  // was 2.5: middle of five
        {{7, 1}, {7, 1, 6, 2, 5, 3, 4}, {4}},              // middle of seven
        {{6, 1}, {6, 1, 5, 2, 4, 3}, {3.5}},
    };
    for (const Case& c : cases) {
        RawImage<T> m = this->engine.rowMedians(imageOf<T>(c.size, c.values));
        // The medians form a single column with one pixel per input row.
        ASSERT_EQ(m.size(), Size(1, c.size.height));
        for (std::size_t r = 0; r < c.expected.size(); ++r) EXPECT_EQ(m.data()[r], T(c.expected[r])) << "row " << r;
    }
}

TYPED_TEST(MiscEngineTest, RowMediansMatchNaiveMedians)
{
    using T = TypeParam;
    std::mt19937 random(37);
    // Widths 1 to 9 pass through both odd and even counts, beyond the widths of the named rows.
    for (std::size_t width = 1; width <= 9; ++width) {
        const Size size{width, 4};
        RawImage<T> a = randomImage<T>(size, random);
        const std::vector<T> before(a.data(), a.data() + size.area());
        RawImage<T> m = this->engine.rowMedians(a);
        for (std::size_t r = 0; r < 4; ++r) {
            // Rows are cut from the copy taken before the call, so the reference would stay right
            // even if the engine reordered its input.
            std::vector<double> rowValues(before.begin() + r * width, before.begin() + (r + 1) * width);
            std::sort(rowValues.begin(), rowValues.end());
            // Width 5 takes sorted element 2; width 4 averages elements 1 and 2. Width 1 is odd,
            // so index width / 2 - 1 is never formed for it.
            const double median =
                width % 2 ? rowValues[width / 2] : 0.5 * (rowValues[width / 2 - 1] + rowValues[width / 2]);
            EXPECT_NEAR(m.data()[r], median, this->tol) << "width " << width << " row " << r;
        }
        EXPECT_TRUE(std::equal(before.begin(), before.end(), a.data()));  // input untouched
    }
}

TYPED_TEST(MiscEngineTest, RowMediansOfDegenerateShapes)
{
    using T = TypeParam;
    // Three rows without values still give three medians. Each is NaN, which has to be tested with
    // isnan because NaN does not equal itself.
    RawImage<T> noColumns = this->engine.rowMedians(RawImage<T>(Size{0, 3}));
    ASSERT_EQ(noColumns.size(), Size(1, 3));
    for (std::size_t r = 0; r < 3; ++r) EXPECT_TRUE(std::isnan(noColumns.data()[r]));
    // Without rows there is nothing to take a median of, but the result is still one column wide.
    EXPECT_EQ(this->engine.rowMedians(RawImage<T>(Size{4, 0})).size(), Size(1, 0));
}

}  // namespace
