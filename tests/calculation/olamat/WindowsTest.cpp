/*
 * Checks how a Windows object derives its layout from an image size, a grid and an overlap: window
 * size, step, FFT size and the grid of weights, made through the engine delegate. Looking up a
 * tile returns one of these stored weights, so the tests compare data pointers rather than values.
 * The free functions for the size and step rules and for the convolution shapes are also checked
 * alone, with the statuses they throw.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "calculation/olamat/Shapes.h"
#include "calculation/olamat/Windows.h"
#include "support/CpuEngineSet.h"
#include "support/StatusMatchers.h"

namespace {
using Size = GeneralSize<std::size_t>;

template <typename T>
struct WindowsTest : ::testing::Test {
    CpuEngineSet<T> engines;

    Windows<T> make(const Size& image, const Size& grid, int kind, double overlap)
    {
        return Windows<T>(&this->engines.delegate, image, grid, kind, overlap);
    }
};

using Types = ::testing::Types<float, double>;
TYPED_TEST_SUITE(WindowsTest, Types);

TYPED_TEST(WindowsTest, Geometry)
{
    struct Case {
        Size image, grid;
        double overlap;
        Size window, step, fft, weights;
    };
    // The values fit window = image / (1 + (n - 1) * (1 - overlap)) and step = window * (1 -
    // overlap), rounded. For 1000 over two columns at 0.5 this is 666.7, so 667, and 333.5, so
    // 334; the pair covers 334 + 667 = 1001 pixels, where cutting off the fractions would leave
    // 999. Each FFT side is the smallest power of two that holds the window.
    const std::vector<Case> cases{{{1000, 600}, {1, 1}, 0.25, {1000, 600}, {750, 450}, {1024, 1024}, {1, 1}},
                                  {{1000, 600}, {4, 3}, 0.5, {400, 300}, {200, 150}, {512, 512}, {3, 3}},
                                  {{1000, 600}, {2, 5}, 0.5, {667, 200}, {334, 100}, {1024, 256}, {2, 5}},
                                  {{650, 450}, {12, 8}, 0.5, {100, 100}, {50, 50}, {128, 128}, {3, 3}},
                                  // Window four times the step: every window keeps its own weights.
                                  {{600, 600}, {5, 5}, 0.75, {300, 300}, {75, 75}, {512, 512}, {5, 5}},
                                  {{1, 1}, {1, 1}, 0.5, {1, 1}, {1, 1}, {1, 1}, {1, 1}},
                                  {{513, 7}, {1, 1}, 0.0, {513, 7}, {513, 7}, {1024, 8}, {1, 1}}};
    for (const auto& c : cases) {
        const auto w = this->make(c.image, c.grid, 1, c.overlap);
        EXPECT_EQ(w.imageSize(), c.image);
        EXPECT_EQ(w.gridSize(), c.grid);
        EXPECT_EQ(w.windowsCount(), c.grid);
        EXPECT_EQ(w.windowSize(), c.window) << c.grid.width << "x" << c.grid.height;
        EXPECT_EQ(w.step(), c.step) << c.grid.width << "x" << c.grid.height;
        EXPECT_EQ(w.fftSize(), c.fft) << c.grid.width << "x" << c.grid.height;
        EXPECT_EQ(w.weights().gridSize, c.weights) << c.grid.width << "x" << c.grid.height;
        EXPECT_EQ(w.windowFunction(), 1);
        // The windows cover the image.
        EXPECT_GE((c.grid.width - 1) * c.step.width + c.window.width, c.image.width);
        EXPECT_GE((c.grid.height - 1) * c.step.height + c.window.height, c.image.height);
    }
}

TYPED_TEST(WindowsTest, WindowForTilePicksTheStoredWeight)
{
    const auto small = this->make({1000, 600}, {2, 5}, 0, 0.5);
    // Weights are stored row by row: column 1 of row 4 in a grid of two columns is 4 * 2 + 1 = 9.
    EXPECT_EQ(small.windowForTile({1, 4}).data(), small.weights().kernels[9].data());
    EXPECT_EQ(small.windowForTileIndex(9).data(), small.weights().kernels[9].data());

    const auto large = this->make({650, 450}, {12, 8}, 1, 0.5);
    const auto& stored = large.weights().kernels;
    struct Expect {
        Size position;
        std::size_t cell;
    };
    // The 12 x 8 grid keeps 3 x 3 weights, so each axis maps to first, inner or last: tile (11, 1)
    // is last column, inner row, hence 1 * 3 + 2 = 5.
    for (const Expect& e : std::vector<Expect>{
             {{0, 0}, 0}, {{5, 0}, 1}, {{11, 0}, 2}, {{0, 3}, 3}, {{5, 3}, 4}, {{11, 7}, 8}, {{1, 7}, 7}, {{11, 1}, 5}})
        EXPECT_EQ(large.windowForTile(e.position).data(), stored[e.cell].data())
            << e.position.width << "," << e.position.height;
    EXPECT_EQ(large.windowForTileIndex(95).data(), large.windowForTile({11, 7}).data());
    EXPECT_EQ(large.windowForTile({0, 0}).size(), (Size{100, 100}));

    const auto wide = this->make({600, 600}, {5, 5}, 1, 0.75);
    EXPECT_EQ(wide.windowForTile({2, 3}).data(), wide.weights().kernels[17].data());

    // Copies share the weight images.
    const Windows<TypeParam> copy = large;
    EXPECT_EQ(copy.windowForTile({5, 3}).data(), stored[4].data());
}

TYPED_TEST(WindowsTest, SizeAndStepRules)
{
    EXPECT_EQ(windowSizeFor({1000, 600}, {4, 3}, 0.5), (Size{400, 300}));
    EXPECT_EQ(windowStepFor({400, 300}, 0.5), (Size{200, 150}));
    EXPECT_EQ(windowStepFor({400, 300}, 0.25), (Size{300, 225}));
    // A full overlap gives a step of zero, accepted here; the workflow's parameter check is what
    // refuses 1.0.
    EXPECT_EQ(windowStepFor({400, 300}, 1.0), (Size{0, 0}));
    EXPECT_STATUS(windowStepFor({400, 300}, 1.5), "Size overflow", "Size cannot be negative", 0);
    // A negative overlap would make the step 600, longer than the window of 400.
    EXPECT_STATUS(windowStepFor({400, 300}, -0.5), "Size overflow", "Size cannot be negative", 0);
    EXPECT_STATUS(windowSizeFor({100, 100}, {4, 4}, 2.0), "Size overflow", "Size cannot be negative", 0);
    // The window itself stays positive, 100 / 0.5 = 200; the step of 200 * -0.5 is what goes below
    // zero.
    EXPECT_STATUS(this->make({100, 100}, {2, 2}, 1, 1.5), "Size overflow", "Size cannot be negative", 0);
    EXPECT_STATUS(this->make({100, 100}, {2, 2}, 5, 0.5), "Unknown windowFunction", "", 0);
}

TEST(Shape2Size, Shapes)
{
    // Shapes 0 and 1 both give size + kernel - 1, so 400 + 15 - 1 = 414; shape 2 keeps the size.
    EXPECT_EQ(shape2size({400, 300}, 0, {15, 15}), (Size{414, 314}));
    EXPECT_EQ(shape2size({400, 300}, 1, {15, 15}), (Size{414, 314}));
    EXPECT_EQ(shape2size({400, 300}, 2, {15, 15}), (Size{400, 300}));
    EXPECT_EQ(shape2size({1, 1}, 1, {1, 1}), (Size{1, 1}));
    // 0 + 0 - 1 would wrap round in an unsigned size, so it is refused.
    EXPECT_STATUS(shape2size({0, 0}, 0, {0, 5}), "Size overflow", "Size cannot be negative", 0);
    EXPECT_STATUS(shape2size({4, 4}, 3, {3, 3}), "Incorrect parameters", "shape2size: unknown shape", 0);
    EXPECT_STATUS(shape2size({4, 4}, -1, {3, 3}), "Incorrect parameters", "shape2size: unknown shape", 0);
}
// A NaN or infinite overlap once reached a cast to size_t (undefined) and
// ended in std::length_error from a vector of the wrapped size.
TYPED_TEST(WindowsTest, NonFiniteOverlapIsAStatus)
{
    // NaN fails every ordered comparison, so a range test of the form value < 0 does not catch it.
    // The test pins the type thrown, not the message.
    for (double overlap : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity()})
        EXPECT_THROW(this->make(Size{64, 64}, Size{2, 2}, 1, overlap), Status) << overlap;
}

}  // namespace
