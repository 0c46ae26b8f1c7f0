#pragma once
// Square-pixel resampling of one plane, standing in for the image library's
// resize: each pixel is a unit square and destination pixel j along an axis
// samples the source at (j + 0.5 - shift) / factor - 0.5 (source pixel
// centres on whole numbers). Samples beyond the border repeat the edge.
// Like the library it replaces, it reports failures as status codes and
// works in a caller-owned buffer whose size it states first.

#include <cstddef>

namespace resample {

// Interpolation constants, numbered as the replaced library numbers them.
constexpr int kLinear = 2;
constexpr int kCubic = 4;  // Catmull-Rom: interpolating, exact on linear ramps

// Status codes: 0 is success.
constexpr int kOk = 0;
constexpr int kSizeError = -6;  // a zero width or height
constexpr int kNoMemoryError = -9;
constexpr int kInterpolationError = -22;
constexpr int kFactorError = -23;  // a factor that is not finite and positive

// Bytes of working memory resample() needs for these sizes, into *bytes.
template <typename T>
int bufferSize(std::size_t sourceWidth, std::size_t sourceHeight, std::size_t destinationWidth,
               std::size_t destinationHeight, int interpolation, std::size_t* bytes);

// Resamples the source plane into the destination plane. Strides are in
// elements; buffer holds at least bufferSize() bytes, suitably aligned for
// T and std::size_t (malloc'd memory is).
template <typename T>
int resample(const T* source, std::size_t sourceWidth, std::size_t sourceHeight, std::size_t sourceStride,
             T* destination, std::size_t destinationWidth, std::size_t destinationHeight, std::size_t destinationStride,
             double xFactor, double yFactor, double xShift, double yShift, int interpolation, unsigned char* buffer);

}  // namespace resample
