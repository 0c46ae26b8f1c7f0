/*
 * Turns a range and a step into a checked sample count and fills a one-row grid with evenly spaced
 * points from -range upwards.
 */
#include "calculation/olamat/LookupTable.h"

#include <cmath>
#include <cstddef>

#include "interface/Status.h"

template <typename T>
SolveLookupTable<T> makeLookupTable(T range, T step)
{
    const T count = std::ceil(T(2) * range / step + T(1));
    // The negated comparisons also reject NaN, and the finite check must come before the cast to
    // size_t, which is undefined for infinity.
    if (!(step > T(0)) || !(count >= T(2)) || !std::isfinite(count))
        throw Status("Incorrect parameters", "LookupTable: range and step must give at least two samples", 0);
    const std::size_t n = static_cast<std::size_t>(count);
    SolveLookupTable<T> table;
    table.grid = RawImage<T>(GeneralSize<std::size_t>{n, 1});
    T* samples = table.grid.data();
    for (std::size_t i = 0; i < n; ++i) samples[i] = static_cast<T>(i) * step - range;
    return table;
}

template SolveLookupTable<float> makeLookupTable<float>(float, float);
template SolveLookupTable<double> makeLookupTable<double>(double, double);
