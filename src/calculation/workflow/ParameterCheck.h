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

// The record against the image it will run on: a PSF side longer than the
// image's longer side, and an overlap so close to 1 that the window grid of
// the image would need more windows than pixels, are refused before any work.
// Throws Status("Incorrect configuration parameters", "<field> ...").
template <typename T>
void checkImageGeometry(const CalculationParameters<T>& parameters, const GeneralSize<std::size_t>& imageSize);

// A kernel list as the deconvolution reads it: 1 or 3 grids, each of
// columns x rows >= 1 non-empty one-channel kernels, one grid size and one
// kernel size throughout, all finite, each summing to more than 0 and to
// no more than T holds.
// Throws Status("Incorrect parameters", ...).
template <typename T>
void checkKernelList(const std::deque<ImageGrid<T>>& kernels);
