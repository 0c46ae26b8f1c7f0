/*
 * Fills the primitive entries of a launch table with lambdas that run the kernel bodies on the
 * host. The grid comes from linearLaunch and planeLaunch, so the launch geometry itself is
 * exercised along with the bodies. Each launcher goes through runLine or runPlane, finishes before
 * it returns and answers 0. Nothing is stored here: the caller owns the table.
 */
#include "support/EmulatedPrimitives.h"

#include <cstdint>

#include "cuda/LaunchGeometry.h"
#include "cuda/PrimitiveBodies.h"

namespace {

// Every thread of the real launch's rounded-up grid, one at a time; the kernel's guard keeps i < n.
template <typename Body>
int runLine(std::uint64_t n, Body body)
{
    // The grid counts blocks, so it is multiplied by the block size to get threads. If the
    // geometry came out too small, the last elements would stay unwritten and the results would
    // show it.
    const std::uint64_t threads = linearLaunch(n).grid[0] * linearBlock;
    for (std::uint64_t i = 0; i < threads; ++i)
        if (i < n) body(i);
    return 0;
}

// Same scheme in two dimensions: grid[0] counts blocks across and grid[1] blocks down. Threads
// beyond the width or the height are skipped, so a body never gets a pair outside the plane.
template <typename Body>
int runPlane(std::uint64_t width, std::uint64_t height, Body body)
{
    const LaunchGeometry g = planeLaunch(width, height);
    const std::uint64_t columns = g.grid[0] * planeBlock;
    const std::uint64_t rows = g.grid[1] * planeBlock;
    for (std::uint64_t y = 0; y < rows; ++y)
        for (std::uint64_t x = 0; x < columns; ++x)
            if (x < width && y < height) body(x, y);
    return 0;
}

// Sets the threshold, the three correlations and the max pass for one element type, and leaves the
// other entries of m as they are.
template <typename T>
void addLaunchers(ModuleLaunches<T>& m)
{
    m.mask.threshold = [](const T* source, T* destination, std::uint64_t n, T level, bool lower, T value) {
        return runLine(n, [&](std::uint64_t i) { thresholdBody(source, destination, i, level, lower, value); });
    };
    m.filter.rowCorrelation = [](const T* source, std::int64_t stride, T* destination, std::uint64_t width,
                                 std::uint64_t height, const T* kernel, std::int64_t length, std::int64_t anchor) {
        // Capturing by reference is fine here, since runPlane calls the body only before it
        // returns.
        return runPlane(width, height, [&](std::uint64_t x, std::uint64_t y) {
            rowCorrelationBody(source, stride, destination, width, kernel, length, anchor, x, y);
        });
    };
    m.filter.columnCorrelation = [](const T* source, std::int64_t stride, T* destination, std::uint64_t width,
                                    std::uint64_t height, const T* kernel, std::int64_t length, std::int64_t anchor) {
        return runPlane(width, height, [&](std::uint64_t x, std::uint64_t y) {
            columnCorrelationBody(source, stride, destination, width, kernel, length, anchor, x, y);
        });
    };
    m.filter.planeCorrelation = [](const T* source, std::int64_t stride, T* destination, std::uint64_t width,
                                   std::uint64_t height, const T* kernel, std::int64_t kernelWidth,
                                   std::int64_t kernelHeight, std::int64_t anchorX, std::int64_t anchorY) {
        // Calls the body once for each destination pixel; the kernel's size and anchor are handed
        // on unchanged, and height serves only to bound the grid.
        return runPlane(width, height, [&](std::uint64_t x, std::uint64_t y) {
            planeCorrelationBody(source, stride, destination, width, kernel, kernelWidth, kernelHeight, anchorX,
                                 anchorY, x, y);
        });
    };
    m.misc.maxPass = [](const T* source, std::uint64_t n, T* destination) {
        // Rounds up so that a partial last chunk gets an output too: one element more than a full
        // chunk gives 2 outputs. The launch is sized by outputs, not by n.
        const std::uint64_t outputs = (n + maxPassChunk - 1) / maxPassChunk;
        return runLine(outputs, [&](std::uint64_t i) { maxPassBody(source, n, destination, i); });
    };
}

}  // namespace

// Overwrites entries in place, so anything that was set for these primitives before the call is
// lost; other entries keep their values.
void addEmulatedPrimitives(KernelLaunchTable& table)
{
    addLaunchers(table.floats);
    addLaunchers(table.doubles);
    // The conversions and dilate sit in the table itself rather than in a per-type part, because
    // the conversions involve both element types and dilate takes float only.
    table.toFloat = [](const double* source, float* destination, std::uint64_t n) {
        return runLine(n, [&](std::uint64_t i) { convertBody(source, destination, i); });
    };
    table.fromFloat = [](const float* source, double* destination, std::uint64_t n) {
        return runLine(n, [&](std::uint64_t i) { convertBody(source, destination, i); });
    };
    table.dilate = [](const float* source, float* destination, std::uint64_t width, std::uint64_t height,
                      const unsigned char* mask, std::uint64_t maskWidth, std::uint64_t maskHeight,
                      std::uint64_t anchorX, std::uint64_t anchorY) {
        return runPlane(width, height, [&](std::uint64_t x, std::uint64_t y) {
            // The body takes signed sizes and anchors, hence the casts from the launcher's
            // unsigned arguments.
            dilateReplicateBody(source, destination, static_cast<std::int64_t>(width),
                                static_cast<std::int64_t>(height), mask, static_cast<std::int64_t>(maskWidth),
                                static_cast<std::int64_t>(maskHeight), static_cast<std::int64_t>(anchorX),
                                static_cast<std::int64_t>(anchorY), x, y);
        });
    };
}
