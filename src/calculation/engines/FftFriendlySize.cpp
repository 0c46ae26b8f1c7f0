/*
 * Rounds transform lengths up to the nearest entry of a sorted table. The two public one-side
 * functions differ only in whether odd entries are skipped, and both go through nextTableLength,
 * which checks the range, takes a start position from searchStarts and scans upward. The tables
 * are constant, so calls share no mutable state. The table's ends, the range check and
 * searchStarts depend on each other and must change together.
 */
#include "calculation/engines/FftFriendlySize.h"

#include <algorithm>
#include <array>

namespace {

// Every length from 200 to 1980 whose prime factors are all at most 13.
constexpr std::array<std::uint16_t, 248> fftSizes = {
    200,  208,  210,  216,  220,  224,  225,  231,  234,  240,  242,  243,  245,  250,  252,  256,  260,  264,
    270,  273,  275,  280,  286,  288,  294,  297,  300,  308,  312,  315,  320,  324,  325,  330,  336,  338,
    343,  350,  351,  352,  360,  363,  364,  375,  378,  384,  385,  390,  392,  396,  400,  405,  416,  420,
    429,  432,  440,  441,  448,  450,  455,  462,  468,  480,  484,  486,  490,  495,  500,  504,  507,  512,
    520,  525,  528,  539,  540,  546,  550,  560,  567,  572,  576,  585,  588,  594,  600,  605,  616,  624,
    625,  630,  637,  640,  648,  650,  660,  672,  675,  676,  686,  693,  700,  702,  704,  715,  720,  726,
    728,  729,  735,  750,  756,  768,  770,  780,  784,  792,  800,  810,  819,  825,  832,  840,  845,  847,
    858,  864,  875,  880,  882,  891,  896,  900,  910,  924,  936,  945,  960,  968,  972,  975,  980,  990,
    1000, 1001, 1008, 1014, 1024, 1029, 1040, 1050, 1053, 1056, 1078, 1080, 1089, 1092, 1100, 1120, 1125, 1134,
    1144, 1152, 1155, 1170, 1176, 1183, 1188, 1200, 1210, 1215, 1225, 1232, 1248, 1250, 1260, 1274, 1280, 1287,
    1296, 1300, 1320, 1323, 1331, 1344, 1350, 1352, 1365, 1372, 1375, 1386, 1400, 1404, 1408, 1430, 1440, 1452,
    1456, 1458, 1470, 1485, 1500, 1512, 1521, 1536, 1540, 1560, 1568, 1573, 1575, 1584, 1600, 1617, 1620, 1625,
    1638, 1650, 1664, 1680, 1690, 1694, 1701, 1715, 1716, 1728, 1750, 1755, 1760, 1764, 1782, 1792, 1800, 1815,
    1820, 1848, 1859, 1872, 1875, 1890, 1911, 1920, 1925, 1936, 1944, 1950, 1960, 1980,
};

static_assert(fftSizes.front() == 200 && fftSizes.back() == 1980);
// The scan returns the first entry that fits, which is the smallest one only while the table
// ascends.
static_assert(std::is_sorted(fftSizes.begin(), fftSizes.end()));

// Entry k: position of the first table length >= 200 + 50k.
constexpr std::array<std::uint16_t, 36> searchStarts = {0,   13,  26,  37,  50,  59,  68,  78,  86,  95,  102, 111,
                                                        118, 126, 133, 138, 144, 151, 158, 163, 169, 175, 181, 186,
                                                        192, 197, 202, 207, 212, 217, 222, 226, 232, 236, 240, 245};

// Linear from the start position: the answer is never more than a few
// entries on, and 1980 (even) ends every search inside the table.
std::uint64_t nextTableLength(std::uint64_t n, bool evenOnly)
{
    // This also keeps the index below valid. Lengths outside the table come back unchanged even
    // when evenOnly is set: 1981 stays 1981.
    if (!isFftTableRange(n)) return n;
    std::size_t i = fftSizeTableIndex(n);
    while (fftSizes[i] < n || (evenOnly && fftSizes[i] % 2 != 0)) ++i;
    return fftSizes[i];
}

}  // namespace

bool isFftTableRange(std::uint64_t n)
{
    return n >= 200 && n <= 1980;
}

std::uint16_t fftSizeTableIndex(std::uint64_t n)
{
    // For n = 601, 401 / 50 = 8 gives position 86, length 600; the scan moves on to 605, or to 616
    // if evenOnly. n = 1980 gives 35, the last entry. Below 200 the unsigned subtraction would
    // wrap.
    return searchStarts[(n - 200) / 50];
}

std::uint64_t nextFftFriendlyWidth(std::uint64_t n)
{
    return nextTableLength(n, true);
}

std::uint64_t nextFftFriendlyHeight(std::uint64_t n)
{
    return nextTableLength(n, false);
}

GeneralSize<std::size_t> nextFftFriendlySize(const GeneralSize<std::size_t>& size)
{
    // Each side is handled alone, so 100 x 601 becomes 100 x 605.
    return {nextFftFriendlyWidth(size.width), nextFftFriendlyHeight(size.height)};
}
