/*
 * Runs the CPU windows engine in float and double on small images whose results can be worked out
 * by hand or recomputed with a plain loop. The tests follow the route of a windowed calculation:
 * an image is cut into overlapping patches, windows are made and scaled so that overlapping
 * weights add up to one, and patches are summed back or averaged. Weight grids are read through a
 * helper that accepts a full or a reduced layout. Refused arguments are checked by the title,
 * message and code of the thrown status.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "support/CpuEngineSet.h"
#include "support/StatusMatchers.h"

namespace {
using Size = GeneralSize<std::size_t>;

template <typename T>
struct WindowsEngineTest : ::testing::Test {
    CpuEngineSet<T> engines;
    // Members are initialised in declaration order, so engines has to stay above the reference
    // that binds to it.
    IWindowsEngine<T>& engine = engines.windows;

    // About 17 machine epsilons for float and 45 for double. Tests whose results gather more
    // rounding use 4 or 8 times this.
    static constexpr double tolerance = std::is_same_v<T, float> ? 2e-6 : 1e-14;

    // Pixels count up from 1 in row order, so a value tells where it came from and no source pixel
    // can pass for the zero of padding.
    static RawImage<T> ramp(const Size& size)
    {
        RawImage<T> image(size);
        for (std::size_t k = 0; k < size.area(); ++k) image.data()[k] = T(k + 1);
        return image;
    }
    static T at(const RawImage<T>& image, std::size_t x, std::size_t y) { return image.data()[y * image.width() + x]; }

    // Weight of window (c, r) of a count grid, whichever layout the engine chose.
    static const RawImage<T>& weightOf(const ImageGrid<T>& weights, const Size& count, std::size_t c, std::size_t r)
    {
        if (weights.gridSize == count) return weights.kernelAt(c, r);
        // A reduced grid keeps one first, one inner and one last window per axis: with n = 5 the
        // indices 0 to 4 become 0, 1, 1, 1, 2. It suits counts of three or more, since with n = 2
        // cell 1 would be skipped.
        auto reduce = [](std::size_t i, std::size_t n) -> std::size_t { return i == 0 ? 0 : (i + 1 == n ? 2 : 1); };
        return weights.kernelAt(reduce(c, count.width), reduce(r, count.height));
    }
};

using Types = ::testing::Types<float, double>;
TYPED_TEST_SUITE(WindowsEngineTest, Types);

TYPED_TEST(WindowsEngineTest, ChopImageCopiesEveryPatchAndPadsShortImages)
{
    using T = TypeParam;
    struct Case {
        Size image, count, patch, step;
    };
    // Exact fit; short on both axes; short on one axis only (each way); a
    // source larger than needed; 1x1; one-pixel-wide patches.
    const std::vector<Case> cases{{{10, 10}, {2, 2}, {6, 6}, {4, 4}}, {{5, 5}, {2, 2}, {4, 4}, {2, 2}},
                                  {{10, 5}, {2, 2}, {4, 4}, {2, 2}},  {{5, 10}, {2, 2}, {4, 4}, {2, 2}},
                                  {{12, 9}, {2, 1}, {4, 3}, {3, 3}},  {{1, 1}, {1, 1}, {1, 1}, {1, 1}},
                                  {{1, 7}, {1, 3}, {1, 3}, {1, 2}},   {{3, 1}, {4, 1}, {1, 1}, {1, 1}}};
    for (const auto& c : cases) {
        const RawImage<T> image = this->ramp(c.image);
        const ImageGrid<T> grid = this->engine.chopImage(image, c.count, c.patch, c.step);
        EXPECT_EQ(grid.gridSize, c.count);
        EXPECT_EQ(grid.index, -1);
        ASSERT_EQ(grid.kernels.size(), c.count.area());
        for (std::size_t r = 0; r < c.count.height; ++r)
            for (std::size_t col = 0; col < c.count.width; ++col) {
                const RawImage<T>& p = grid.kernelAt(col, r);
                ASSERT_EQ(p.size(), c.patch);
                EXPECT_NE(p.data(), image.data());
                for (std::size_t y = 0; y < c.patch.height; ++y)
                    for (std::size_t x = 0; x < c.patch.width; ++x) {
                        std::size_t sx = col * c.step.width + x, sy = r * c.step.height + y;
                        // Pixels past the right or bottom edge read as zero. For the 5 x 5 image,
                        // patch (1, 1) starts at (2, 2): its pixel (2, 0) is source (4, 2) with
                        // value 15, and its pixel (3, 0) would be column 5 and so is 0.
                        T expected = sx < c.image.width && sy < c.image.height ? this->at(image, sx, sy) : T(0);
                        EXPECT_EQ(this->at(p, x, y), expected) << col << "," << r << " at " << x << "," << y;
                    }
            }
    }
}

TYPED_TEST(WindowsEngineTest, ChopImageRejectsBadArgumentsInOrder)
{
    using T = TypeParam;
    const RawImage<T> image = this->ramp({8, 8});
    // The image is empty and the count is zero here, so the message shows that the image is
    // checked first.
    EXPECT_STATUS(this->engine.chopImage(RawImage<T>(), {0, 0}, {4, 4}, {2, 2}), "Incorrect parameter",
                  "chopImage: Source image cannot be empty", 0);
    EXPECT_STATUS(this->engine.chopImage(image, {0, 2}, {4, 4}, {2, 2}), "Incorrect parameter",
                  "chopImage: Patches count cannot be zero", 0);
    EXPECT_STATUS(this->engine.chopImage(image, {2, 2}, {4, 0}, {2, 2}), "Incorrect parameter",
                  "chopImage: Patch size cannot be zero", 0);
    EXPECT_STATUS(this->engine.chopImage(image, {2, 2}, {4, 4}, {0, 3}), "Incorrect parameter",
                  "chopImage: Offset cannot be zero", 0);
    // A step may equal the patch, as the height does here, but a step of 5 with a patch of 4 makes
    // the overlap 4 - 5 fall below zero.
    EXPECT_STATUS(this->engine.chopImage(image, {2, 2}, {4, 4}, {5, 4}), "Size overflow", "Size cannot be negative", 0);
}

TYPED_TEST(WindowsEngineTest, StitchPatchesSumsOverlaps)
{
    using T = TypeParam;
    const RawImage<T> single = this->ramp({3, 2});
    const RawImage<T> stitched = this->engine.stitchPatches(ImageGrid<T>(single, Size{1, 1}), {5, 5});
    ASSERT_EQ(stitched.size(), (Size{3, 2}));
    EXPECT_NE(stitched.data(), single.data());
    for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(stitched.data()[k], single.data()[k]);

    const RawImage<T> ones(Size{4, 4}, T(1));
    // Both cells hold the same image. The second starts at column 2, so the width is 2 + 4 = 6 and
    // columns 2 and 3 receive 1 + 1.
    const RawImage<T> pair = this->engine.stitchPatches(ImageGrid<T>(ones, Size{2, 1}), {2, 2});
    ASSERT_EQ(pair.size(), (Size{6, 4}));
    for (std::size_t y = 0; y < 4; ++y)
        for (std::size_t x = 0; x < 6; ++x) EXPECT_EQ(this->at(pair, x, y), (x == 2 || x == 3) ? T(2) : T(1));

    // Chop then stitch with ones as patches counts the covering patches.
    const RawImage<T> chopped = this->engine.stitchPatches(
        this->engine.chopImage(RawImage<T>(Size{7, 5}, T(1)), {3, 2}, {3, 3}, {2, 2}), {2, 2});
    ASSERT_EQ(chopped.size(), (Size{7, 5}));
    for (std::size_t y = 0; y < 5; ++y)
        for (std::size_t x = 0; x < 7; ++x) {
            // Patches start every 2 pixels and are 3 wide, so neighbours share one row or column.
            // Pixel (2, 2) lies in two columns and two rows of patches and must be 4, while the
            // corner (0, 0) must be 1.
            int cover = 0;
            for (std::size_t r = 0; r < 2; ++r)
                for (std::size_t c = 0; c < 3; ++c) cover += x >= 2 * c && x < 2 * c + 3 && y >= 2 * r && y < 2 * r + 3;
            EXPECT_EQ(this->at(chopped, x, y), T(cover));
        }

    // An empty list matches a grid of 0 x 1 cells, so this grid meets the one-patch-per-cell rule
    // and is refused when its size is worked out.
    EXPECT_STATUS(this->engine.stitchPatches(ImageGrid<T>(std::vector<RawImage<T>>{}, Size{0, 1}), {1, 1}),
                  "Size overflow", "Size cannot be negative", 0);
}

// Grids whose kernel list does not match their size once read past the list
// (or took the front of an empty one).
TYPED_TEST(WindowsEngineTest, GridsWithoutOnePatchPerCellAreRefused)
{
    using T = TypeParam;
    const RawImage<T> patch(Size{2, 2}, T(1));
    for (const ImageGrid<T>& grid : {ImageGrid<T>(std::vector<RawImage<T>>{}, Size{1, 1}),
                                     ImageGrid<T>(std::vector<RawImage<T>>{patch}, Size{2, 2}),
                                     ImageGrid<T>(std::vector<RawImage<T>>{patch, patch, patch}, Size{2, 1})}) {
        EXPECT_STATUS(this->engine.stitchPatches(grid, {1, 1}), "Size mismatch",
                      "stitchPatches: grid does not hold one patch per cell", 0);
    }
    // The 0 x 0 grid with no patches has matching counts, yet averaging refuses it too, because a
    // mean needs at least one patch.
    for (const ImageGrid<T>& grid : {ImageGrid<T>(std::vector<RawImage<T>>{}, Size{1, 1}),
                                     ImageGrid<T>(std::vector<RawImage<T>>{patch}, Size{2, 2}),
                                     ImageGrid<T>(std::vector<RawImage<T>>{}, Size{0, 0})}) {
        EXPECT_STATUS(this->engine.averagePatches(grid), "Size mismatch",
                      "averagePatches: grid does not hold one patch per cell", 0);
    }
}

TYPED_TEST(WindowsEngineTest, WindowFunctionKinds)
{
    using T = TypeParam;
    const T eps = std::numeric_limits<T>::epsilon();
    const RawImage<T> ones = this->engine.windowFunction(0, {3, 2});
    const RawImage<T> zeros = this->engine.windowFunction(2, {3, 2});
    ASSERT_EQ(ones.size(), (Size{3, 2}));
    for (std::size_t k = 0; k < 6; ++k) {
        EXPECT_EQ(ones.data()[k], T(1));
        EXPECT_EQ(zeros.data()[k], T(0));
    }

    const RawImage<T> w = this->engine.windowFunction(1, {5, 3});
    ASSERT_EQ(w.size(), (Size{5, 3}));
    // With p from -0.5 to 0.5 over five samples, the formula used below gives 0.62 - 0.24 - 0.38 =
    // 0 at the ends, raised to eps, 0.62 - 0.12 + 0 = 0.5 at the quarters and 0.62 + 0.38 = 1 in
    // the middle.
    const T middle[5] = {eps, T(0.5), T(1), T(0.5), eps};
    for (std::size_t x = 0; x < 5; ++x) {
        EXPECT_NEAR(this->at(w, x, 1), middle[x], this->tolerance) << x;
        EXPECT_EQ(this->at(w, x, 0), eps);
        EXPECT_EQ(this->at(w, x, 2), eps);
    }

    // Against the formula in double, over even, odd and one-sample sides, and
    // a window large enough to be made on the team.
    for (Size size : {Size{4, 4}, Size{16, 9}, Size{31, 3}, Size{1, 5}, Size{7, 1}, Size{401, 330}}) {
        const RawImage<T> v = this->engine.windowFunction(1, size);
        auto factor = [](std::size_t i, std::size_t n) {
            // A side of one sample has no span to divide by; p = 0 gives it the factor 1.
            double p = n == 1 ? 0.0 : double(i) / double(n - 1) - 0.5;
            return 0.62 - 0.48 * std::fabs(p) + 0.38 * std::cos(2 * M_PI * p);
        };
        // An even side has no sample at p = 0. With four samples the largest factor is 0.73 at p =
        // 1/6, so the 4 x 4 product peaks at 0.5329 and the window is divided by that.
        double peak = 0;
        for (std::size_t y = 0; y < size.height; ++y)
            for (std::size_t x = 0; x < size.width; ++x)
                peak = std::max(peak, factor(x, size.width) * factor(y, size.height));
        T largest = 0;
        for (std::size_t y = 0; y < size.height; ++y)
            for (std::size_t x = 0; x < size.width; ++x) {
                double expected = std::max(factor(x, size.width) * factor(y, size.height) / peak, double(eps));
                EXPECT_NEAR(this->at(v, x, y), expected, 4 * this->tolerance) << size.width << "x" << size.height;
                EXPECT_GE(this->at(v, x, y), eps);
                largest = std::max(largest, this->at(v, x, y));
            }
        EXPECT_EQ(largest, T(1));
    }

    EXPECT_STATUS(this->engine.windowFunction(3, {2, 2}), "Unknown windowFunction", "", 0);
    EXPECT_STATUS(this->engine.windowFunction(-1, {2, 2}), "Unknown windowFunction", "", 0);
}

TYPED_TEST(WindowsEngineTest, NormalizedWindowsLayout)
{
    using T = TypeParam;
    const ImageGrid<T> two = this->engine.normalizedWindows(0, {2, 1}, {4, 4}, {2, 2});
    ASSERT_EQ(two.gridSize, (Size{2, 1}));
    EXPECT_EQ(two.index, -1);
    for (std::size_t y = 0; y < 4; ++y)
        for (std::size_t x = 0; x < 4; ++x) {
            // Each window covers the shared columns with weight 1, so both are scaled to 1 / 2
            // there: columns 2 and 3 of the left window are columns 0 and 1 of the right one.
            EXPECT_EQ(this->at(two.kernelAt(0, 0), x, y), x >= 2 ? T(0.5) : T(1));
            EXPECT_EQ(this->at(two.kernelAt(1, 0), x, y), x < 2 ? T(0.5) : T(1));
        }
    // A window of twice the step overlaps direct neighbours alone, so inner windows are alike and
    // 3 x 3 can stand for 5 x 5. Two rows, as in the next call, have no inner row to share, and
    // the grid stays full.
    EXPECT_EQ(this->engine.normalizedWindows(1, {5, 5}, {8, 8}, {4, 4}).gridSize, (Size{3, 3}));
    EXPECT_EQ(this->engine.normalizedWindows(1, {5, 2}, {8, 8}, {4, 4}).gridSize, (Size{5, 2}));
    // A window wider than twice the step meets more than its neighbours:
    // the full grid is kept.
    EXPECT_EQ(this->engine.normalizedWindows(1, {5, 5}, {9, 8}, {4, 4}).gridSize, (Size{5, 5}));
    // One axis is enough to keep the full grid: 6 is twice 3, but 12 is more than twice 5.
    EXPECT_EQ(this->engine.normalizedWindows(1, {4, 4}, {6, 12}, {3, 5}).gridSize, (Size{4, 4}));
}

TYPED_TEST(WindowsEngineTest, NormalizedWindowsSumToOneEverywhere)
{
    using T = TypeParam;
    struct Geometry {
        Size window, step;
    };
    // Window twice the step, less than twice, and wider than twice (the
    // case a 3 x 3 reduction gets wrong).
    const std::vector<Geometry> geometries{{{8, 6}, {4, 3}}, {{7, 5}, {4, 3}}, {{12, 9}, {4, 3}}, {{5, 5}, {1, 2}}};
    // Kind 2 is left out, as windows of zeros cannot be scaled to a sum of one.
    for (int kind : {0, 1})
        for (const auto& g : geometries)
            for (std::size_t columns = 1; columns <= 5; ++columns)
                for (std::size_t rows = 1; rows <= 5; ++rows) {
                    const Size count{columns, rows};
                    const ImageGrid<T> weights = this->engine.normalizedWindows(kind, count, g.window, g.step);
                    const Size covered{(columns - 1) * g.step.width + g.window.width,
                                       (rows - 1) * g.step.height + g.window.height};
                    // Summed in double, so for float the error measured is that of the weights and
                    // not of the addition.
                    std::vector<double> sum(covered.area(), 0.0);
                    for (std::size_t r = 0; r < rows; ++r)
                        for (std::size_t c = 0; c < columns; ++c) {
                            const RawImage<T>& w = this->weightOf(weights, count, c, r);
                            ASSERT_EQ(w.size(), g.window);
                            for (std::size_t y = 0; y < g.window.height; ++y)
                                for (std::size_t x = 0; x < g.window.width; ++x)
                                    sum[(r * g.step.height + y) * covered.width + c * g.step.width + x] +=
                                        this->at(w, x, y);
                        }
                    double worst = 0;
                    for (double s : sum) worst = std::max(worst, std::fabs(s - 1.0));
                    EXPECT_LT(worst, 8 * this->tolerance) << "kind " << kind << " grid " << columns << "x" << rows
                                                          << " window " << g.window.width << " step " << g.step.width;
                }
}

TYPED_TEST(WindowsEngineTest, AveragePatchesSharesOneMeanImage)
{
    using T = TypeParam;
    const RawImage<T> first(Size{3, 2}, T(1));
    const ImageGrid<T> grid({first, RawImage<T>(Size{3, 2}, T(3))}, Size{2, 1});
    const ImageGrid<T> mean = this->engine.averagePatches(grid);
    ASSERT_EQ(mean.gridSize, (Size{2, 1}));
    EXPECT_EQ(mean.index, -1);
    ASSERT_EQ(mean.kernels.size(), 2u);
    // Both cells point at one buffer, so writing through one of them would change the other.
    EXPECT_EQ(mean.kernels[0].data(), mean.kernels[1].data());
    for (std::size_t k = 0; k < 6; ++k) {
        EXPECT_EQ(mean.kernels[0].data()[k], T(2));
        EXPECT_EQ(first.data()[k], T(1)) << "the argument is left as it was";
    }
    const ImageGrid<T> three(
        {RawImage<T>(Size{1, 1}, T(1)), RawImage<T>(Size{1, 1}, T(2)), RawImage<T>(Size{1, 1}, T(4))}, Size{1, 3});
    EXPECT_NEAR(this->engine.averagePatches(three).kernels[2].data()[0], 7.0 / 3.0, this->tolerance);
}
}  // namespace
