/*
 * Checks the arithmetic that divides an image into overlapping windows: rounding up to a power of
 * two, the largest tile for a kernel size, and the window count derived from image, kernel and
 * overlap. The guards for overlap, grid and step are tested with values on both sides of their
 * limits.
 */
#include "calculation/olamat/TileGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/StatusMatchers.h"

namespace {
using Size = GeneralSize<std::size_t>;

TEST(NextPowerOfTwo, SmallestPowerNotBelow)
{
    struct Case {
        std::int32_t n, expected;
    };
    // Zero and negative input give 0, exact powers stay as they are, and the last case reaches 1
    // << 30, the largest power of two a 32-bit signed integer holds.
    for (Case c : {Case{-5, 0}, Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{3, 4}, Case{155, 256}, Case{505, 512},
                   Case{1024, 1024}, Case{1025, 2048}, Case{1505, 2048}, Case{(1 << 30) - 1, 1 << 30}}) {
        EXPECT_EQ(nextPowerOfTwo(c.n), c.expected) << c.n;
    }
}

TEST(MaxTileSize, AtLeast1024PerAxis)
{
    EXPECT_EQ(maxTileSize({31, 31}), Size(1024, 1024));
    EXPECT_EQ(maxTileSize({101, 101}), Size(1024, 1024));
    // Each axis is sized on its own: 205 needs 2048 while 31 stays at the minimum of 1024.
    EXPECT_EQ(maxTileSize({205, 31}), Size(2048, 1024));
    EXPECT_EQ(maxTileSize({5, 301}), Size(1024, 2048));
}

template <typename T>
class WindowGridSizeTest : public ::testing::Test {
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(WindowGridSizeTest, Precisions);

TYPED_TEST(WindowGridSizeTest, SmallestCountWhoseWindowFitsTheTile)
{
    using T = TypeParam;
    struct Case {
        Size image, psf;
        T overlap;
        Size expected;
    };
    // The last two cases sit on the tile limit: a width of 1024 fits one window even with overlap
    // 0.5, and 1025 needs two even without overlap.
    for (const Case& c : {Case{{4000, 3000}, {31, 31}, T(0.25), {6, 4}}, Case{{501, 376}, {5, 5}, T(0.25), {1, 1}},
                          Case{{2829, 2122}, {23, 23}, T(0.25), {4, 3}}, Case{{4000, 3000}, {15, 15}, T(0.5), {7, 5}},
                          Case{{1024, 1}, {1, 1}, T(0.5), {1, 1}}, Case{{1025, 1}, {1, 1}, T(0), {2, 1}}}) {
        EXPECT_EQ(windowGridSize<T>(c.image, c.psf, c.overlap), c.expected)
            << c.image.width << "x" << c.image.height << " psf " << c.psf.width;
    }
}

// Without the guard the count loop never ends (overlap 1) or never stops on NaN.
TYPED_TEST(WindowGridSizeTest, RefusesOverlapAtOrAboveOneAndNaN)
{
    using T = TypeParam;
    // NaN compares false with every number, so a plain test for >= 1 would let it through.
    for (T overlap : {T(1), T(1.5), std::numeric_limits<T>::quiet_NaN(), std::numeric_limits<T>::infinity()}) {
        EXPECT_STATUS(windowGridSize<T>({4000, 3000}, {31, 31}, overlap), "Incorrect configuration parameters",
                      "Window overlap must be a number below 1", 0);
    }
}

TEST(WindowGeometryGuards, RefuseZeroGridStepAndBadOverlap)
{
    EXPECT_NO_THROW(checkWindowOverlap(0.99));
    // Negative overlap is accepted; only the upper limit is enforced.
    EXPECT_NO_THROW(checkWindowOverlap(-0.5));
    EXPECT_STATUS(checkWindowOverlap(1.0), "Incorrect configuration parameters",
                  "Window overlap must be a number below 1", 0);
    EXPECT_STATUS(checkWindowOverlap(std::nan("")), "Incorrect configuration parameters",
                  "Window overlap must be a number below 1", 0);
    EXPECT_NO_THROW(checkWindowGrid({1, 1}));
    // A zero on either axis is enough for refusal, and the same sizes serve as grid and as step to
    // tell the two messages apart.
    for (Size bad : {Size(0, 3), Size(3, 0), Size(0, 0)}) {
        EXPECT_STATUS(checkWindowGrid(bad), "Incorrect configuration parameters",
                      "Window grid must hold at least one window", 0);
        EXPECT_STATUS(checkWindowStep(bad), "Incorrect configuration parameters",
                      "Window step must be at least one pixel", 0);
    }
    EXPECT_NO_THROW(checkWindowStep({1, 7}));
}
}  // namespace
