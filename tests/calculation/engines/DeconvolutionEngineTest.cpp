/*
 * Checks two in-place image operations, an extrapolating iteration step and a division by a
 * weighted prior, in float and in double. The fixture joins CPU engines through one stub delegate,
 * by which the engine under test can reach its siblings. Tests build small images, call the engine
 * and compare the buffers with hand-worked numbers or a plain loop. They also pin down which
 * buffer is reused or replaced, how the pool counts behave over repeated steps, and what state is
 * left when a size mismatch throws.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "calculation/engines/IPPDeconvolutionEngine.h"
#include "calculation/engines/IPPMaskEngine.h"
#include "calculation/engines/IPPMathEngine.h"
#include "calculation/engines/IPPPatchEngine.h"
#include "interface/MemoryPool.h"
#include "interface/Status.h"
#include "support/StubStepsDelegate.h"
#include "support/TestImages.h"

namespace {

using Size = GeneralSize<std::size_t>;

template <typename T>
class DeconvolutionEngineTest : public ::testing::Test {
protected:
    // The two engines receive the delegate's address before its pointers are filled in, so they
    // must not be used until this body has run.
    DeconvolutionEngineTest() : mask(&engines), engine(&engines)
    {
        engines.math = &math;
        engines.patch = &patch;
        engines.mask = &mask;
        engines.deconvolution = &engine;
    }

    void expectValues(const RawImage<T>& got, const std::vector<double>& expected)
    {
        // A failure here returns from this helper only, not from the calling test. It also keeps
        // the loop from reading past a smaller image.
        ASSERT_EQ(got.size().area(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR(got.data()[i], expected[i], Tolerance<T>::value) << "element " << i;
    }

    // Declared first so that it is built before mask and engine take its address, and destroyed
    // after them.
    StubStepsDelegate<T> engines;
    IPPMathEngine<T> math;
    IPPPatchEngine<T> patch;
    IPPMaskEngine<T> mask;
    IPPDeconvolutionEngine<T> engine;
};

using Types = ::testing::Types<float, double>;
TYPED_TEST_SUITE(DeconvolutionEngineTest, Types);

TYPED_TEST(DeconvolutionEngineTest, LucyRichardsonStepExamples)
{
    using T = TypeParam;
    struct Case {
        std::vector<double> xPrev, x;
        double alpha;
        std::vector<double> expectedX;
    };
    // The new x is max(0, x + alpha * (x - xPrev)). In the first case 2 + 0.5 * (2 - 1) = 2.5,
    // while 0 + 0.5 * (0 - 1) = -0.5 is clipped to 0.
    const std::vector<Case> cases{
        {{1, 1, 1}, {2, 0, 1}, 0.5, {2.5, 0, 1}},
        {{1, 1, 1}, {2, 0, 1}, 3, {5, 0, 1}},
        {{2, 2, 2}, {1, 1, 1}, 2, {0, 0, 0}},                  // clipped to zero
        {{0, 0, 0}, {-1, 2, -0.5}, 0, {0, 2, 0}},              // alpha 0 only clips
        {{4}, {3}, 1, {2}},                                    // 1x1
        {{1, 2, 3, 4}, {2, 2, 2, 2}, -0.5, {1.5, 2, 2.5, 3}},  // a negative factor pulls back
    };
    for (const Case& c : cases) {
        RawImage<T> xPrev = rowOf<T>(c.xPrev);
        RawImage<T> x = rowOf<T>(c.x);
        this->engine.lucyRichardsonIterativeStep(xPrev, x, T(c.alpha));
        this->expectValues(x, c.expectedX);
        // xPrev must end up holding x as it was before the step, ready for the next iteration.
        this->expectValues(xPrev, c.x);
        EXPECT_EQ(xPrev.size(), x.size());
    }
}

TYPED_TEST(DeconvolutionEngineTest, LucyRichardsonStepMatchesNaiveFormula)
{
    using T = TypeParam;
    std::mt19937 random(11);
    for (Size size : {Size{7, 5}, Size{1, 9}, Size{9, 1}, Size{16, 16}}) {
        RawImage<T> xPrev = randomImage<T>(size, random, -2.0, 3.0);
        RawImage<T> x = randomImage<T>(size, random, -2.0, 3.0);
        // The step overwrites both images, so the formula needs copies of the samples taken
        // beforehand.
        const std::vector<T> before = samplesOf(x), previous = samplesOf(xPrev);
        const T alpha = T(0.7);
        this->engine.lucyRichardsonIterativeStep(xPrev, x, alpha);
        for (std::size_t i = 0; i < size.area(); ++i) {
            const double expected = std::max(0.0, double(before[i]) + double(alpha) * (before[i] - previous[i]));
            EXPECT_NEAR(x.data()[i], expected, 4 * Tolerance<T>::value) << i;
            // Compared exactly, because the old x is handed on unchanged rather than recomputed.
            EXPECT_EQ(xPrev.data()[i], before[i]) << i;
        }
    }
}

TYPED_TEST(DeconvolutionEngineTest, ImagesThatSharedTheOldXPrevKeepTheOldValues)
{
    using T = TypeParam;
    RawImage<T> xPrev = rowOf<T>({1, 1, 1});
    RawImage<T> x = rowOf<T>({2, 0, 1});
    // These copies hold on to the original buffers, which shows whether the step writes into a
    // buffer or puts another in its place.
    RawImage<T> sharesOldPrev = xPrev;
    RawImage<T> sharesX = x;
    const T* oldPrevBuffer = xPrev.data();
    const T* xBuffer = x.data();
    this->engine.lucyRichardsonIterativeStep(xPrev, x, T(0.5));

    this->expectValues(sharesOldPrev, {1, 1, 1});
    this->expectValues(sharesX, {2.5, 0, 1});
    EXPECT_EQ(x.data(), xBuffer);  // x is updated in its own buffer
    EXPECT_NE(xPrev.data(), oldPrevBuffer);
    // xPrev needs storage apart from x. If they shared a buffer, the next difference x - xPrev
    // would be zero everywhere.
    EXPECT_NE(xPrev.data(), xBuffer);
    this->expectValues(xPrev, {2, 0, 1});
}

// Every step assigns a new xPrev; the old block must go back to the pool, or
// an iteration loop strands one block per step.
TYPED_TEST(DeconvolutionEngineTest, LoopOfStepsKeepsThePoolsUsedListConstant)
{
    using T = TypeParam;
    const Size size{19, 3};
    MemoryPool<T>::registerSize(size);
    const std::size_t usedBefore = MemoryPool<T>::usedCount();
    {
        // The images live only in this block, so their buffers are released before the final used
        // count is compared.
        std::mt19937 random(5);
        RawImage<T> xPrev = randomImage<T>(size, random, -2.0, 3.0);
        RawImage<T> x = randomImage<T>(size, random, -2.0, 3.0);
        this->engine.lucyRichardsonIterativeStep(xPrev, x, T(0.3));  // warm the free list
        const std::size_t used = MemoryPool<T>::usedCount();
        const std::size_t free = MemoryPool<T>::freeCount();
        for (int step = 0; step < 50; ++step) {
            this->engine.lucyRichardsonIterativeStep(xPrev, x, T(0.3));
            ASSERT_EQ(MemoryPool<T>::usedCount(), used) << "step " << step;
            ASSERT_EQ(MemoryPool<T>::freeCount(), free) << "step " << step;
        }
    }
    EXPECT_EQ(MemoryPool<T>::usedCount(), usedBefore);
    MemoryPool<T>::unregisterSize(size);
    MemoryPool<T>::purge();
}

TYPED_TEST(DeconvolutionEngineTest, LucyRichardsonStepSizeMismatchFailsBeforeXChanges)
{
    using T = TypeParam;
    // Both images hold three samples, so comparing areas alone would miss this mismatch.
    RawImage<T> xPrev = imageOf<T>(Size{1, 3}, {1, 1, 1});
    RawImage<T> x = rowOf<T>({2, 0, 1});
    EXPECT_THROW(this->engine.lucyRichardsonIterativeStep(xPrev, x, T(0.5)), Status);
    this->expectValues(x, {2, 0, 1});
    this->expectValues(xPrev, {1, 1, 1});
}

TYPED_TEST(DeconvolutionEngineTest, GradTvPriorDividesByOnePlusWeightedPrior)
{
    using T = TypeParam;
    RawImage<T> prior = rowOf<T>({1, 0});
    RawImage<T> img = rowOf<T>({4, 4});
    // The prior becomes the denominator 1 + lambda * prior, here {2, 1}, and img is divided by it:
    // 4 / 2 = 2 and 4 / 1 = 4. The returned reference is img itself.
    RawImage<T>& result = this->engine.gradTvPrior(prior, img, T(1));
    EXPECT_EQ(&result, &img);
    this->expectValues(prior, {2, 1});
    this->expectValues(img, {2, 4});

    std::mt19937 random(3);
    const Size size{6, 4};
    RawImage<T> p = randomImage<T>(size, random, -2.0, 3.0);
    RawImage<T> a = randomImage<T>(size, random, -2.0, 3.0);
    // Non-negative priors keep the denominator at 1 or more, so the division neither meets zero
    // nor magnifies rounding errors.
    for (std::size_t i = 0; i < size.area(); ++i) p.data()[i] = std::abs(p.data()[i]);
    const std::vector<T> p0 = samplesOf(p), a0 = samplesOf(a);
    const T lambda = T(0.25);
    this->engine.gradTvPrior(p, a, lambda);
    for (std::size_t i = 0; i < size.area(); ++i) {
        const double denominator = 1.0 + double(lambda) * p0[i];
        EXPECT_NEAR(p.data()[i], denominator, 4 * Tolerance<T>::value);
        EXPECT_NEAR(a.data()[i], a0[i] / denominator, 4 * Tolerance<T>::value);
    }
}

TYPED_TEST(DeconvolutionEngineTest, GradTvPriorSizeMismatchFailsAfterThePriorChanged)
{
    using T = TypeParam;
    RawImage<T> prior = rowOf<T>({1, 0});
    RawImage<T> img = imageOf<T>(Size{1, 2}, {4, 4});
    EXPECT_THROW(this->engine.gradTvPrior(prior, img, T(1)), Status);
    // The prior has already become 1 + lambda * prior when the mismatch throws, so a caller cannot
    // retry with the same prior image. Only img keeps its values.
    this->expectValues(prior, {2, 1});
    this->expectValues(img, {4, 4});
}

}  // namespace
