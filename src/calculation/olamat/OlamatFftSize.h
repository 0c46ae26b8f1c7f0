#pragma once
// The overlap-add engine's FFT size: any size of at least window + PSF - 1
// gives the same linear convolution, so it takes the cheapest one by measured
// cost among the first few 2-3-5-7-smooth lengths per axis. Only this engine
// chooses this way; other callers keep the FFT-friendly table.

#include <cstddef>
#include <cstdint>

#include "interface/GeneralSize.h"
#include "platform/FftwPlans.h"

// Whether n has no prime factor above 7.
bool isSevenSmooth(std::uint64_t n);
// The first `count` seven-smooth lengths >= n.
std::uint64_t nthSevenSmoothFrom(std::uint64_t n, int count);

// Measured once per (size, planning) and kept for the process; safe from any thread.
template <typename T>
GeneralSize<std::size_t> olamatFftSize(const GeneralSize<std::size_t>& minimum, FftwPlanning planning);
