#pragma once
// The transform sizes of the GPU Fourier engine: sides cuFFT transforms fast.

#include <array>
#include <cstddef>
#include <cstdint>

#include "interface/GeneralSize.h"

namespace gpu_fft_size {

// Every length from 200 to 4096 whose prime factors are 2, 3, 5 and 7 only.
extern const std::array<std::uint16_t, 182> lengths;

// A side between 201 and 4095 raised to the next table length, even for a
// width; other sides unchanged.
std::uint64_t friendlyWidth(std::uint64_t width);
std::uint64_t friendlyHeight(std::uint64_t height);

}  // namespace gpu_fft_size

GeneralSize<std::size_t> gpuFftFriendlySize(const GeneralSize<std::size_t>& size);
