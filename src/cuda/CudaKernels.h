#pragma once
// Hands the device kernels' launch functions to the platform's CUDA runtime
// layer, which cannot include this folder.

// Idempotent; called by the engine set before it may switch to the device.
void installCudaKernels();
