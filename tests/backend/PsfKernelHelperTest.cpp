/*
 * Checks the kernel cache by storing small synthetic grids under an image hash and a set of
 * parameters, then asking for them with the same or changed ones. The grids carry distinct sample
 * values, so a test can tell which one came back. Refused stores and missed reads are expected to
 * throw a UIStatus, which a helper catches and hands back for its title, message and code to be
 * compared.
 */
#include "backend/PsfKernelHelper.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "core/UIStatus.h"

namespace {

// All nine samples hold value, so reading one is enough to identify the grid. The columns argument
// ends up in gridSize.width, which lets a test check that the grid's shape survives the cache too.
ImageGrid<float> grid(float value, std::size_t columns = 1)
{
    return ImageGrid<float>(RawImage<float>(RawImage<float>::Size(3, 3), value), {columns, 1});
}

UIParameters parametersOf(ProcessingMode mode, int psfSize, bool aberrations)
{
    UIParameters parameters;
    parameters.algorithm = mode;
    parameters.psfSize = psfSize;
    parameters.chromaticAberrations = aberrations;
    return parameters;
}

// Needs a grid with at least one kernel, since front() on an empty vector is undefined.
float firstSample(const ImageGrid<float>& g)
{
    return *g.kernels.front().data();
}

// Returns a copy of the thrown status. Exceptions of other types pass through to the test
// framework. If nothing is thrown, the failure is recorded without ending the test and a default
// status goes back, so the caller's own checks still run.
UIStatus thrownBy(const std::function<void()>& call)
{
    try {
        call();
    } catch (const UIStatus& status) {
        return status;
    }
    ADD_FAILURE() << "nothing was thrown";
    return UIStatus();
}

// The framework builds a new fixture for each test, so the cache starts empty every time. The two
// parameter sets share level 4 and the aberration flag, so the mode alone separates them.
class PsfKernelHelperTest : public ::testing::Test {
protected:
    PsfKernelHelper cache;
    const UIParameters lens = parametersOf(LensCorrection, 4, true);
    const UIParameters motion = parametersOf(MotionCorrection, 4, true);
};

TEST_F(PsfKernelHelperTest, LensListComesBackInOrderSharingSamples)
{
    const KernelList<float> stored{grid(1, 2), grid(2, 2), grid(3, 2)};
    cache.storeKernels(stored, "hash", lens);
    ASSERT_TRUE(cache.hasKernels("hash", lens));
    const KernelList<float> found = cache.kernels("hash", lens);
    ASSERT_EQ(found.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(firstSample(found[i]), static_cast<float>(i + 1));
        EXPECT_EQ(found[i].gridSize.width, 2u);
        // Equal addresses mean that the cache hands out the same sample block it was given, not a
        // deep copy. A write through one grid would therefore show in the other.
        EXPECT_EQ(found[i].kernels.front().data(), stored[i].kernels.front().data());
    }
}

TEST_F(PsfKernelHelperTest, MotionListIsKeptAsItsFirstGrid)
{
    // Two grids go in, but a motion entry keeps just the first: 7 comes back and 8 is dropped.
    cache.storeKernels({grid(7), grid(8)}, "hash", motion);
    const KernelList<float> found = cache.kernels("hash", motion);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(firstSample(found[0]), 7.0f);
}

TEST_F(PsfKernelHelperTest, SecondStoreReplacesTheFirst)
{
    cache.storeKernels({grid(1)}, "hash", motion);
    cache.storeKernels({grid(2)}, "hash", motion);
    EXPECT_EQ(firstSample(cache.kernels("hash", motion).front()), 2.0f);
}

// Only the image hash, the level and the aberration flag make the key.
TEST_F(PsfKernelHelperTest, KeyIsHashLevelAndAberrationFlag)
{
    cache.storeKernels({grid(1), grid(2), grid(3)}, "hash", lens);

    // The fields changed here are outside the key, so the lookup must still hit.
    UIParameters other = lens;
    other.sharpness = 0.3;
    other.denoising = true;
    other.denoisingIntensity = 70;
    other.deconvolutionType = DeconvolutionMethod::LucyRichardson;
    other.fullImage = false;
    EXPECT_TRUE(cache.hasKernels("hash", other));

    // From here each lookup changes one part of the key: the flag, the level, then the hash. The
    // hashes try a different last letter, a shorter prefix and an empty string, so a partial match
    // would be noticed.
    EXPECT_FALSE(cache.hasKernels("hash", parametersOf(LensCorrection, 4, false)));
    EXPECT_FALSE(cache.hasKernels("hash", parametersOf(LensCorrection, 3, true)));
    EXPECT_FALSE(cache.hasKernels("hasi", lens));
    EXPECT_FALSE(cache.hasKernels("has", lens));
    EXPECT_FALSE(cache.hasKernels("", lens));
}

// Level 4 with aberration correction on is not level 4 with it off, and the
// reverse.
TEST_F(PsfKernelHelperTest, MissNamesTheBlurSize)
{
    const UIParameters on = parametersOf(LensCorrection, 4, true);
    const UIParameters off = parametersOf(LensCorrection, 4, false);
    cache.storeKernels({grid(1), grid(2), grid(3)}, "stored on", on);
    cache.storeKernels({grid(1), grid(2), grid(3)}, "stored off", off);
    // Each pair asks for a stored hash with the opposite flag. The message names the level alone,
    // so both misses give the same text.
    for (const auto& [hash, asked] : {std::pair{"stored on", off}, std::pair{"stored off", on}}) {
        EXPECT_FALSE(cache.hasKernels(hash, asked));
        const UIStatus status = thrownBy([&] { cache.kernels(hash, asked); });
        EXPECT_TRUE(status.isError);
        EXPECT_EQ(status.title, "Error");
        EXPECT_EQ(status.message, "Can't find Kernel for Blur Size 4");
        EXPECT_EQ(status.code, 0);
    }
}

TEST_F(PsfKernelHelperTest, LensAndMotionNeverAnswerForEachOther)
{
    cache.storeKernels({grid(1), grid(2), grid(3)}, "hash", lens);
    EXPECT_FALSE(cache.hasKernels("hash", motion));
    // Storing motion kernels under the same hash and level must not overwrite the lens entry,
    // which still has its three grids and starts with 1.
    cache.storeKernels({grid(9)}, "hash", motion);
    EXPECT_EQ(cache.kernels("hash", lens).size(), 3u);
    EXPECT_EQ(firstSample(cache.kernels("hash", lens).front()), 1.0f);
    EXPECT_EQ(cache.kernels("hash", motion).size(), 1u);
    EXPECT_EQ(firstSample(cache.kernels("hash", motion).front()), 9.0f);
}

// Reading with any mode but lens asks the motion map.
TEST_F(PsfKernelHelperTest, OtherModesReadTheMotionKernels)
{
    cache.storeKernels({grid(5)}, "hash", motion);
    // The cast gives a mode that reads may use, although storing with it is refused, as the next
    // test shows.
    const UIParameters odd = parametersOf(static_cast<ProcessingMode>(2), 4, true);
    ASSERT_TRUE(cache.hasKernels("hash", odd));
    EXPECT_EQ(firstSample(cache.kernels("hash", odd).front()), 5.0f);
}

TEST_F(PsfKernelHelperTest, RefusedStoresKeepNothing)
{
    struct Case {
        int mode;
        std::size_t grids;
    };
    // The first two cases are refused for their mode, even with 1 or 3 grids. The third has a
    // valid mode but an empty list. All three share one message.
    for (const Case& c : {Case{2, 1}, Case{-1, 3}, Case{MotionCorrection, 0}}) {
        KernelList<float> kernels;
        for (std::size_t i = 0; i < c.grids; ++i) kernels.push_back(grid(1));
        const UIParameters parameters = parametersOf(static_cast<ProcessingMode>(c.mode), 2, false);
        const UIStatus status = thrownBy([&] { cache.storeKernels(kernels, "hash", parameters); });
        EXPECT_EQ(status.title, "Error") << c.mode;
        EXPECT_EQ(status.message, "Only 1-channel and 3-channel kernels are supported") << c.mode;
        EXPECT_FALSE(cache.hasKernels("hash", parameters)) << c.mode;
        // The check before this one looks in the motion map, as none of these modes is lens. This
        // one makes sure nothing landed in the lens map either.
        EXPECT_FALSE(cache.hasKernels("hash", parametersOf(LensCorrection, 2, false))) << c.mode;
    }
}

}  // namespace
