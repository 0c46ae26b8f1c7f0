#pragma once
// Lengths whose prime factors are all small make fast transforms.

#include <cstddef>
#include <cstdint>

#include "interface/GeneralSize.h"

// True exactly for 200 <= n <= 1980, the range of the table of lengths.
bool isFftTableRange(std::uint64_t n);
// Where the search for n starts in the table; n must be in range.
std::uint16_t fftSizeTableIndex(std::uint64_t n);

// The smallest even table length >= n; n itself outside the table's range.
std::uint64_t nextFftFriendlyWidth(std::uint64_t n);
// The smallest table length >= n; n itself outside the table's range.
std::uint64_t nextFftFriendlyHeight(std::uint64_t n);
// Width and height raised by the two rules above.
GeneralSize<std::size_t> nextFftFriendlySize(const GeneralSize<std::size_t>& size);
