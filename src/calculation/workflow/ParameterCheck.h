#pragma once
// The check every workflow operation runs on the caller's record, its image
// and its kernels before any step reads them: values the steps would loop
// on, divide by or index with are refused with a message naming the field.

#include <cstdint>
#include <deque>

#include "interface/CalculationParameters.h"
#include "interface/ImageGrid.h"

// Which steps will read the record; each reads its own fields.
enum class WorkflowOperation { Deblur, MotionEstimation, LensEstimation, Deconvolution };

// Throws Status("Incorrect configuration parameters", "<field> ...").
template <typename T>
void checkParameters(const CalculationParameters<T>& parameters, WorkflowOperation operation, std::uint32_t sampleBits);

// A kernel list as the deconvolution reads it: 1 or 3 grids, each of
// columns x rows >= 1 non-empty one-channel kernels, one grid size and one
// kernel size throughout, all
// finite. Throws Status("Incorrect parameters", ...).
template <typename T>
void checkKernelList(const std::deque<ImageGrid<T>>& kernels);
