#pragma once
// Each nvcc-built device module adds its launch functions to the table
// (installCudaKernels); defined only when the toolkit was found.

struct KernelLaunchTable;

void addMathEngineKernels(KernelLaunchTable& table);
void addMaskEngineKernels(KernelLaunchTable& table);
void addPatchEngineKernels(KernelLaunchTable& table);
void addMiscEngineKernels(KernelLaunchTable& table);
void addFilterEngineKernels(KernelLaunchTable& table);
void addDeconvolutionEngineKernels(KernelLaunchTable& table);
