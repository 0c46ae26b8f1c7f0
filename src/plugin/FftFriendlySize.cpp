/*
 * Turns a transform length into a starting position for a table search, using one precomputed
 * entry per 50 lengths.
 */
#include "plugin/FftFriendlySize.h"

#include <array>

namespace {

// Entry k: position of the first table length >= 200 + 50k.
constexpr std::array<std::uint16_t, 36> searchStarts = {0,   13,  26,  37,  50,  59,  68,  78,  86,  95,  102, 111,
                                                        118, 126, 133, 138, 144, 151, 158, 163, 169, 175, 181, 186,
                                                        192, 197, 202, 207, 212, 217, 222, 226, 232, 236, 240, 245};

}  // namespace

bool isFftTableRange(std::uint64_t n)
{
    return n >= 200 && n <= 1980;
}

std::uint16_t fftSizeTableIndex(std::uint64_t n)
{
    // For n = 430, (430 - 200) / 50 = 4 yields 50; n = 1980 reaches index 35, the last entry.
    return searchStarts[(n - 200) / 50];
}
