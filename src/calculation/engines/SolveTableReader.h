#pragma once
// How a solution table of the solve engine is read: linear interpolation on
// the record's uniform grid, the first or last segment extended beyond it,
// NaN kept NaN. Shared by the engine and by callers that read a table inside
// their own per-pixel loops, so both give the same values.

#include <cstddef>
#include <cstdint>

#include "interface/RawImage.h"
#include "interface/Status.h"

template <typename T>
class SolveTableReader {
public:
    // Refuses a grid of fewer than two knots or one that does not ascend.
    SolveTableReader(const RawImage<T>& grid, const RawImage<T>& table) : knots(table.data()), n(grid.size().area())
    {
        if (n < 2) throw Status("Error occurred when computing interpolation", newTaskMessage(), -1004);
        first = grid.data()[0];
        const T last = grid.data()[n - 1];
        // A grid that does not ascend has no uniform partition to read from.
        if (!(first < last)) throw Status("Error occurred when computing interpolation", newTaskMessage(), -1005);
        scale = static_cast<T>(n - 1) / (last - first);
    }

    // out[i] = the table at v[i]; out may be v. Reads only the table:
    // several threads may share one reader.
    void operator()(const T* v, T* out, std::size_t count) const
    {
        const T lastSegment = static_cast<T>(n - 2);
        // In float, n - 2 rounds up past 2^24: the index is clamped again as an integer.
        const std::int32_t lastIndex = static_cast<std::int32_t>(n - 2);
        for (std::size_t i = 0; i < count; ++i) {
            const T t = (v[i] - first) * scale;
            // Written as the compare-and-select that maps onto single max/min
            // instructions, without branches or floor calls that random values
            // would mispredict; NaN goes to segment 0, where f keeps it NaN.
            T clamped = t > T(0) ? t : T(0);
            clamped = clamped < lastSegment ? clamped : lastSegment;
            // Truncation is floor here, as clamped >= 0; lengths fit 32 bits.
            const std::int32_t truncated = static_cast<std::int32_t>(clamped);
            const std::int32_t k = truncated < lastIndex ? truncated : lastIndex;
            const T f = t - static_cast<T>(k);
            const T left = knots[k];
            out[i] = left + f * (knots[k + 1] - left);
        }
    }

private:
    // The message a table the reader cannot use is reported with, per precision.
    static const char* newTaskMessage()
    {
        return sizeof(T) == sizeof(float) ? "dfsNewTask1D returned an error" : "dfdNewTask1D returned an error";
    }

    const T* knots;
    std::size_t n;
    T first;
    T scale;
};
