/*
 * Pins the arithmetic and ordering rules of GeneralSize, then the way ImageGrid shares one kernel
 * between its cells. Results that a size_t component cannot hold must raise a status, while a
 * double size may go negative. EXPECT_STATUS checks both texts and the code, so the tests also fix
 * which refusal is reported.
 */
#include <gtest/gtest.h>

#include <limits>

#include "interface/GeneralSize.h"
#include "interface/ImageGrid.h"
#include "support/StatusMatchers.h"

namespace {

using Size = GeneralSize<std::size_t>;

// The order is strict, as map keys need. Height decides first, so (9, 4) comes before (1, 5);
// width only breaks ties, and equal sizes are not less than each other.
TEST(GeneralSize, MapOrderIsHeightThenWidth)
{
    EXPECT_TRUE(Size(3, 5) < Size(4, 5));
    EXPECT_TRUE(Size(9, 4) < Size(1, 5));
    EXPECT_FALSE(Size(2, 2) < Size(2, 2));
    EXPECT_TRUE(Size(5, 3) < Size(3, 5));
    EXPECT_FALSE(Size(3, 5) < Size(5, 3));
}

// These operators need both components to agree, so they do not match the map order. Size(3, 3) <
// Size(2, 4) holds because 3 < 4 in height, yet <= is false because width 3 exceeds 2.
TEST(GeneralSize, ComponentwiseComparisons)
{
    EXPECT_FALSE(Size(7, 3) > Size(2, 3));
    EXPECT_TRUE(Size(7, 3) >= Size(2, 3));
    EXPECT_TRUE(Size(2, 3) <= Size(2, 4));
    EXPECT_FALSE(Size(3, 3) <= Size(2, 4));
}

TEST(GeneralSize, GuardedArithmeticThrowsInsteadOfWrapping)
{
    // In size_t, 0 - 1 would wrap to SIZE_MAX. The double version below can hold -1 and does not
    // throw.
    EXPECT_STATUS(Size(0, 7).shrunkBy(1), "Size overflow", "Size cannot be negative", 0);
    EXPECT_EQ(GeneralSize<double>(0, 7).shrunkBy(1), GeneralSize<double>(-1, 6));
    // One bad component is enough: the height 5 - 1 is fine, the width 5 - 6 is not.
    EXPECT_STATUS(Size(5, 5) - Size(6, 1), "Size overflow", "Size cannot be negative", 0);
    EXPECT_EQ(Size(5, 5) - Size(5, 5), Size(0, 0));
    EXPECT_STATUS(Size(4, 4) * -0.5, "Size overflow", "Size cannot be negative", 0);
    EXPECT_EQ(Size(4, 6) * 0.5, GeneralSize<double>(2, 3));
    EXPECT_EQ(Size(4, 6) * 2, GeneralSize<int>(8, 12));
    EXPECT_STATUS(Size(4, 4) / -2, "Size overflow", "Size cannot be negative", 0);
    EXPECT_EQ(Size(7, 9) / 2, Size(3, 4));
}

TEST(GeneralSize, FloorAndCeilToSize)
{
    EXPECT_EQ(GeneralSize<double>(2.0001, 3.0).ceilToSize(), Size(3, 3));
    EXPECT_EQ(GeneralSize<double>(2.9, 3.0).floorToSize(), Size(2, 3));
    // Rounding down takes -0.1 to -1, which is refused.
    EXPECT_STATUS(GeneralSize<double>(-0.1, 2.0).floorToSize(), "Size overflow", "Size cannot be negative", 0);
}

// A cast of NaN, infinity or a value past 2^64 to size_t is undefined.
TEST(GeneralSize, NonFiniteOrHugeValuesAreRefusedBeforeTheCast)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Each component is tried on its own. Negative infinity must be reported as not finite, so
    // that check has to come before the one for negative values.
    for (GeneralSize<double> s : {GeneralSize<double>(nan, 2), GeneralSize<double>(2, nan), GeneralSize<double>(inf, 2),
                                  GeneralSize<double>(2, -inf)}) {
        EXPECT_STATUS(s.floorToSize(), "Size overflow", "Size must be a finite number", 0);
        EXPECT_STATUS(s.ceilToSize(), "Size overflow", "Size must be a finite number", 0);
    }
    EXPECT_STATUS(GeneralSize<float>(std::numeric_limits<float>::quiet_NaN(), 1.f).ceilToSize(), "Size overflow",
                  "Size must be a finite number", 0);
    // 1e20 lies above 2^64, about 1.8e19. 1e18 fits and is exact in double, so it converts without
    // loss.
    EXPECT_STATUS(GeneralSize<double>(1e20, 1).floorToSize(), "Size overflow", "Size is too large", 0);
    EXPECT_EQ(GeneralSize<double>(1e18, 1).floorToSize(), Size(1000000000000000000u, 1));
}

// A wrapped product would give a tiny block that later reads run past.
TEST(GeneralSize, ProductsThatDoNotFitThrowSizeOverflow)
{
    const std::size_t big = std::size_t(1) << 32;
    // 2^32 * 2^32 is 2^64, which would wrap to 0. One row less gives 2^64 - 2^32, which still
    // fits.
    EXPECT_STATUS(Size(big, big).area(), "Size overflow", "Size is too large", 0);
    EXPECT_EQ(Size(big, big - 1).area(), big * (big - 1));
    EXPECT_STATUS(Size(big, 1).elementwiseProduct(Size(big, 1)), "Size overflow", "Size is too large", 0);
    EXPECT_STATUS(Size(1, big).elementwiseProduct(Size(1, big)), "Size overflow", "Size is too large", 0);
    EXPECT_EQ(Size(3, 4).elementwiseProduct(Size(5, 6)), Size(15, 24));
    // 2^32 would fit in size_t but not in int: the limit is that of the component type.
    EXPECT_STATUS(GeneralSize<int>(65536, 65536).area(), "Size overflow", "Size is too large", 0);
    EXPECT_STATUS(checkedSum(SIZE_MAX, std::size_t(1)), "Size overflow", "Size is too large", 0);
}

TEST(GeneralSize, WideningSignExtendsAndIndexIsRowMajor)
{
    // Conversion between component types is not guarded as arithmetic is: -1 becomes SIZE_MAX
    // without a throw.
    Size wide = GeneralSize<int>(-1, 2);
    EXPECT_EQ(wide.width, SIZE_MAX);
    // Row 2 of width 10, column 3: 2 * 10 + 3 = 23.
    EXPECT_EQ(Size(10, 4).linearIndex(Size(3, 2)), 23u);
    EXPECT_TRUE(Size(0, 3).isEmpty());
    EXPECT_EQ(Size(3, 4).area(), 12u);
}

TEST(ImageGrid, OneKernelSharedByEveryCell)
{
    RawImage<float> kernel(Size(3, 3), 1.0f);
    ImageGrid<float> grid(kernel, Size(12, 8));
    EXPECT_EQ(grid.kernels.size(), 96u);
    EXPECT_EQ(grid.index, -1);
    // Column 11 of row 7 is 7 * 12 + 11 = 95, the last of the 96 cells.
    EXPECT_EQ(&grid.kernelAt(11, 7), &grid.kernels.back());
    ImageGrid<float> copy = grid;
    // Written after the grid and its copy were made, yet visible through the copy, because they
    // share the kernel's pixels.
    kernel.data()[4] = 9.0f;
    EXPECT_EQ(copy.kernelAt(Size(5, 5)).data()[4], 9.0f);
    EXPECT_EQ(ImageGrid<float>().gridSize, Size(0, 0));
}

}  // namespace
