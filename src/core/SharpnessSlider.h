#pragma once
// The settings panel shows sharpness as an integer slider value v (0 at
// -0.5, 100 at -3.5, steps of 0.03) while the stores hold the sharpness s.

// ((100 - v) / 100) * 3 - 3.5 in double arithmetic.
double sliderValueToSharpness(int value);
// 100 - ((s + 3.5) * 100) / 3 in double arithmetic, cut towards zero; a
// result within 1e-9 of an integer is that integer, so every slider value
// comes back unchanged.
int sharpnessToSliderValue(double sharpness);
