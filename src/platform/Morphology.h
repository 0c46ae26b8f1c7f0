#pragma once
// Grey-level dilation of one-channel 32-bit float planes by a byte mask, with
// the image edge replicated. It has the shape of the vendor primitives it
// replaces: a state sized and initialised per call, and int status codes
// (0 success, negative failure) that callers report as they are.

#include <cstddef>

namespace morphology {

inline constexpr int Success = 0;
inline constexpr int SizeError = -6;
inline constexpr int NullPointerError = -8;
inline constexpr int StepError = -14;
inline constexpr int AnchorError = -34;
inline constexpr int ZeroMaskError = -59;

// Bytes of state for rows of up to rowWidth values and a maskWidth x maskHeight mask.
int stateSize(int rowWidth, int maskWidth, int maskHeight, std::size_t* bytes);

// Fills state (of stateSize bytes, aligned for int) from the mask: element
// (i, j) is mask[i + j * maskWidth]; its non-zero cells form the element,
// laid with (anchorX, anchorY) over the pixel being computed. A mask without
// a non-zero cell is refused.
int init(int rowWidth, const unsigned char* mask, int maskWidth, int maskHeight, int anchorX, int anchorY, void* state);

// dst(x, y) = max over the element's cells (i, j) of
// src(clamp(x + i - anchorX, 0, width - 1), clamp(y + j - anchorY, 0, height - 1)).
// Steps are in bytes. src and dst may be the same plane: every value is
// computed from the source as it was before the call.
int dilateBorderReplicate(const float* src, std::ptrdiff_t srcStep, float* dst, std::ptrdiff_t dstStep, int width,
                          int height, const void* state);

}  // namespace morphology
