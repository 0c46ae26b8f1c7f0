#pragma once
// Checked wrappers of the CUDA runtime calls the plug-in makes. A failed call
// writes an error-log line and throws Status "CUDA error".

#include <cstddef>
#include <cstdint>

// Throws Status {"CUDA error", runtime text, status} for any status but 0.
void checkCudaStatus(int status);

void* gpuMalloc(std::size_t bytes);
void gpuZero(void* block, std::size_t bytes);
void gpuCopyToHost(const void* source, std::size_t bytes, void* destination);
void gpuCopyToDevice(const void* source, std::size_t bytes, void* destination);
void gpuCopyOnDevice(const void* source, std::size_t bytes, void* destination);
void gpuFree(void* block);
void gpuSynchronize();
std::size_t gpuFreeMemory();
// The fills report a failed launch only through their result.
int gpuFill(float* block, std::size_t n, float value);
int gpuFill(double* block, std::size_t n, double value);
// Pair k = row * cols + col of the window-index table gets (col, row).
int gpuFillIndexes(std::uint64_t* table, std::size_t cols, std::size_t rows);
