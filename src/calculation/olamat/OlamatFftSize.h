#pragma once
// The overlap-add engine's FFT size: any size of at least window + PSF - 1
// gives the same linear convolution, so it takes the cheapest one among the
// first few 2-3-5-7-smooth lengths per axis. The cost comes from each
// length's prime factors, never from timing, so the same call picks the same
// frame in every run and its results do not move. Only this engine chooses
// this way; other callers keep the FFT-friendly table.

#include <cstddef>
#include <cstdint>

#include "interface/GeneralSize.h"

// Whether n has no prime factor above 7.
bool isSevenSmooth(std::uint64_t n);
// The first `count` seven-smooth lengths >= n.
std::uint64_t nthSevenSmoothFrom(std::uint64_t n, int count);

// Relative cost of one r2c + c2r pair over a frame of this size, from the
// lengths' prime factors; a pure function of the size.
double olamatFrameCost(const GeneralSize<std::size_t>& frame);

// The frame of least cost among the candidates; the smaller on a tie.
GeneralSize<std::size_t> olamatFftSize(const GeneralSize<std::size_t>& minimum);
