#pragma once
// The nvcc-built launchers of the engines' own kernels (OwnKernels.cu).

#include "cuda/OwnKernelLaunchers.h"

OwnKernelLaunchers<float> deviceOwnKernelLaunchersFloat();
OwnKernelLaunchers<double> deviceOwnKernelLaunchersDouble();
OwnImageKernelLaunchers deviceOwnImageKernelLaunchers();
