#pragma once
// Marks a kernel's per-thread body: compiled for the device by nvcc and as a
// plain inline function by g++, so the tests' emulated device runs the same code.

#ifdef __CUDACC__
#define VELK_KERNEL_BODY __host__ __device__ inline
#else
#define VELK_KERNEL_BODY inline
#endif
