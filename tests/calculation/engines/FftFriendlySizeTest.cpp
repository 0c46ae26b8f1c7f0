/*
 * Checks how image sides are raised to lengths whose prime factors do not exceed 13. A reference
 * table is rebuilt by trial division, verified against fixed counts and end values, and then used
 * to judge the lookup functions for each side from 200 to 1980. Heights may land on odd lengths
 * but widths only on even ones, and sides outside that range come back unchanged.
 */
#include "calculation/engines/FftFriendlySize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Divides out the allowed primes and looks at what is left: 208 = 2^4 * 13 ends at 1, while 201 =
// 3 * 67 leaves 67. n must not be 0, which would stay divisible forever.
bool isThirteenSmooth(std::uint64_t n)
{
    for (std::uint64_t p : {2, 3, 5, 7, 11, 13})
        while (n % p == 0) n /= p;
    return n == 1;
}

// The table as it must be, found by trial division.
std::vector<std::uint64_t> referenceTable()
{
    std::vector<std::uint64_t> table;
    for (std::uint64_t n = 200; n <= 1980; ++n)
        if (isThirteenSmooth(n)) table.push_back(n);
    return table;
}

// The table is ascending, so the first entry that fits is the smallest. A result of 0 means that
// no entry is large enough.
std::uint64_t referenceNext(std::uint64_t n, bool evenOnly)
{
    for (std::uint64_t v : referenceTable())
        if (v >= n && (!evenOnly || v % 2 == 0)) return v;
    return 0;
}

}  // namespace

TEST(FftFriendlySize, ReferenceTableHolds248LengthsFrom200To1980)
{
    auto table = referenceTable();
    // The reference is itself checked against literals, since the other tests would otherwise
    // trust a faulty table.
    ASSERT_EQ(table.size(), 248u);
    EXPECT_EQ(std::count_if(table.begin(), table.end(), [](auto v) { return v % 2 == 0; }), 180);
    EXPECT_EQ(std::vector<std::uint64_t>(table.begin(), table.begin() + 14),
              (std::vector<std::uint64_t>{200, 208, 210, 216, 220, 224, 225, 231, 234, 240, 242, 243, 245, 250}));
    EXPECT_EQ(std::vector<std::uint64_t>(table.end() - 8, table.end()),
              (std::vector<std::uint64_t>{1911, 1920, 1925, 1936, 1944, 1950, 1960, 1980}));
}

// Every side in range lands on exactly the smallest 13-smooth length >= it,
// so the engine's table holds exactly the 13-smooth lengths.
TEST(FftFriendlySize, EverySideInRangeMatchesTheReference)
{
    for (std::uint64_t n = 200; n <= 1980; ++n) {
        ASSERT_EQ(nextFftFriendlyHeight(n), referenceNext(n, false)) << "n = " << n;
        ASSERT_EQ(nextFftFriendlyWidth(n), referenceNext(n, true)) << "n = " << n;
    }
}

TEST(FftFriendlySize, StartPositionsAreTheFirstLengthOfEachBand)
{
    auto table = referenceTable();
    for (std::uint64_t k = 0; k < 36; ++k) {
        // Bands are 50 wide, and the last one starts at 200 + 50 * 35 = 1950. Band 1 starts at
        // 250, which is entry 13 of the table.
        std::uint64_t bandStart = 200 + 50 * k;
        auto expected = std::lower_bound(table.begin(), table.end(), bandStart) - table.begin();
        EXPECT_EQ(fftSizeTableIndex(bandStart), expected) << "band " << k;
    }
    // The start never lies past the answer, for any side in range.
    for (std::uint64_t n = 200; n <= 1980; ++n) EXPECT_LE(table[fftSizeTableIndex(n)], referenceNext(n, false));
}

TEST(FftFriendlySize, RangeBoundaries)
{
    EXPECT_FALSE(isFftTableRange(199));
    EXPECT_TRUE(isFftTableRange(200));
    EXPECT_TRUE(isFftTableRange(1980));
    EXPECT_FALSE(isFftTableRange(1981));
}

struct SideCase {
    std::uint64_t n;
    std::uint64_t width;
    std::uint64_t height;
};

class FftFriendlySideTest : public testing::TestWithParam<SideCase> {};

TEST_P(FftFriendlySideTest, WidthAndHeight)
{
    const SideCase& c = GetParam();
    EXPECT_EQ(nextFftFriendlyWidth(c.n), c.width);
    EXPECT_EQ(nextFftFriendlyHeight(c.n), c.height);
    EXPECT_EQ(nextFftFriendlySize({c.n, c.n}), (GeneralSize<std::size_t>{c.width, c.height}));
}

// The odd lengths 225, 243 and 1029 show the difference between the sides: 1025 gives height 1029
// = 3 * 7^3 but width 1040. The values 199 and 1981 lie just outside the table and pass through.
INSTANTIATE_TEST_SUITE_P(EdgeTable, FftFriendlySideTest,
                         testing::Values(SideCase{0, 0, 0}, SideCase{1, 1, 1}, SideCase{199, 199, 199},
                                         SideCase{200, 200, 200}, SideCase{201, 208, 208}, SideCase{209, 210, 210},
                                         SideCase{225, 234, 225}, SideCase{243, 250, 243}, SideCase{1021, 1024, 1024},
                                         SideCase{1025, 1040, 1029}, SideCase{1961, 1980, 1980},
                                         SideCase{1980, 1980, 1980}, SideCase{1981, 1981, 1981},
                                         SideCase{4096, 4096, 4096}));

TEST(FftFriendlySize, SidesAreRaisedIndependently)
{
    // A side out of range does not stop the other from being raised: 5000 stays while 201 becomes
    // 208.
    EXPECT_EQ(nextFftFriendlySize({1000, 1021}), (GeneralSize<std::size_t>{1000, 1024}));
    EXPECT_EQ(nextFftFriendlySize({225, 225}), (GeneralSize<std::size_t>{234, 225}));
    EXPECT_EQ(nextFftFriendlySize({5000, 201}), (GeneralSize<std::size_t>{5000, 208}));
}
