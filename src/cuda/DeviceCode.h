#pragma once
// One function is both the per-thread work of a device kernel (nvcc) and a
// plain inline function (g++), which the tests' emulated device runs for every
// thread of the same grid. Bodies take raw pointers and 64-bit indices only.

#include <cstdint>

#ifdef __CUDACC__
#define VELK_DEVICE __host__ __device__ inline
#else
#define VELK_DEVICE inline
#endif

using u64 = std::uint64_t;

// Threads of different patches add into one element: the hardware atomic on
// the device (native for float and double from compute 6.0 on), a plain add
// on the emulated device, which runs one thread at a time.
template <typename T>
VELK_DEVICE void addAtomically(T* at, T value)
{
#ifdef __CUDA_ARCH__
    atomicAdd(at, value);
#else
    *at += value;
#endif
}

template <typename T>
VELK_DEVICE T smaller(T a, T b)
{
    return b < a ? b : a;
}

// The (re, im) layout of Complex<T>, float2 and double2, aligned as the
// latter so a product is written back as one store.
template <typename T>
struct alignas(2 * sizeof(T)) ComplexPair {
    T x;
    T y;
};
