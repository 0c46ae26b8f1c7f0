#pragma once
// The device kernels the Fourier, overlap-add and deconvolution engines launch
// themselves, behind a table of launch functions per element type. The table
// is empty until a device build or the tests' emulated device fills it; an
// empty entry answers "no device". Each body is the work of one element.

#include <cstddef>
#include <cstdint>

namespace step_bodies {

// Element (column, row) of a top-left copy: rows x columns of the source,
// each row at its stride.
template <typename T>
inline void copy(const T* source, std::size_t sourceStride, T* target, std::size_t targetStride, std::size_t column,
                 std::size_t row)
{
    target[row * targetStride + column] = source[row * sourceStride + column];
}

// Element (x, y) of target image z: source image z at the top-left, zeros elsewhere.
template <typename T>
inline void pad(const T* source, std::size_t sourceWidth, std::size_t sourceHeight, T* target, std::size_t targetWidth,
                std::size_t targetHeight, std::size_t x, std::size_t y, std::size_t z)
{
    const bool inside = x < sourceWidth && y < sourceHeight;
    target[(z * targetHeight + y) * targetWidth + x] = inside ? source[(z * sourceHeight + y) * sourceWidth + x] : T(0);
}

template <typename T>
inline void divideConst(T* data, std::size_t i, T value)
{
    data[i] = data[i] / value;
}

// x moves on along its last change by alpha, clipped at 0; xPrev keeps x.
template <typename T>
inline void lucyRichardsonStep(T* xPrev, T* x, std::size_t i, T alpha)
{
    const T current = x[i];
    const T t = alpha * (current - xPrev[i]) + current;
    xPrev[i] = current;
    x[i] = t < T(0) ? T(0) : t;
}

// image / (1 + lambda prior), prior left holding the divisor.
template <typename T>
inline void gradTvPrior(T* prior, T* image, std::size_t i, T lambda)
{
    const T d = prior[i] * lambda + T(1);
    image[i] = image[i] / d;
    prior[i] = d;
}

}  // namespace step_bodies

template <typename T>
struct StepLaunchers {
    int (*copy)(const T* source, std::size_t sourceStride, T* target, std::size_t targetStride, std::size_t rows,
                std::size_t columns) = nullptr;
    // count images of the target's size, each the source image at its top-left.
    int (*pad)(const T* source, std::size_t sourceWidth, std::size_t sourceHeight, std::size_t count, T* target,
               std::size_t targetWidth, std::size_t targetHeight) = nullptr;
    int (*divideConst)(T* data, std::size_t n, T value) = nullptr;
    int (*lucyRichardsonStep)(T* xPrev, T* x, std::size_t n, T alpha) = nullptr;
    int (*gradTvPrior)(T* prior, T* image, std::size_t n, T lambda) = nullptr;
};

void setStepLaunchers(const StepLaunchers<float>& floats, const StepLaunchers<double>& doubles);
template <typename T>
StepLaunchers<T> stepLaunchers();

// The launches, each checked: a missing launcher or a refused launch throws
// Status "CUDA error"; nothing to do launches nothing.
template <typename T>
void launchCopy(const T* source, std::size_t sourceStride, T* target, std::size_t targetStride, std::size_t rows,
                std::size_t columns);
template <typename T>
void launchPad(const T* source, std::size_t sourceWidth, std::size_t sourceHeight, std::size_t count, T* target,
               std::size_t targetWidth, std::size_t targetHeight);
template <typename T>
void launchDivideConst(T* data, std::size_t n, T value);
template <typename T>
void launchLucyRichardsonStep(T* xPrev, T* x, std::size_t n, T alpha);
template <typename T>
void launchGradTvPrior(T* prior, T* image, std::size_t n, T lambda);
