#pragma once
// Lengths whose prime factors are all small make fast transforms.

#include <cstdint>

// True exactly for 200 <= n <= 1980, the range of the table of lengths.
bool isFftTableRange(std::uint64_t n);
// Where the search for n starts in the table; n must be in range.
std::uint16_t fftSizeTableIndex(std::uint64_t n);
