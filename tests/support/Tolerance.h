#pragma once
// The tests' one table of comparison tolerances, per element type. Each level
// is for one kind of check against an independent reference:
// - value: a few rounded operations per element;
// - accumulated: sums, products and functions whose rounding builds up;
// - relative: transforms, scaled by the magnitude of what they sum.

template <typename T>
struct Tolerance;
template <>
struct Tolerance<float> {
    static constexpr double value = 2e-5;
    static constexpr double accumulated = 1e-4;
    static constexpr double relative = 1e-5;
};
template <>
struct Tolerance<double> {
    static constexpr double value = 1e-12;
    static constexpr double accumulated = 1e-10;
    static constexpr double relative = 1e-12;
};
