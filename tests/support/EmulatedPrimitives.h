#pragma once
// The emulated device's launchers of the primitive kernels (PrimitiveBodies.h),
// added to the emulated launch table.

#include "cuda/KernelLaunchTable.h"

void addEmulatedPrimitives(KernelLaunchTable& table);
