/*
 * Checks how CPUSelectionWorkflow picks the part of an image used for estimation: by score, by
 * rectangle, by centre point, or the whole image. The tests go from the size rule, through the
 * position of each cut and the errors for bad rectangles, to the score map behind the automatic
 * choice. Positions are read from numbered images, where a pixel's value tells its place. The
 * score map is compared with a direct loop version, and a final search locates the automatic
 * window inside a large image with one textured block.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "calculation/estimation/CPUSelectionWorkflow.h"
#include "support/CpuEngineSet.h"
#include "support/StatusMatchers.h"
#include "support/TestImages.h"

namespace {
using Size = GeneralSize<std::size_t>;
// The largest size_t, used for centres and offsets that would wrap if something were added to
// them.
constexpr std::size_t kHuge = std::numeric_limits<std::size_t>::max();

template <typename T>
class EstimationRegionTest : public ::testing::Test {
protected:
    CpuEngineSet<T> set;
    // Declared after set because it takes a pointer to that object's delegate; members are built
    // in this order and destroyed in reverse.
    CPUSelectionWorkflow<T> selection{&set.delegate, nullptr};

    // The region step's choice by mode, as the motion entries run it.
    RawImage<T> region(int mode, const RawImage<T>& image, const Size& psf, const Size& a, const Size& b)
    {
        // Mode 1 passes an empty mask. Any mode outside 1 to 3 hands back the image itself, which
        // the test below checks by comparing buffers.
        switch (mode) {
        case 1: return selection.selectEstimationWindow(image, psf, SmartImage<T>());
        case 2: return selection.rectangleEstimationWindow(image, psf, a, b);
        case 3: return selection.pointEstimationWindow(image, psf, a);
        default: return image;
        }
    }
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(EstimationRegionTest, Precisions);

TEST(EstimationWindow, SideFollowsTheLargerPsfSide)
{
    struct Case {
        Size psf;
        std::size_t side;
        Size extent;
    };
    // In each row the extent is side - psf + 1 per axis: 768 - 32 + 1 = 737 and 768 - 11 + 1 =
    // 758. The side steps up between 31 and 32 and again between 61 and 62, and swapping the PSF
    // sides swaps the extent but keeps the side.
    const Case cases[] = {
        {{31, 31}, 512, {482, 482}}, {{32, 11}, 768, {737, 758}},  {{11, 32}, 768, {758, 737}},
        {{61, 61}, 768, {708, 708}}, {{62, 62}, 1024, {963, 963}}, {{101, 101}, 1024, {924, 924}},
        {{1, 1}, 512, {512, 512}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CPUSelectionWorkflow<float>::estimationWindowSide(c.psf), c.side) << c.psf.width;
        EXPECT_EQ(CPUSelectionWorkflow<double>::estimationExtent(c.psf), c.extent) << c.psf.width;
    }
}

// Modes 0-3 on an image below the extent on both axes, above it on both, and
// above it on one axis only; the cut's position shows in its first pixel.
TYPED_TEST(EstimationRegionTest, ModesCutTheExpectedWindow)
{
    using T = TypeParam;
    const Size psf{31, 31};
    struct Case {
        const char* name;
        Size image;
        int mode;
        Size a, b;          // centre, or rectangle start and end
        Size size, offset;  // expected cut
    };
    // A 31 x 31 PSF has an extent of 482 x 482. A centre of (350, 260) minus half of that, 241,
    // gives the offset (109, 19). Centres too far right or down stop at 700 - 482 = 218 and 520 -
    // 482 = 38, and those near the origin stop at 0. An axis shorter than 482 is kept whole, so
    // 700 x 300 is cut to 482 x 300.
    const Case cases[] = {
        {"small, mode 0", {300, 200}, 0, {}, {}, {300, 200}, {0, 0}},
        {"small, mode 1", {300, 200}, 1, {}, {}, {300, 200}, {0, 0}},
        {"small, tiny rectangle outside", {300, 200}, 2, {900, 900}, {901, 901}, {300, 200}, {0, 0}},
        {"small, any centre", {300, 200}, 3, {kHuge, 7}, {}, {300, 200}, {0, 0}},
        {"large, mode 0", {700, 520}, 0, {}, {}, {700, 520}, {0, 0}},
        {"large, mode 4", {700, 520}, 4, {}, {}, {700, 520}, {0, 0}},
        {"large, mode -1", {700, 520}, -1, {}, {}, {700, 520}, {0, 0}},
        {"large, centre at the origin", {700, 520}, 3, {0, 0}, {}, {482, 482}, {0, 0}},
        {"large, centre inside", {700, 520}, 3, {350, 260}, {}, {482, 482}, {109, 19}},
        {"large, centre past the image", {700, 520}, 3, {5000, 5000}, {}, {482, 482}, {218, 38}},
        {"large, largest centre", {700, 520}, 3, {kHuge, kHuge}, {}, {482, 482}, {218, 38}},
        {"large, flat image", {700, 520}, 1, {}, {}, {482, 482}, {0, 0}},
        {"large, rectangle 600 x 300", {700, 520}, 2, {10, 20}, {610, 320}, {600, 300}, {10, 20}},
        {"large, rectangle larger than the extent", {700, 520}, 2, {0, 0}, {700, 520}, {700, 520}, {0, 0}},
        {"one axis small, centre", {700, 300}, 3, {600, 0}, {}, {482, 300}, {218, 0}},
        {"one axis small, flat image", {700, 300}, 1, {}, {}, {482, 300}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Flat where mode 1 scores it, numbered where the position is read.
        const RawImage<T> image = c.mode == 1 ? RawImage<T>(c.image, T(0.5)) : numbered<T>(c.image);
        const RawImage<T> cut = this->region(c.mode, image, psf, c.a, c.b);
        ASSERT_EQ(cut.size(), c.size);
        // A cut of the full size must share the image's buffer rather than copy it. Rectangles are
        // not held to that; their position is checked like any other cut.
        if (c.size == c.image && c.mode != 2) {
            EXPECT_EQ(cut.data(), image.data()) << "the image itself";
            continue;
        }
        if (c.mode == 1) {
            // Only the position is unknown here: flat, so the first window wins.
            EXPECT_EQ(cut.data()[0], T(0.5));
            continue;
        }
        // Numbering starts at 1 in row order, so subtracting 1 gives the index in the source
        // image. The largest value, 364000, is still exact in float.
        const double first = cut.data()[0] - 1.0;
        // For the centre (350, 260) the first index is 19 * 700 + 109 = 13409 and the last is 500
        // * 700 + 590 = 350590. Both corners together fix the offset and the size of the cut.
        EXPECT_EQ(first, double(c.offset.height * c.image.width + c.offset.width));
        const double last = cut.data()[cut.size().area() - 1] - 1.0;
        EXPECT_EQ(last,
                  double((c.offset.height + c.size.height - 1) * c.image.width + c.offset.width + c.size.width - 1));
    }
}

TYPED_TEST(EstimationRegionTest, BadRectanglesFailWithTheirStatus)
{
    using T = TypeParam;
    const RawImage<T> image = numbered<T>({700, 520});
    const Size psf{31, 31};
    auto& s = this->selection;
    // A rectangle of 400 x 300 is refused here, while the table above accepts 600 x 300 for the
    // same PSF.
    EXPECT_STATUS(s.rectangleEstimationWindow(image, psf, {10, 10}, {410, 310}), "Invalid Region",
                  "Region must be larger for given blur size", 0);
    // The end lies left of the start, so the width would be -50; in unsigned arithmetic it would
    // turn into a huge number. The valid height of 590 does not save it.
    EXPECT_STATUS(s.rectangleEstimationWindow(image, psf, {100, 10}, {50, 600}), "Size overflow",
                  "Size cannot be negative", 0);
    // Reaching past the image, also from offsets whose sums would wrap.
    const std::string fit = "cutImage: Specified image doesn't fit inside source image";
    // The 600 x 500 rectangle would end at (900, 800), outside 700 x 520 on both axes.
    EXPECT_STATUS(s.rectangleEstimationWindow(image, psf, {300, 300}, {900, 800}), "Incorrect parameter", fit, 0);
    // The narrow width of 10 must be reported as not fitting, not as too small for the blur.
    EXPECT_STATUS(s.rectangleEstimationWindow(image, psf, {kHuge - 10, 0}, {kHuge, 500}), "Incorrect parameter", fit,
                  0);
    EXPECT_STATUS(s.rectangleEstimationWindow(image, psf, {0, kHuge - 600}, {600, kHuge}), "Incorrect parameter", fit,
                  0);
}

// gx^2 + gy^2 where |box(g)| / (box(|g|) + 0.5) times the mask exceeds 0.5.
template <typename T>
std::vector<double> scoreNaive(ICalculationStepsDelegate<T>* delegate, const RawImage<T>& image,
                               const std::vector<double>& mask, std::size_t p)
{
    DerivativeOperator<T> d(delegate);
    const std::vector<double> gx = valuesOf(d.directionalDerivative(image, 0));
    const std::vector<double> gy = valuesOf(d.directionalDerivative(image, 1));
    const long w = static_cast<long>(image.width()), h = static_cast<long>(image.height());
    // For p = 7 the radius is 3, so the box is 7 x 7; near the border it shrinks to the pixels
    // that exist.
    const long r = static_cast<long>(p / 2);
    std::vector<double> out(gx.size());
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) {
            double a = 0, b = 0, m = 0;
            for (long yy = std::max(0L, y - r); yy <= std::min(h - 1, y + r); ++yy)
                for (long xx = std::max(0L, x - r); xx <= std::min(w - 1, x + r); ++xx) {
                    const std::size_t i = static_cast<std::size_t>(yy * w + xx);
                    // The components are summed with their signs and m takes the lengths.
                    // Gradients that point the same way keep a ratio near 1, while opposite ones
                    // cancel: seven aligned gradients of length 1 give 7 / 7.5 = 0.93, but a pair
                    // of opposite ones gives 0.
                    a += gx[i];
                    b += gy[i];
                    m += std::hypot(gx[i], gy[i]);
                }
            const std::size_t i = static_cast<std::size_t>(y * w + x);
            const double usefulness = std::hypot(a, b) / (m + 0.5) * mask[i];
            // The added 0.5 also drops weak edges: aligned gradients with a total length of 0.5
            // give exactly 0.5, which is not above the limit. A mask value of 0 makes the score 0
            // whatever the edges are.
            out[i] = usefulness > 0.5 ? gx[i] * gx[i] + gy[i] * gy[i] : 0.0;
        }
    return out;
}

// Blocks of random grey: straight edges of many contrasts.
template <typename T>
RawImage<T> blocksImage(const Size& size, std::size_t block, std::mt19937& random)
{
    std::uniform_real_distribution<double> grey(0.0, 1.0);
    // One extra column and row of levels covers a last, partial block. At 90 x 70 with blocks of 9
    // the table is 11 x 8, and pixel (20, 10) reads level 1 * 11 + 2 = 13.
    std::vector<double> levels((size.width / block + 1) * (size.height / block + 1));
    for (double& v : levels) v = grey(random);
    std::vector<double> v(size.area());
    for (std::size_t y = 0; y < size.height; ++y)
        for (std::size_t x = 0; x < size.width; ++x)
            v[y * size.width + x] = levels[(y / block) * (size.width / block + 1) + x / block];
    return imageOf<T>(size, v);
}

TYPED_TEST(EstimationRegionTest, ScoreMapKeepsUsefulEdgeEnergyOutsideTheMask)
{
    using T = TypeParam;
    const Size size{90, 70}, psf{7, 7};
    std::mt19937 random(17);
    const RawImage<T> image = blocksImage<T>(size, 9, random);
    // A saturated neighbourhood: 0 in the mask over a 20 x 15 block.
    std::vector<double> mask(size.area(), 1.0);
    for (std::size_t y = 30; y < 45; ++y)
        for (std::size_t x = 40; x < 60; ++x) mask[y * size.width + x] = 0.0;
    const std::vector<double> ones(size.area(), 1.0);
    for (bool masked : {false, true}) {
        SCOPED_TRACE(masked ? "with mask" : "without mask");
        // An empty image stands for no mask, and the loop version then gets a mask of ones, so
        // both runs use the same formula.
        const SmartImage<T> m = masked ? SmartImage<T>(imageOf<T>(size, mask)) : SmartImage<T>();
        const std::vector<double> got = valuesOf(this->selection.estimationScoreMap(image, psf, m));
        const std::vector<double> expected = scoreNaive(&this->set.delegate, image, masked ? mask : ones, psf.width);
        double total = 0;
        // Inside the tapered border band.
        for (std::size_t y = 8; y + 8 < size.height; ++y)
            for (std::size_t x = 8; x + 8 < size.width; ++x) {
                const std::size_t i = y * size.width + x;
                ASSERT_NEAR(got[i], expected[i], 1e-5) << x << ", " << y;
                if (masked && mask[i] == 0.0) {
                    // Under the mask the score must be exactly 0, stricter than the tolerance
                    // above.
                    ASSERT_EQ(got[i], 0.0) << "saturated " << x << ", " << y;
                }
                total += got[i];
            }
        // Guards against a comparison of two empty maps, which would pass without testing
        // anything.
        EXPECT_GT(total, 1.0);
        // The outermost pixels are tapered to 0.
        EXPECT_EQ(got[0], 0.0);
        EXPECT_EQ(got[size.area() - 1], 0.0);
    }
}

TEST(EstimationRegionSelection, AutomaticWindowLiesInTheOnlyTexturedBlock)
{
    using T = float;
    CpuEngineSet<T> set;
    CPUSelectionWorkflow<T> selection(&set.delegate, nullptr);
    // The block covers x from 1100 to 1699 and y from 600 to 1199, away from the image border and
    // its taper.
    const Size size{2000, 1500}, block{600, 600}, origin{1100, 600};
    std::mt19937 random(23);
    const RawImage<T> texture = blocksImage<T>(block, 48, random);
    // The surroundings are flat and so have no gradients; edge energy comes just from the block.
    RawImage<T> image(size, T(0.5));
    for (std::size_t y = 0; y < block.height; ++y)
        for (std::size_t x = 0; x < block.width; ++x) {
            // A flat frame one cell wide: every edge lies well inside the block.
            const bool frame = x < 48 || y < 48 || x >= 552 || y >= 552;
            image.data()[(origin.height + y) * size.width + origin.width + x] =
                frame ? T(0.5) : T(2) * texture.data()[y * 600 + x];
        }
    const RawImage<T> window = selection.selectEstimationWindow(image, {31, 31}, SmartImage<T>());
    ASSERT_EQ(window.size(), Size(482, 482));
    // Find the window in the image by its first row.
    bool found = false;
    std::size_t fx = 0, fy = 0;
    // Both loop conditions test found, so the search stops at the first match and fx and fy keep
    // its position.
    for (std::size_t y = 0; y + 482 <= size.height && !found; ++y)
        for (std::size_t x = 0; x + 482 <= size.width && !found; ++x) {
            const T* row = image.data() + y * size.width + x;
            bool same = true;
            // The first row is compared and then the first column, each giving up at the first
            // difference, which keeps the search over the whole image short. A wholly flat window
            // would match at (0, 0) and fail the bounds below.
            for (std::size_t i = 0; i < 482 && same; ++i) same = row[i] == window.data()[i];
            for (std::size_t i = 0; i < 482 && same; ++i) same = row[i * size.width] == window.data()[i * 482];
            found = same;
            fx = x;
            fy = y;
        }
    ASSERT_TRUE(found);
    // Together the four bounds allow fx from 1100 to 1218 and fy from 600 to 718.
    EXPECT_GE(fx, origin.width);
    EXPECT_GE(fy, origin.height);
    EXPECT_LE(fx + 482, origin.width + block.width);
    EXPECT_LE(fy + 482, origin.height + block.height);
}
}  // namespace
