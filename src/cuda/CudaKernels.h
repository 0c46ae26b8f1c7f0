#pragma once
// Fills the launch table of the six device modules (KernelLaunchTable.h) and
// hands the fill launchers to the platform's CUDA runtime layer, which cannot
// include this folder. Without the toolkit the table stays empty.

// Idempotent; called by the engine set before it may switch to the device.
void installCudaKernels();
