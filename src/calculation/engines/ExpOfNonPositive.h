#pragma once

#include <cstdint>
#include <cstring>

// e^x for x <= 0, within 2 ulp of std::exp, in plain arithmetic that the
// compiler vectorises (std::exp is one library call per value): x = n ln2 + r,
// a polynomial for e^r, times 2^n through the exponent bits. Below the
// smallest normal result it is 0, as std::exp's denormals nearly are; NaN
// stays NaN.
inline float expOfNonPositive(float x)
{
    constexpr float lowest = -87.33654f;
    const float clamped = x < lowest ? lowest : x;
    // Round to nearest through the float adder: the low bits of t + 1.5 2^23 hold n.
    constexpr float shifter = 12582912.0f;
    const float t = clamped * 1.44269504088896341f + shifter;
    const float n = t - shifter;
    std::uint32_t bits;
    std::memcpy(&bits, &t, sizeof bits);
    const float r = (clamped - n * 0.693359375f) - n * -2.12194440e-4f;
    float p = 1.9875691500e-4f;
    p = p * r + 1.3981999507e-3f;
    p = p * r + 8.3334519073e-3f;
    p = p * r + 4.1665795894e-2f;
    p = p * r + 1.6666665459e-1f;
    p = p * r + 5.0000001201e-1f;
    p = p * r * r + r + 1.0f;
    // bits - bits(shifter) is n, in [-126, 0] here; unsigned wrap-around keeps it exact.
    const std::uint32_t exponent = (bits - 0x4B400000u + 127u) << 23;
    float scale;
    std::memcpy(&scale, &exponent, sizeof scale);
    return x < lowest ? 0.0f : p * scale;
}
