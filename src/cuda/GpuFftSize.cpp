/*
 * Raises image sizes to nearby lengths from a sorted table whose entries have no prime factor
 * above 7, which FFT libraries handle fast. A bucket index built at start-up gives the place to
 * begin, and a short walk finds the length. Widths must also come out even; heights need not.
 */
#include "cuda/GpuFftSize.h"

namespace gpu_fft_size {

// Must stay ascending and end with 4096, since both the bucket build and the walk in raise rely on
// it to stop.
const std::array<std::uint16_t, 182> lengths = {
    200,  210,  216,  224,  225,  240,  243,  245,  250,  252,  256,  270,  280,  288,  294,  300,  315,  320,  324,
    336,  343,  350,  360,  375,  378,  384,  392,  400,  405,  420,  432,  441,  448,  450,  480,  486,  490,  500,
    504,  512,  525,  540,  560,  567,  576,  588,  600,  625,  630,  640,  648,  672,  675,  686,  700,  720,  729,
    735,  750,  756,  768,  784,  800,  810,  840,  864,  875,  882,  896,  900,  945,  960,  972,  980,  1000, 1008,
    1024, 1029, 1050, 1080, 1120, 1125, 1134, 1152, 1176, 1200, 1215, 1225, 1250, 1260, 1280, 1296, 1323, 1344, 1350,
    1372, 1400, 1440, 1458, 1470, 1500, 1512, 1536, 1568, 1575, 1600, 1620, 1680, 1701, 1715, 1728, 1750, 1764, 1792,
    1800, 1875, 1890, 1920, 1944, 1960, 2000, 2016, 2025, 2048, 2058, 2100, 2160, 2187, 2205, 2240, 2250, 2268, 2304,
    2352, 2400, 2401, 2430, 2450, 2500, 2520, 2560, 2592, 2625, 2646, 2688, 2700, 2744, 2800, 2835, 2880, 2916, 2940,
    3000, 3024, 3072, 3087, 3125, 3136, 3150, 3200, 3240, 3360, 3375, 3402, 3430, 3456, 3500, 3528, 3584, 3600, 3645,
    3675, 3750, 3780, 3840, 3888, 3920, 3969, 4000, 4032, 4050, 4096};

namespace {

constexpr std::uint64_t first = 200;
constexpr std::uint64_t last = 4096;
constexpr std::uint64_t bucketWidth = 50;
// (4096 - 200) / 50 + 1 = 78 buckets; the largest length looked up, 4095, falls in the last one,
// index 77.
constexpr std::size_t bucketCount = (last - first) / bucketWidth + 1;

// Bucket b starts at the first length >= 200 + 50 b, so a search never walks
// more than one bucket.
const std::array<std::uint8_t, bucketCount> buckets = [] {
    std::array<std::uint8_t, bucketCount> table{};
    // Carried over from bucket to bucket, as the bucket starts only rise; one pass over the table
    // fills them all.
    std::size_t position = 0;
    for (std::size_t b = 0; b < bucketCount; ++b) {
        while (lengths[position] < first + bucketWidth * b) ++position;
        // Fits in 8 bits because the table has 182 entries; a table longer than 256 would need a
        // wider type.
        table[b] = static_cast<std::uint8_t>(position);
    }
    return table;
}();

std::uint64_t raise(std::uint64_t n, bool even)
{
    // Lengths outside the table's range come back unchanged, even an odd width.
    if (n <= first || n >= last) return n;
    // For n = 241 the bucket is 41 / 50 = 0, so the walk starts at 200. It stops at 243 for a
    // height, but passes the odd 243 and 245 and stops at 250 for a width.
    std::size_t position = buckets[(n - first) / bucketWidth];
    // 4096 ends the table and is even, so the walk stops inside it.
    while (lengths[position] < n || (even && lengths[position] % 2 != 0)) ++position;
    return lengths[position];
}

}  // namespace

std::uint64_t friendlyWidth(std::uint64_t width)
{
    return raise(width, true);
}

std::uint64_t friendlyHeight(std::uint64_t height)
{
    return raise(height, false);
}

}  // namespace gpu_fft_size

// The sides are raised independently, so 241 x 241 becomes 250 x 243; neither side ever shrinks.
GeneralSize<std::size_t> gpuFftFriendlySize(const GeneralSize<std::size_t>& size)
{
    return {gpu_fft_size::friendlyWidth(size.width), gpu_fft_size::friendlyHeight(size.height)};
}
