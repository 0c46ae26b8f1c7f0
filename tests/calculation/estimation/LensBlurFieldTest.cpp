// The test blur field the lens estimation tests and benches lean on: it must blur each pixel with the
// kernel it reports for that pixel, or every accuracy figure built on it is meaningless.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "support/LensBlurField.h"

namespace {

TEST(LensBlurField, KernelsAreUnitSumRadiallyLongAndGrowOutwards)
{
    const LensBlurField field{61, 41};
    const Kernel centre = field.kernelAt(30, 20, 15), corner = field.kernelAt(60, 40, 15);
    EXPECT_NEAR(std::accumulate(centre.values.begin(), centre.values.end(), 0.0), 1.0, 1e-12);
    EXPECT_NEAR(std::accumulate(corner.values.begin(), corner.values.end(), 0.0), 1.0, 1e-12);
    EXPECT_GT(centre.values[7 * 15 + 7], 3 * corner.values[7 * 15 + 7]);
    // Right edge, middle row: the radius runs along x, so the kernel is wider than tall.
    const Kernel right = field.kernelAt(60, 20, 15);
    EXPECT_GT(right.values[7 * 15 + 10], 2 * right.values[10 * 15 + 7]);
    EXPECT_NEAR(right.values[7 * 15 + 4], right.values[7 * 15 + 10], 1e-15);
    EXPECT_EQ(trueKernelAt(field, 60, 20, 15).values, right.values);
    // Bottom-right corner: the radius runs along (3, 2), so (3, 2) keeps more weight than (-2, 3).
    EXPECT_GT(corner.values[(7 + 2) * 15 + 7 + 3], 1.5 * corner.values[(7 + 3) * 15 + 7 - 2]);
    EXPECT_NEAR(corner.values[(7 + 2) * 15 + 7 + 3], corner.values[(7 - 2) * 15 + 7 - 3], 1e-15);
}

TEST(LensBlurField, ImpulseGivesEachOutputPixelsOwnKernel)
{
    const std::size_t w = 41, h = 33, k = 9;
    const LensBlurField field{w, h};
    std::vector<float> in(w * h, 0.f), out(w * h);
    const std::size_t px = 30, py = 10;
    in[py * w + px] = 1.f;
    lensBlurChannel(in.data(), out.data(), w, h, field, k);
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
            const long i = long(x) - long(px) + long(k / 2), j = long(y) - long(py) + long(k / 2);
            double want = 0.0;
            if (i >= 0 && j >= 0 && i < long(k) && j < long(k))
                want = field.kernelAt(double(x), double(y), k).values[std::size_t(j) * k + std::size_t(i)];
            ASSERT_NEAR(out[y * w + x], want, 1e-6) << x << "," << y;
        }
}

TEST(LensBlurField, ConstantStaysConstantAndChannelsAreBlurredAlike)
{
    const std::size_t w = 23, h = 17, k = 7;
    Photo photo{w, h, 3, std::vector<double>(w * h * 3)};
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
            photo.at(x, y, 0) = 0.25;
            photo.at(x, y, 1) = double((x * 7 + y * 3) % 11) / 10.0;
            photo.at(x, y, 2) = photo.at(x, y, 1);
        }
    const Photo out = lensBlur(photo, LensBlurField{w, h}, k);
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
            EXPECT_NEAR(out.at(x, y, 0), 0.25, 1e-12);
            EXPECT_DOUBLE_EQ(out.at(x, y, 1), out.at(x, y, 2));
        }
    EXPECT_THROW(lensBlur(photo, LensBlurField{w + 1, h}, k), std::invalid_argument);
}

TEST(LensBlurField, NccFindsTheShiftAndRanksShapes)
{
    const LensBlurField field{101, 101};
    const Kernel a = field.kernelAt(100, 50, 15);
    Kernel shifted{15, 15, std::vector<double>(225, 0.0)};
    for (std::size_t j = 0; j < 15; ++j)
        for (std::size_t i = 0; i + 1 < 15; ++i) shifted.values[j * 15 + i + 1] = a.values[j * 15 + i];
    EXPECT_LT(kernelNcc(a, shifted, 0), 0.99);
    EXPECT_GT(kernelNcc(a, shifted, 2), 0.99);
    // Across the radius against along it: a clearly worse match than the kernel itself.
    const Kernel turned = field.kernelAt(50, 100, 15);
    EXPECT_LT(kernelNcc(a, turned, 2), 0.9);
    EXPECT_NEAR(kernelNcc(a, field.kernelAt(50, 100, 9), 0), kernelNcc(field.kernelAt(50, 100, 9), a, 0), 1e-12);
}

}  // namespace
