/*
 * Runs the step kernels' bodies in host loops behind the launcher signatures. The constructor
 * clears the shared counter and the armed failure, then installs one set of launchers for float
 * and one for double. Each launcher calls begin first and touches no data if that returns a
 * status.
 */
#include "support/EmulatedStepKernels.h"

#include <atomic>

namespace {

// Shared by the launchers, which are plain functions without an object; atomic, so launches from
// several threads count correctly.
std::atomic<int> launchCount{0};
std::atomic<int> failure{0};

// Counts the launch even when it is to fail. The exchange reads and clears the failure in one
// step, so one armed status fails exactly one launch.
int begin()
{
    ++launchCount;
    return failure.exchange(0);
}

template <typename T>
int copy(const T* source, std::size_t sourceStride, T* target, std::size_t targetStride, std::size_t rows,
         std::size_t columns)
{
    if (const int status = begin()) return status;
    for (std::size_t row = 0; row < rows; ++row)
        for (std::size_t column = 0; column < columns; ++column)
            step_bodies::copy(source, sourceStride, target, targetStride, column, row);
    return 0;
}

// Loops over the target's size, not the source's, so the body also visits the elements outside the
// source: two images padded to 5 x 4 make 40 calls.
template <typename T>
int pad(const T* source, std::size_t sourceWidth, std::size_t sourceHeight, std::size_t count, T* target,
        std::size_t targetWidth, std::size_t targetHeight)
{
    if (const int status = begin()) return status;
    for (std::size_t z = 0; z < count; ++z)
        for (std::size_t y = 0; y < targetHeight; ++y)
            for (std::size_t x = 0; x < targetWidth; ++x)
                step_bodies::pad(source, sourceWidth, sourceHeight, target, targetWidth, targetHeight, x, y, z);
    return 0;
}

template <typename T>
int divideConst(T* data, std::size_t n, T value)
{
    if (const int status = begin()) return status;
    for (std::size_t i = 0; i < n; ++i) step_bodies::divideConst(data, i, value);
    return 0;
}

template <typename T>
int lucyRichardsonStep(T* xPrev, T* x, std::size_t n, T alpha)
{
    if (const int status = begin()) return status;
    for (std::size_t i = 0; i < n; ++i) step_bodies::lucyRichardsonStep(xPrev, x, i, alpha);
    return 0;
}

template <typename T>
int gradTvPrior(T* prior, T* image, std::size_t n, T lambda)
{
    if (const int status = begin()) return status;
    for (std::size_t i = 0; i < n; ++i) step_bodies::gradTvPrior(prior, image, i, lambda);
    return 0;
}

template <typename T>
StepLaunchers<T> hostLaunchers()
{
    // Filled by position, so the order must match the fields of StepLaunchers.
    return {&copy<T>, &pad<T>, &divideConst<T>, &lucyRichardsonStep<T>, &gradTvPrior<T>};
}

}  // namespace

EmulatedStepKernels::EmulatedStepKernels()
{
    launchCount = 0;
    failure = 0;
    setStepLaunchers(hostLaunchers<float>(), hostLaunchers<double>());
}

// Installs empty launchers rather than those in place before, so these objects do not nest.
EmulatedStepKernels::~EmulatedStepKernels()
{
    setStepLaunchers({}, {});
}

int EmulatedStepKernels::launches()
{
    return launchCount;
}

// Arming again before a launch replaces the earlier status.
void EmulatedStepKernels::failNext(int status)
{
    failure = status;
}
