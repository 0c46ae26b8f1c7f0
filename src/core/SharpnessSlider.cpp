#include "core/SharpnessSlider.h"

#include <cmath>

double sliderValueToSharpness(int value)
{
    return ((100.0 - value) / 100.0) * 3.0 - 3.5;
}

int sharpnessToSliderValue(double sharpness)
{
    const double value = 100.0 - ((sharpness + 3.5) * 100.0) / 3.0;
    // A slider value turned into sharpness comes back a rounding error below
    // its integer (33 as 32.99999999999999): such a value is that integer.
    const double nearest = std::round(value);
    if (std::fabs(value - nearest) < 1e-9) return static_cast<int>(nearest);
    return static_cast<int>(value);
}
