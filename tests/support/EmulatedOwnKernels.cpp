/*
 * The constructor saves the three global launcher tables and replaces them with lambdas that run
 * the kernel bodies in plain host loops; the destructor puts the saved tables back. Each lambda
 * goes through runLine or runPlane, which count the launch, walk the rounded-up grid and call the
 * body only for indexes in range. Launches run to the end before they return, and report success
 * with 0.
 */
#include "support/EmulatedOwnKernels.h"

#include <cstdint>

#include "cuda/OwnKernelBodies.h"

namespace {

// Block edges for the rounding in runLine and runPlane; a plane block is 16 on each side.
constexpr std::uint64_t lineBlock = 256;
constexpr std::uint64_t planeBlock = 16;

// Every thread of the rounded-up 1-D grid; the kernel's guard keeps i < n.
template <typename Body>
int runLine(std::uint64_t n, Body body)
{
    ++EmulatedOwnKernels::launches;
    // Rounds up to whole blocks: n = 300 gives 512 threads, of which the last 212 do nothing. With
    // n = 0 there are no threads, yet the launch has been counted.
    const std::uint64_t threads = (n + lineBlock - 1) / lineBlock * lineBlock;
    for (std::uint64_t i = 0; i < threads; ++i)
        if (i < n) body(i);
    return 0;
}

// Rounds each side up on its own: a 20 x 10 plane becomes 32 x 16, and the body runs for 200 of
// the 512 pairs, row by row with x fastest.
template <typename Body>
int runPlane(std::uint64_t width, std::uint64_t height, Body body)
{
    ++EmulatedOwnKernels::launches;
    const std::uint64_t columns = (width + planeBlock - 1) / planeBlock * planeBlock;
    const std::uint64_t rows = (height + planeBlock - 1) / planeBlock * planeBlock;
    for (std::uint64_t y = 0; y < rows; ++y)
        for (std::uint64_t x = 0; x < columns; ++x)
            if (x < width && y < height) body(x, y);
    return 0;
}

// Builds the table for one element type. The outer lambdas capture nothing; the inner ones may
// capture the arguments by reference because the loop finishes before the launcher returns.
template <typename T>
OwnKernelLaunchers<T> emulated()
{
    OwnKernelLaunchers<T> launchers;
    launchers.threshold = [](const T* source, T* destination, std::uint64_t n, T level, bool lower, T value) {
        return runLine(n, [&](std::uint64_t i) { thresholdBody(source, destination, i, level, lower, value); });
    };
    launchers.rowCorrelation = [](const T* source, std::int64_t stride, T* destination, std::uint64_t width,
                                  std::uint64_t height, const T* kernel, std::int64_t length, std::int64_t anchor) {
        // The height bounds the grid only; the body gets the stride for the source and the width
        // for the destination.
        return runPlane(width, height, [&](std::uint64_t x, std::uint64_t y) {
            rowCorrelationBody(source, stride, destination, width, kernel, length, anchor, x, y);
        });
    };
    launchers.columnCorrelation = [](const T* source, std::int64_t stride, T* destination, std::uint64_t width,
                                     std::uint64_t height, const T* kernel, std::int64_t length, std::int64_t anchor) {
        return runPlane(width, height, [&](std::uint64_t x, std::uint64_t y) {
            columnCorrelationBody(source, stride, destination, width, kernel, length, anchor, x, y);
        });
    };
    launchers.planeCorrelation = [](const T* source, std::int64_t stride, T* destination, std::uint64_t width,
                                    std::uint64_t height, const T* kernel, std::int64_t kernelWidth,
                                    std::int64_t kernelHeight, std::int64_t anchorX, std::int64_t anchorY) {
        return runPlane(width, height, [&](std::uint64_t x, std::uint64_t y) {
            planeCorrelationBody(source, stride, destination, width, kernel, kernelWidth, kernelHeight, anchorX,
                                 anchorY, x, y);
        });
    };
    launchers.maxPass = [](const T* source, std::uint64_t n, T* destination) {
        // One output for each chunk, rounded up: two full chunks and one element more give 3
        // outputs. The body gets n besides the output index, as the last chunk can be short; n = 0
        // gives no outputs.
        const std::uint64_t outputs = (n + maxPassChunk - 1) / maxPassChunk;
        return runLine(outputs, [&](std::uint64_t i) { maxPassBody(source, n, destination, i); });
    };
    return launchers;
}

// These launchers are not made per element type: the conversions join float and double, and dilate
// works on float alone.
OwnImageKernelLaunchers emulatedImage()
{
    OwnImageKernelLaunchers launchers;
    launchers.toFloat = [](const double* source, float* destination, std::uint64_t n) {
        return runLine(n, [&](std::uint64_t i) { convertBody(source, destination, i); });
    };
    launchers.fromFloat = [](const float* source, double* destination, std::uint64_t n) {
        return runLine(n, [&](std::uint64_t i) { convertBody(source, destination, i); });
    };
    launchers.dilate = [](const float* source, float* destination, std::uint64_t width, std::uint64_t height,
                          const unsigned char* mask, std::uint64_t maskWidth, std::uint64_t maskHeight,
                          std::uint64_t anchorX, std::uint64_t anchorY) {
        return runPlane(width, height, [&](std::uint64_t x, std::uint64_t y) {
            // Sizes and anchors go to the body as signed values, while the thread's x and y stay
            // unsigned.
            dilateReplicateBody(source, destination, static_cast<std::int64_t>(width),
                                static_cast<std::int64_t>(height), mask, static_cast<std::int64_t>(maskWidth),
                                static_cast<std::int64_t>(maskHeight), static_cast<std::int64_t>(anchorX),
                                static_cast<std::int64_t>(anchorY), x, y);
        });
    };
    return launchers;
}

}  // namespace

// The initializer list copies the current tables before the body overwrites them. The launches
// counter is static and is not reset here, so a test that needs its own count compares it before
// and after.
EmulatedOwnKernels::EmulatedOwnKernels()
    : previousFloat(ownKernelLaunchers<float>()),
      previousDouble(ownKernelLaunchers<double>()),
      previousImage(ownImageKernelLaunchers())
{
    ownKernelLaunchers<float>() = emulated<float>();
    ownKernelLaunchers<double>() = emulated<double>();
    ownImageKernelLaunchers() = emulatedImage();
}

// Puts back the tables this object found, so nested objects have to end in the reverse order of
// their making.
EmulatedOwnKernels::~EmulatedOwnKernels()
{
    ownKernelLaunchers<float>() = previousFloat;
    ownKernelLaunchers<double>() = previousDouble;
    ownImageKernelLaunchers() = previousImage;
}
