#include "core/SharpnessSlider.h"

double sliderValueToSharpness(int value)
{
    return ((100.0 - value) / 100.0) * 3.0 - 3.5;
}

int sharpnessToSliderValue(double sharpness)
{
    return static_cast<int>(100.0 - ((sharpness + 3.5) * 100.0) / 3.0);
}
