// The window count and the tile bound, and the plug-in's answers to the
// geometry that once kept them searching for ever. This program runs with a
// per-test timeout (CMakeLists.txt): a search that does not end fails.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <string>
#include <type_traits>

#include "calculation/olamat/TileGeometry.h"
#include "plugin/PluginSession.h"
#include "support/CancellingTransmitter.h"
#include "support/StatusMatchers.h"

namespace {

using Size = GeneralSize<std::size_t>;

// The tile side and the window count written out step by step, as the rule
// reads: the largest of 1024 and the power of two not below 5 x PSF, then
// one more window until one window plus the PSF support fits the tile.
std::uint64_t referenceTile(std::uint64_t psf)
{
    std::uint64_t tile = 1;
    while (tile < 5 * psf) tile *= 2;
    return tile < 1024 ? 1024 : tile;
}

template <typename T>
std::size_t referenceCount(std::size_t side, std::size_t psf, T overlap)
{
    const T tile = static_cast<T>(referenceTile(psf));
    const T keep = T(1) - overlap;
    std::size_t n = 1;
    while (std::ceil(static_cast<T>(side) / (static_cast<T>(n) * keep + overlap)) + static_cast<T>(psf) - T(1) > tile)
        ++n;
    return n;
}

template <typename T>
class WindowSearchTest : public ::testing::Test {
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(WindowSearchTest, Precisions);

// Every count the stepwise rule gives with at most one window per pixel,
// including the overlaps near 1 where it takes thousands of steps.
TYPED_TEST(WindowSearchTest, CountIsTheStepwiseRulesCount)
{
    using T = TypeParam;
    const std::size_t sides[] = {1, 2, 17, 500, 994, 995, 1023, 1024, 1025, 2000, 4062, 12345, 60001};
    const std::size_t psfs[] = {1, 5, 31, 101, 205, 301};
    const T overlaps[] = {T(-0.5), T(0), T(0.25), T(0.5), T(0.75), T(0.9), T(0.99), T(0.998)};
    for (std::size_t side : sides)
        for (std::size_t psf : psfs)
            for (T overlap : overlaps) {
                const std::size_t expected = referenceCount<T>(side, psf, overlap);
                if (expected > side) continue;  // refused below
                SCOPED_TRACE(testing::Message() << side << " psf " << psf << " overlap " << overlap);
                EXPECT_EQ(windowGridSize<T>(Size{side, 7}, Size{psf, 1}, overlap).width, expected);
                EXPECT_EQ(windowGridSize<T>(Size{7, side}, Size{1, psf}, overlap).height, expected);
            }
}

// 1 - 1e-12 needs about 3e12 windows across 4000 pixels: the stepwise
// count ran about 1e11 steps before the first cancel poll.
TYPED_TEST(WindowSearchTest, OverlapNextToOneIsRefused)
{
    using T = TypeParam;
    const T nearOne = std::is_same_v<T, float> ? T(1 - 1e-6) : T(1 - 1e-12);
    for (T overlap : {nearOne, T(0.9999)}) {
        SCOPED_TRACE(testing::Message() << "overlap " << overlap);
        EXPECT_STATUS(windowGridSize<T>(Size{4000, 3000}, Size{31, 31}, overlap), "Incorrect configuration parameters",
                      "Window overlap leaves more windows than pixels", 0);
    }
}

// From a side of about 2.1e8 on, 5 x PSF wrapped in 32 bits, the tile fell
// back to 1024 and no count ever fitted the PSF.
TYPED_TEST(WindowSearchTest, HugePsfGetsItsOwnTile)
{
    using T = TypeParam;
    EXPECT_EQ(maxTileSize(Size{300000001, 429496730}), (Size{std::size_t{1} << 31, std::size_t{1} << 32}));
    EXPECT_EQ(maxTileSize(Size{31, 204}), (Size{1024, 1024}));
    EXPECT_EQ(windowGridSize<T>(Size{4000, 3000}, Size{300000001, 31}, T(0.25)), (Size{1, 4}));
    EXPECT_STATUS(maxTileSize(Size{std::size_t{1} << 61, 31}), "Incorrect configuration parameters",
                  "PSF size is larger than the largest tile", 0);
}

// Through the workflow the plug-in's device makes: both geometries end in
// an error Status naming the field, from each operation that computes a
// window grid, before any step has run. In float 1 - 1e-12 rounds to 1 and
// was refused already; the double workflow searched.
using HostInstance = Instance<float, unsigned char, 0>;
template <typename I>
class WindowSearchThroughPluginTest : public ::testing::Test {
};
using HostPrecisions = ::testing::Types<HostInstance, Instance<double, unsigned short, 1>>;
TYPED_TEST_SUITE(WindowSearchThroughPluginTest, HostPrecisions);

template <typename P = unsigned char>
IntImage<P> stripes(std::size_t width, std::size_t height)
{
    IntImage<P> image(Size{width, height}, 3, sizeof(P) * 8, false);
    const P high = static_cast<P>(std::numeric_limits<P>::max() / 5 * 4);
    const P low = static_cast<P>(std::numeric_limits<P>::max() / 6);
    for (std::size_t i = 0; i < image.elementCount; ++i) image.data()[i] = ((i / 3) % width) / 7 % 2 ? high : low;
    return image;
}

template <typename T = float>
CalculationParameters<T> hostParameters()
{
    CalculationParameters<T> p;
    p.motionDefaults();
    p.reportProgress = true;
    p.regionMode = 0;
    return p;
}

TYPED_TEST(WindowSearchThroughPluginTest, OverlapNextToOneAndHugePsfAreRefused)
{
    using T = typename TypeParam::T;
    using P = typename TypeParam::P;
    // Wider than one tile, so the overlap needs more than one window.
    const IntImage<P> input = stripes<P>(1200, 40);
    const std::deque<ImageGrid<T>> kernels{ImageGrid<T>(RawImage<T>(Size{3, 3}, T(1) / 9), Size{1, 1})};
    struct Case {
        const char* what;
        double overlap;
        Size psf;
        const char* message;
    };
    const Case cases[] = {
        {"overlap", 1 - 1e-12, {31, 31}, "windowOverlap is too close to 1 for this image and psfSize"},
        {"psf", 0.25, {300000001, 300000001}, "psfSize must not exceed the image's longer side"},
        {"psf wider", 0.25, {1201, 31}, "psfSize must not exceed the image's longer side"},
    };
    for (const Case& c : cases) {
        for (int operation = 0; operation < 3; ++operation) {
            SCOPED_TRACE(testing::Message() << c.what << " operation " << operation);
            CancellingTransmitter transmitter;
            Session<TypeParam> session(&transmitter);
            CalculationParameters<T> p = hostParameters<T>();
            p.bitsPerSample = TypeParam::bits;
            p.windowOverlap = c.overlap;
            p.psfSize = c.psf;
            Status status;
            if (operation == 0) {
                IntImage<P> output;
                status = session.workflow->deconvolveWithPsfs(input, kernels, p, output);
            } else if (operation == 1) {
                ImageGrid<T> estimated;
                status = session.workflow->estimateMotionPsf(input, p, estimated);
            } else {
                IntImage<P> output;
                status = session.workflow->deblur(input, p, output);
            }
            EXPECT_TRUE(status.isError);
            EXPECT_EQ(status.title, "Incorrect configuration parameters");
            EXPECT_EQ(status.message, c.message);
            EXPECT_EQ(transmitter.polls, 0);
        }
    }
}

// A host that cancels at its first poll on a 12-megapixel image, with the
// automatic estimation region: every operation reaches that poll (no search
// stands before it) and ends there, with no poll after it.
TEST(WindowSearchThroughPlugin, CancelAtTheFirstPollEndsThereOn4000x3000)
{
    const IntImage<unsigned char> input = stripes(4000, 3000);
    const std::deque<ImageGrid<float>> kernels{ImageGrid<float>(RawImage<float>(Size{31, 31}, 1.0f / 961), Size{1, 1})};
    for (int operation = 0; operation < 3; ++operation) {
        SCOPED_TRACE(testing::Message() << "operation " << operation);
        CancellingTransmitter transmitter(1);
        Session<HostInstance> session(&transmitter);
        CalculationParameters<float> p = hostParameters();
        p.regionMode = 1;
        Status status;
        if (operation == 0) {
            IntImage<unsigned char> output;
            status = session.workflow->deconvolveWithPsfs(input, kernels, p, output);
        } else if (operation == 1) {
            ImageGrid<float> estimated;
            status = session.workflow->estimateMotionPsf(input, p, estimated);
        } else {
            IntImage<unsigned char> output;
            status = session.workflow->deblur(input, p, output);
        }
        EXPECT_TRUE(status.isCancelled);
        EXPECT_FALSE(status.isError);
        EXPECT_EQ(transmitter.polls, 1);
    }
}

}  // namespace
