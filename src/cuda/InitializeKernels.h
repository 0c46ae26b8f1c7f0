#pragma once
// Host side of the fill kernels; compiled with nvcc when the toolkit exists.

#include <cstddef>
#include <cstdint>

int launchInitializeKernel(float* block, std::size_t n, float value);
int launchInitializeKernel(double* block, std::size_t n, double value);
int launchInitializeIndexesKernel(std::uint64_t* block, std::size_t width, std::size_t height);
