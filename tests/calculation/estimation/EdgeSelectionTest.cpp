// Edge selection of the lens path: per-window sums, the choice of one window per mirrored group of
// four, and the whole selection on scenes whose best window per group is known.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

#include "calculation/estimation/CPUEstimationWorkflow.h"
#include "calculation/estimation/NeighbourhoodSum.h"
#include "support/CpuEngineSet.h"
#include "support/StatusMatchers.h"
#include "support/Tolerance.h"

namespace {

using Size = GeneralSize<std::size_t>;

// A window set reduced to the geometry the sums read.
template <typename T>
class GeometryWindows : public IWindows<T> {
public:
    GeometryWindows(Size image, Size grid, Size step, Size window)
        : image(image),
          grid(grid),
          step_(step),
          window(window)
    {
    }
    Size imageSize() const override { return image; }
    Size gridSize() const override { return grid; }
    Size step() const override { return step_; }
    Size fftSize() const override { return {}; }
    Size windowSize() const override { return window; }
    Size windowsCount() const override { return grid; }
    int windowFunction() const override { return 0; }
    RawImage<T> windowForTileIndex(std::size_t) const override { return {}; }
    RawImage<T> windowForTile(const Size&) const override { return {}; }

private:
    Size image, grid, step_, window;
};

template <typename T>
RawImage<T> imageOf(const Size& size, const std::vector<double>& values)
{
    RawImage<T> image(size);
    for (std::size_t i = 0; i < values.size(); ++i) image.data()[i] = T(values[i]);
    return image;
}

template <typename T>
std::vector<int> selectedOf(const RawImage<T>& map)
{
    std::vector<int> out(map.width() * map.height());
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = int(map.data()[i]);
    return out;
}

// Window (x, y) of an even gw x gh grid and its three mirrors share a group.
std::vector<int> naiveMirroredBest(const std::vector<double>& z, std::size_t gw, std::size_t gh)
{
    std::vector<int> out(z.size(), 0);
    for (std::size_t y = 0; y < gh; ++y)
        for (std::size_t x = 0; x < gw; ++x) {
            const double group = std::max(
                {z[y * gw + x], z[y * gw + gw - 1 - x], z[(gh - 1 - y) * gw + x], z[(gh - 1 - y) * gw + gw - 1 - x]});
            out[y * gw + x] = z[y * gw + x] == group && z[y * gw + x] != 0.0 ? 1 : 0;
        }
    return out;
}

template <typename T>
class EdgeSelectionTest : public ::testing::Test {
protected:
    CpuEngineSet<T> engines;
    CPUEstimationWorkflow<T> estimation{&engines.delegate, nullptr};

    // Per-window sums of A x B through the step bodies, as the selection runs them.
    RawImage<T> sums(const RawImage<T>& A, const RawImage<T>& B, const IWindows<T>& windows)
    {
        RawImage<T> out(windows.gridSize(), T(-1));
        IMathEngine<T>* math = &engines.math;
        engines.parallel.runTilesParallel(
            [&](const Size&, typename IParallelEngine<T>::TileCutter cut) {
                return CPUEstimationWorkflow<T>::sumSelectedInTile(math, A, B, cut);
            },
            [&](const RawImage<T>& tile, const Size& index) {
                CPUEstimationWorkflow<T>::storeTileSum(out, tile, index);
            },
            windows.gridSize(), windows.windowSize(), windows.step());
        return out;
    }

    // A 4 x 4 grid of 48 x 32 windows, a centred rectangle on black in each (black reaches the border,
    // where the two-tap differences would see a step to the zero outside); the rectangle of window
    // strong[g] of every group g is far brighter than the others, whose contrast differs by
    // their place in the group so that every group has one clear runner-up.
    static constexpr std::size_t gw = 4, gh = 4, ww = 48, wh = 32;
    static std::vector<std::size_t> groupOf(std::size_t x, std::size_t y)
    {
        return {y * gw + x, y * gw + gw - 1 - x, (gh - 1 - y) * gw + x, (gh - 1 - y) * gw + gw - 1 - x};
    }
    std::vector<double> contrasts() const
    {
        std::vector<double> c(gw * gh);
        for (std::size_t y = 0; y < gh / 2; ++y)
            for (std::size_t x = 0; x < gw / 2; ++x) {
                const std::vector<std::size_t> g = groupOf(x, y);
                const std::size_t strong = (x + 2 * y) % 4;  // a different quarter per group
                for (std::size_t m = 0; m < 4; ++m) c[g[m]] = m == strong ? 0.45 : 0.08 + 0.05 * double(m);
            }
        return c;
    }
    RawImage<T> scene(const std::vector<double>& contrast) const
    {
        const Size size{gw * ww, gh * wh};
        RawImage<T> image(size, T(0));
        for (std::size_t y = 0; y < size.height; ++y)
            for (std::size_t x = 0; x < size.width; ++x) {
                const std::size_t cx = x / ww, cy = y / wh, ix = x % ww, iy = y % wh;
                if (ix >= 16 && ix < 32 && iy >= 10 && iy < 22)
                    image.data()[y * size.width + x] = T(contrast[cy * gw + cx]);
            }
        return image;
    }
    Windows<T> windowsFor(const Size& size) { return Windows<T>(&engines.delegate, size, Size{gw, gh}, 0, 0.0); }
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(EdgeSelectionTest, Precisions);

TYPED_TEST(EdgeSelectionTest, WindowSumsMatchANaiveLoopAndStopAtTheBorder)
{
    using T = TypeParam;
    struct Case {
        Size image, grid, step, window;
    };
    // Windows that overlap, leave gaps, and reach past the right and bottom border.
    const Case cases[] = {{{37, 29}, {4, 3}, {10, 10}, {13, 12}},
                          {{20, 9}, {2, 2}, {12, 6}, {9, 5}},
                          {{1, 1}, {1, 1}, {1, 1}, {3, 3}},
                          {{31, 17}, {5, 1}, {7, 17}, {7, 17}}};
    for (const Case& c : cases) {
        std::vector<double> a(c.image.area()), b(c.image.area());
        for (std::size_t i = 0; i < a.size(); ++i) {
            a[i] = double((i * 37) % 19) / 7.0 - 1.0;
            b[i] = (i * 11) % 5 == 0 ? 0.0 : 1.0;
        }
        const GeometryWindows<T> windows(c.image, c.grid, c.step, c.window);
        const RawImage<T> got = this->sums(imageOf<T>(c.image, a), imageOf<T>(c.image, b), windows);
        ASSERT_EQ(got.size(), c.grid);
        for (std::size_t gy = 0; gy < c.grid.height; ++gy)
            for (std::size_t gx = 0; gx < c.grid.width; ++gx) {
                double want = 0.0;
                for (std::size_t y = gy * c.step.height;
                     y < std::min(gy * c.step.height + c.window.height, c.image.height); ++y)
                    for (std::size_t x = gx * c.step.width;
                         x < std::min(gx * c.step.width + c.window.width, c.image.width); ++x)
                        want += a[y * c.image.width + x] * b[y * c.image.width + x];
                EXPECT_NEAR(got.data()[gy * c.grid.width + gx], want, Tolerance<T>::accumulated * 100)
                    << "window " << gx << "," << gy << " of image " << c.image.width << "x" << c.image.height;
            }
    }
}

// The usefulness sums run over windows of the largest tile, not one image-sized window: the
// overlap-add must give every pixel the sum of its whole neighbourhood, across window seams too.
TYPED_TEST(EdgeSelectionTest, TiledNeighbourhoodSumsEqualTheWholeImageSums)
{
    using T = TypeParam;
    const Size size{1100, 1040}, psf{15, 15};
    std::vector<double> values(size.area());
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = double((i * 7919) % 1013) / 1013.0 - 0.25;
    const RawImage<T> x = imageOf<T>(size, values);
    const OverlapAddConst<T> tiled = tiledNeighbourhoodSum(&this->engines.delegate, size, psf, nullptr);
    ASSERT_GT(tiled.windows().gridSize().area(), 1u);
    const RawImage<T> got = tiled.mtimes(x);
    const RawImage<T> whole = neighbourhoodSum(&this->engines.delegate, size, psf, nullptr).mtimes(x);
    ASSERT_EQ(got.size(), size);
    ASSERT_EQ(whole.size(), size);
    // Both against the zero-extended 15 x 15 box sum of a few pixels on seams, corners and inside.
    const Size grid = tiled.windows().gridSize(), step = tiled.windows().step();
    std::vector<Size> probes = {{0, 0}, {size.width - 1, size.height - 1}, {size.width / 3, 7}};
    for (std::size_t k = 1; k < grid.width; ++k)
        for (std::size_t d : {0, 1, 5, 8}) probes.push_back({k * step.width - 4 + d, size.height / 2});
    for (std::size_t k = 1; k < grid.height; ++k)
        for (std::size_t d : {0, 1, 5, 8}) probes.push_back({size.width / 2 + 3, k * step.height - 4 + d});
    for (const Size& p : probes) {
        double want = 0;
        for (long j = -7; j <= 7; ++j)
            for (long i = -7; i <= 7; ++i) {
                const long xx = long(p.width) + i, yy = long(p.height) + j;
                if (xx >= 0 && yy >= 0 && xx < long(size.width) && yy < long(size.height))
                    want += values[std::size_t(yy) * size.width + std::size_t(xx)];
            }
        EXPECT_NEAR(got.data()[p.height * size.width + p.width], want, Tolerance<T>::accumulated * 400)
            << p.width << "," << p.height;
        EXPECT_NEAR(whole.data()[p.height * size.width + p.width], want, Tolerance<T>::accumulated * 400)
            << p.width << "," << p.height;
    }
    double worst = 0;
    for (std::size_t i = 0; i < size.area(); ++i)
        worst = std::max(worst, std::abs(double(got.data()[i]) - double(whole.data()[i])));
    EXPECT_LT(worst, Tolerance<T>::accumulated * 400);
}

TYPED_TEST(EdgeSelectionTest, BestWindowOfEveryMirroredGroupIsSelected)
{
    using T = TypeParam;
    struct Case {
        Size grid;
        std::vector<double> scores;
    };
    const Case cases[] = {
        // 6 x 4: three groups per quarter row; a tie of two, an all-zero group, a lone non-zero.
        {{6, 4}, {5, 1, 2, 2, 0, 0,  //
                  1, 0, 3, 7, 2, 1,  //
                  1, 4, 7, 3, 0, 9,  //
                  5, 0, 0, 0, 1, 4}},
        // 2 x 2: one group.
        {{2, 2}, {0.25, 0.5, 0.5, 0.125}},
        {{2, 2}, {0, 0, 0, 0}},
        // 4 x 2: negative scores do not come from the sums, but a group's best still wins.
        {{4, 2}, {3, 0, 0, 1, 3, 2, 2, 1}},
    };
    for (const Case& c : cases) {
        const RawImage<T> map = this->estimation.selectBestMirroredWindows(imageOf<T>(c.grid, c.scores));
        ASSERT_EQ(map.size(), c.grid);
        EXPECT_EQ(selectedOf(map), naiveMirroredBest(c.scores, c.grid.width, c.grid.height))
            << "grid " << c.grid.width << "x" << c.grid.height;
    }
    EXPECT_STATUS(this->estimation.selectBestMirroredWindows(imageOf<T>({3, 2}, {1, 2, 3, 4, 5, 6})), "Fold",
                  "Image has to be even sized", 0);
}

TYPED_TEST(EdgeSelectionTest, StrongEdgesChooseTheirWindowInEveryGroup)
{
    using T = TypeParam;
    const std::vector<double> contrast = this->contrasts();
    const RawImage<T> image = this->scene(contrast);
    const Windows<T> windows = this->windowsFor(image.size());
    ChannelMasks<T> masks;
    masks.masks.push_back(RawImage<T>(image.size(), T(1)));
    const RawImage<T> map =
        this->estimation.computeEdgeSelection(std::deque<RawImage<T>>{image}, Size{9, 9}, windows, masks);
    ASSERT_EQ(map.size(), (Size{4, 4}));
    std::vector<int> want(16);
    for (std::size_t i = 0; i < 16; ++i) want[i] = contrast[i] > 0.4 ? 1 : 0;
    EXPECT_EQ(selectedOf(map), want);

    // A flat image has no edge anywhere: nothing is selected.
    const RawImage<T> flat = this->estimation.computeEdgeSelection(RawImage<T>(image.size(), T(0.5)), Size{9, 9},
                                                                   windows, RawImage<T>(image.size(), T(1)));
    EXPECT_EQ(selectedOf(flat), std::vector<int>(16, 0));
}

TYPED_TEST(EdgeSelectionTest, ClippedAreaDoesNotCountInAnyChannel)
{
    using T = TypeParam;
    const std::vector<double> contrast = this->contrasts();
    const RawImage<T> image = this->scene(contrast);
    const Windows<T> windows = this->windowsFor(image.size());
    // Window 0's group strong member is window 0 itself ((0 + 0) % 4 == 0). Clip it in one channel
    // only: the group falls back to its runner-up, window 15 (place 3, contrast 0.23).
    ASSERT_GT(contrast[0], 0.4);
    ChannelMasks<T> masks;
    masks.present = true;
    for (int c = 0; c < 3; ++c) masks.masks.push_back(RawImage<T>(image.size(), T(1)));
    for (std::size_t y = 0; y < this->wh; ++y)
        for (std::size_t x = 0; x < this->ww; ++x) masks.masks[1].data()[y * image.width() + x] = T(0);
    // The three channels differ, so their mean (not one of them) carries the edges.
    RawImage<T> dim(image.size());
    for (std::size_t i = 0; i < image.size().area(); ++i) dim.data()[i] = image.data()[i] * T(0.5);
    const RawImage<T> map =
        this->estimation.computeEdgeSelection(std::deque<RawImage<T>>{image, dim, image}, Size{9, 9}, windows, masks);
    std::vector<int> want(16);
    for (std::size_t i = 0; i < 16; ++i) want[i] = contrast[i] > 0.4 ? 1 : 0;
    want[0] = 0;
    want[15] = 1;
    EXPECT_EQ(selectedOf(map), want);

    // Every window clipped: nothing is usable, nothing is selected.
    for (RawImage<T>& m : masks.masks) m = RawImage<T>(image.size(), T(0));
    EXPECT_EQ(selectedOf(this->estimation.computeEdgeSelection(std::deque<RawImage<T>>{image, dim, image}, Size{9, 9},
                                                               windows, masks)),
              std::vector<int>(16, 0));
    // Two channels are refused rather than read past.
    EXPECT_THROW(
        this->estimation.computeEdgeSelection(std::deque<RawImage<T>>{image, image}, Size{9, 9}, windows, masks),
        Status);
}

}  // namespace
