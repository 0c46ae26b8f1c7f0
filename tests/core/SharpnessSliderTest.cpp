#include <gtest/gtest.h>

#include "core/SharpnessSlider.h"

namespace {

TEST(SharpnessSliderTest, MapsBetweenSliderValuesAndSharpness)
{
    EXPECT_DOUBLE_EQ(sliderValueToSharpness(0), -0.5);
    EXPECT_DOUBLE_EQ(sliderValueToSharpness(100), -3.5);
    EXPECT_DOUBLE_EQ(sliderValueToSharpness(15), -0.95);
    EXPECT_EQ(sharpnessToSliderValue(-0.95), 15);
    EXPECT_EQ(sharpnessToSliderValue(-2.0), 50);
    EXPECT_EQ(sharpnessToSliderValue(-1.0), 16);
    // The float for 33 lands just below the integer: it still comes back.
    EXPECT_EQ(sharpnessToSliderValue(sliderValueToSharpness(33)), 33);
    // Cut towards zero, also above -0.5.
    EXPECT_EQ(sharpnessToSliderValue(-0.49), 0);
    EXPECT_EQ(sharpnessToSliderValue(-0.4), -3);
}

TEST(SharpnessSliderTest, EverySliderValueComesBack)
{
    for (int v = 0; v <= 100; ++v) EXPECT_EQ(sharpnessToSliderValue(sliderValueToSharpness(v)), v) << v;
}

}  // namespace
