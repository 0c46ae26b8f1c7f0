/*
 * Checks the polar coordinates given to each kernel element: the angle and radius of its window
 * about the image centre, and its own offset turned into that window's radial and tangential
 * directions. Most tests place windows by hand so that the expected angles are simple, and the
 * last repeats the check on a real window grid. Windows are numbered i + columns * j with j
 * growing downwards, while offsets inside a kernel count upwards, and the signs in the expected
 * formulas follow from that.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "calculation/estimation/KernelSampleCoordinates.h"
#include "support/CpuEngineSet.h"
#include "support/GeometryWindows.h"
#include "support/StatusMatchers.h"

namespace {

using Size = GeneralSize<std::size_t>;

template <typename T>
double at(const RawImage<T>& image, std::size_t column, std::size_t row)
{
    return image.data()[row * image.width() + column];
}

template <typename T>
struct KernelSampleCoordinatesTest : ::testing::Test {
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(KernelSampleCoordinatesTest, Precisions);

TYPED_TEST(KernelSampleCoordinatesTest, WholeImageWindowSitsOnTheCentre)
{
    using T = TypeParam;
    struct Case {
        std::size_t width;
        double dx;
    };
    // Odd width: the centre pixel is the image centre; even: half a pixel right of it.
    for (const Case c : {Case{101, 0.0}, Case{100, 0.5}}) {
        // The arguments are image size, grid, step and window size. The height stays at 101, so
        // there is no vertical shift and the angle is 0 for both widths.
        GeometryWindows<T> windows({c.width, 101}, {1, 1}, {c.width, 101}, {c.width, 101});
        const KernelSampleGrids<T> g = kernelSampleCoordinates<T>({3, 3}, windows);
        ASSERT_EQ(g.radius.gridSize, (Size{1, 1}));
        EXPECT_EQ(g.radius.index, -1);
        EXPECT_NEAR(at(g.radius.kernels[0], 1, 1), c.dx, 1e-6) << c.width;
        EXPECT_NEAR(at(g.angle.kernels[0], 2, 0), 0.0, 1e-6) << c.width;
        // theta = 0: U = X and V = |Y|.
        for (std::size_t r = 0; r < 3; ++r)
            for (std::size_t col = 0; col < 3; ++col) {
                EXPECT_NEAR(at(g.radialOffset.kernels[0], col, r), double(col) - 1, 1e-6);
                // The tangential offset is a magnitude: rows 0 and 2 lie on opposite sides of the
                // axis and both give 1.
                EXPECT_NEAR(at(g.tangentialOffset.kernels[0], col, r), std::abs(1.0 - double(r)), 1e-6);
            }
    }
}

TYPED_TEST(KernelSampleCoordinatesTest, WindowsAroundTheCentreTurnTheOffsets)
{
    using T = TypeParam;
    // A 3 x 3 grid of 11-pixel windows, step 10, over a 31 x 31 image:
    // the middle window is centred, the others lie at 10 pixels in each direction.
    GeometryWindows<T> windows({31, 31}, {3, 3}, {10, 10}, {11, 11});
    const KernelSampleGrids<T> g = kernelSampleCoordinates<T>({5, 5}, windows);
    ASSERT_EQ(g.radialOffset.gridSize, (Size{3, 3}));
    ASSERT_EQ(g.radialOffset.kernels.size(), 9u);
    for (const ImageGrid<T>* grid : {&g.angle, &g.radius, &g.radialOffset, &g.tangentialOffset})
        for (const RawImage<T>& image : grid->kernels) EXPECT_EQ(image.size(), (Size{5, 5}));

    const double pi = std::numbers::pi;
    struct Window {
        std::size_t i, j;
        double theta, rho;
    };
    // The middle window (1, 1) is left out, since its radius is 0 and its angle has no geometric
    // meaning. The window below the centre, (1, 2), has angle +pi/2 because window positions count
    // downwards.
    for (const Window w : {Window{2, 1, 0.0, 10.0}, Window{0, 1, pi, 10.0}, Window{1, 2, pi / 2, 10.0},
                           Window{1, 0, -pi / 2, 10.0}, Window{2, 2, pi / 4, 10.0 * std::sqrt(2.0)}}) {
        const std::size_t k = w.i + 3 * w.j;
        EXPECT_NEAR(at(g.angle.kernels[k], 0, 0), w.theta, 1e-6) << w.i << "," << w.j;
        EXPECT_NEAR(at(g.radius.kernels[k], 4, 4), w.rho, 1e-5) << w.i << "," << w.j;
        const double c = std::cos(w.theta), s = std::sin(w.theta);
        for (std::size_t r = 0; r < 5; ++r)
            for (std::size_t col = 0; col < 5; ++col) {
                // y counts upwards from the middle row, against the direction of theta, hence the
                // minus in the radial formula. For window (2, 2) and element (0, 0), x = -2 and y
                // = 2 give a radial offset of about -2.83 and a tangential one of 0.
                const double x = double(col) - 2, y = 2.0 - double(r);
                EXPECT_NEAR(at(g.radialOffset.kernels[k], col, r), x * c - y * s, 1e-5);
                EXPECT_NEAR(at(g.tangentialOffset.kernels[k], col, r), std::abs(x * s + y * c), 1e-5);
            }
    }
    // Straight below the centre: U = -Y and V = |X|.
    EXPECT_NEAR(at(g.radialOffset.kernels[7], 0, 0), -2.0, 1e-5);
    EXPECT_NEAR(at(g.tangentialOffset.kernels[7], 0, 0), 2.0, 1e-5);
}

TYPED_TEST(KernelSampleCoordinatesTest, OnePixelKernelAndUnequalSides)
{
    using T = TypeParam;
    GeometryWindows<T> windows({41, 31}, {2, 2}, {20, 16}, {21, 15});
    const KernelSampleGrids<T> g = kernelSampleCoordinates<T>({1, 1}, windows);
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(g.radialOffset.kernels[k].size(), (Size{1, 1}));
        // The only element is the kernel centre, where both offsets are 0 at any angle, so exact
        // equality is expected.
        EXPECT_EQ(at(g.radialOffset.kernels[k], 0, 0), 0.0);
        EXPECT_EQ(at(g.tangentialOffset.kernels[k], 0, 0), 0.0);
    }
    // Mirror-placed windows share one radius.
    EXPECT_NEAR(at(g.radius.kernels[0], 0, 0), at(g.radius.kernels[3], 0, 0), 1e-6);
    EXPECT_STATUS(kernelSampleCoordinates<T>({5, 3}, windows), "Size mismatch",
                  "subtract: size of values must be the same", 0);
}

TYPED_TEST(KernelSampleCoordinatesTest, FollowsARealWindowGrid)
{
    using T = TypeParam;
    CpuEngineSet<T> engines;
    const Windows<T> windows(&engines.delegate, {650, 450}, {12, 8}, 1, 0.5);
    const KernelSampleGrids<T> g = kernelSampleCoordinates<T>({19, 19}, windows);
    ASSERT_EQ(g.radius.kernels.size(), 96u);
    // Window (i, j): centre 1 + i * 50 + 50 in both axes, image centre (325, 225).
    for (std::size_t j = 0; j < 8; ++j)
        for (std::size_t i = 0; i < 12; ++i) {
            // The grid is not symmetric about the centre: columns 5 and 6 lie at -24.5 and 25.5.
            // No dy is 0, so the expected angles stay clear of the jump between -pi and pi.
            const double dx = 1.0 + double(i) * 50 + 50 - 325 - 0.5, dy = 1.0 + double(j) * 50 + 50 - 225 - 0.5;
            // Element (9, 9) is the middle of the 19 x 19 kernel. The radius tolerance is wider
            // than in the tests above because these radii reach several hundred pixels, where
            // float resolves less.
            EXPECT_NEAR(at(g.radius.kernels[i + 12 * j], 9, 9), std::hypot(dx, dy), 1e-3);
            EXPECT_NEAR(at(g.angle.kernels[i + 12 * j], 9, 9), std::atan2(dy, dx), 1e-5);
        }
}

}  // namespace
