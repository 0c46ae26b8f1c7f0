#include "platform/FftwPlans.h"

#include <fftw3.h>
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <thread>
#include <vector>

#include "support/TeamThreads.h"

namespace {

template <typename T>
class FftwPlansTest : public testing::Test {
};

using Precisions = testing::Types<float, double>;
TYPED_TEST_SUITE(FftwPlansTest, Precisions);

TYPED_TEST(FftwPlansTest, PlansAreFoundAgainForTheSameKey)
{
    using T = TypeParam;
    std::vector<T> in(6 * 5, T(1)), out(2 * (6 / 2 + 1) * 5);
    const FftwPlan<T>* first = FftwPlan<T>::find(FftwDirection::RealToComplex, 6, 5, in.data(), out.data());
    ASSERT_NE(first, nullptr);
    std::size_t count = FftwPlan<T>::cachedCount();
    EXPECT_EQ(FftwPlan<T>::find(FftwDirection::RealToComplex, 6, 5, in.data(), out.data()), first);
    EXPECT_EQ(FftwPlan<T>::cachedCount(), count);
    EXPECT_NE(FftwPlan<T>::find(FftwDirection::ComplexToReal, 6, 5, out.data(), in.data()), first);
    EXPECT_NE(FftwPlan<T>::find(FftwDirection::RealToComplex, 5, 6, in.data(), out.data()), first);
}

// Arrays off the SIMD alignment get a plan of their own and the same values.
TYPED_TEST(FftwPlansTest, UnalignedArraysTransformLikeAlignedOnes)
{
    using T = TypeParam;
    const int w = 12, h = 10;
    const std::size_t realCount = w * h, spectrumCount = 2 * (w / 2 + 1) * h;
    std::vector<T> realStore(realCount + 1), spectrumStore(spectrumCount + 1);
    std::vector<T> alignedIn(realCount), alignedOut(spectrumCount);
    // One element on from a malloc'd start is never 16-byte aligned.
    T* in = realStore.data() + 1;
    T* out = spectrumStore.data() + 1;
    for (std::size_t i = 0; i < realCount; ++i) alignedIn[i] = in[i] = static_cast<T>(std::sin(0.3 * i));

    const FftwPlan<T>* aligned =
        FftwPlan<T>::find(FftwDirection::RealToComplex, w, h, alignedIn.data(), alignedOut.data());
    const FftwPlan<T>* unaligned = FftwPlan<T>::find(FftwDirection::RealToComplex, w, h, in, out);
    ASSERT_NE(aligned, nullptr);
    ASSERT_NE(unaligned, nullptr);
    EXPECT_NE(aligned, unaligned);
    aligned->execute(alignedIn.data(), alignedOut.data());
    unaligned->execute(in, out);
    double tolerance = sizeof(T) == 4 ? 1e-4 : 1e-12;
    for (std::size_t i = 0; i < spectrumCount; ++i) ASSERT_NEAR(out[i], alignedOut[i], tolerance) << i;
}

// A plan split over threads hands its jobs to the caller's OpenMP team: every
// job runs, on callers that transform at the same time too, and the values
// are those of the one-thread plan.
TYPED_TEST(FftwPlansTest, ThreadedPlansTransformLikeOneThreadOnConcurrentCallers)
{
    using T = TypeParam;
    const int w = 512, h = 384;
    const std::size_t realCount = std::size_t(w) * h, spectrumCount = 2 * std::size_t(w / 2 + 1) * h;
    std::vector<T> in(realCount), reference(spectrumCount);
    for (std::size_t i = 0; i < realCount; ++i) in[i] = static_cast<T>(std::sin(0.01 * i) + std::cos(0.37 * i));
    FftwPlan<T>::find(FftwDirection::RealToComplex, w, h, in.data(), reference.data())
        ->execute(in.data(), reference.data());
    const FftwPlan<T>* threaded =
        FftwPlan<T>::find(FftwDirection::RealToComplex, w, h, in.data(), reference.data(), FftwPlanning::Estimate, 4);
    ASSERT_NE(threaded, nullptr);
    std::vector<std::vector<T>> outs(3, std::vector<T>(spectrumCount));
    std::vector<std::thread> callers;
    for (std::vector<T>& out : outs)
        callers.emplace_back([&in, threaded, o = out.data()] { threaded->execute(in.data(), o); });
    for (std::thread& c : callers) c.join();
    const double tolerance = (sizeof(T) == 4 ? 1e-4 : 1e-10) * std::sqrt(double(realCount));
    for (const std::vector<T>& out : outs)
        for (std::size_t i = 0; i < spectrumCount; ++i) ASSERT_NEAR(out[i], reference[i], tolerance) << i;
}

// Plans for several threads cut the frame into runs of rows and of columns:
// sides with large prime factors, odd widths, fewer rows or columns than
// threads and a last run shorter than the others all give the values of the
// one-thread plan, both ways, and so does a call from inside a parallel region.
TYPED_TEST(FftwPlansTest, SplitPlansTransformLikeOneThreadBothWays)
{
    using T = TypeParam;
    struct Case {
        int width, height, threads;
    };
    const Case cases[] = {{97, 97, 8}, {137, 91, 3},  {194, 194, 8}, {6, 5, 8},    {1, 7, 4},
                          {7, 1, 4},   {400, 484, 8}, {33, 40, 2},   {301, 250, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " on " << c.threads);
        const std::size_t realCount = std::size_t(c.width) * c.height;
        const std::size_t spectrumCount = 2 * std::size_t(c.width / 2 + 1) * c.height;
        std::vector<T> in(realCount), reference(spectrumCount), split(spectrumCount, T(7));
        for (std::size_t i = 0; i < realCount; ++i) in[i] = static_cast<T>(std::sin(0.07 * i) + std::cos(1.3 * i));
        const FftwPlan<T>* one =
            FftwPlan<T>::find(FftwDirection::RealToComplex, c.width, c.height, in.data(), reference.data());
        const FftwPlan<T>* many = FftwPlan<T>::find(FftwDirection::RealToComplex, c.width, c.height, in.data(),
                                                    split.data(), FftwPlanning::Split, c.threads);
        ASSERT_NE(one, nullptr);
        ASSERT_NE(many, nullptr);
        one->execute(in.data(), reference.data());
        many->execute(in.data(), split.data());
        const double tolerance = (sizeof(T) == 4 ? 1e-5 : 1e-12) * double(realCount);
        for (std::size_t i = 0; i < spectrumCount; ++i) ASSERT_NEAR(split[i], reference[i], tolerance) << i;

        // Backward destroys its input: each plan gets a copy of the spectrum.
        std::vector<T> spectrumOne = reference, spectrumMany = reference;
        std::vector<T> backOne(realCount), backMany(realCount, T(7));
        FftwPlan<T>::find(FftwDirection::ComplexToReal, c.width, c.height, spectrumOne.data(), backOne.data())
            ->execute(spectrumOne.data(), backOne.data());
        const FftwPlan<T>* manyBack =
            FftwPlan<T>::find(FftwDirection::ComplexToReal, c.width, c.height, spectrumMany.data(), backMany.data(),
                              FftwPlanning::Split, c.threads);
        ASSERT_NE(manyBack, nullptr);
#if defined(__SANITIZE_THREAD__)
        // A team's barriers are invisible to ThreadSanitizer with this libgomp.
        constexpr int outerTeam = 1;
#else
        constexpr int outerTeam = 2;
#endif
#pragma omp parallel num_threads(outerTeam)
        {
#pragma omp single
            {
                // Nested: the runs go one after another on this thread.
                std::vector<T> spectrumNested = reference, backNested(realCount);
                manyBack->execute(spectrumNested.data(), backNested.data());
                for (std::size_t i = 0; i < realCount; ++i)
                    EXPECT_NEAR(backNested[i], backOne[i], tolerance) << "nested " << i;
            }
        }
        manyBack->execute(spectrumMany.data(), backMany.data());
        for (std::size_t i = 0; i < realCount; ++i) {
            ASSERT_NEAR(backMany[i], backOne[i], tolerance) << i;
            ASSERT_NEAR(backMany[i], in[i] * T(realCount), tolerance) << i;
        }
    }
}

// A split plan of fewer runs than the team's threads leaves the rest idle
// rather than running on a smaller team, which would end them.
TYPED_TEST(FftwPlansTest, SplitPlansOfFewRunsKeepTheTeamsThreads)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "an OpenMP team's barriers are invisible to ThreadSanitizer with this libgomp";
#endif
    using T = TypeParam;
    const int team = omp_get_max_threads();
    omp_set_num_threads(6);
    const std::set<long> before = teamThreadIds();
    const int w = 6, h = 5;
    std::vector<T> in(std::size_t(w) * h, T(1)), out(2 * std::size_t(w / 2 + 1) * h);
    const FftwPlan<T>* plan =
        FftwPlan<T>::find(FftwDirection::RealToComplex, w, h, in.data(), out.data(), FftwPlanning::Split, 8);
    ASSERT_NE(plan, nullptr);
    plan->execute(in.data(), out.data());
    EXPECT_EQ(teamThreadIds(), before);
    EXPECT_NEAR(out[0], T(w * h), 1e-4);
    omp_set_num_threads(team);
}

// Several transforms at once share one team: each gets the very values its
// own split plan gives alone, both ways, on pairs aligned alike or not (an
// unaligned pair needs a plan of its own), with transforms of fewer runs
// than threads, and from inside a parallel region.
TYPED_TEST(FftwPlansTest, TransformsRunTogetherGiveTheValuesOfEachAlone)
{
    using T = TypeParam;
    struct Case {
        int width, height, threads, count;
        bool nested;
    };
    const Case cases[] = {{97, 97, 8, 4, false}, {137, 91, 3, 3, false}, {6, 5, 8, 2, false},
                          {64, 40, 8, 5, true},  {33, 40, 1, 3, false},  {20, 12, 4, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " of " << c.width << " x " << c.height << " on " << c.threads);
        const std::size_t realCount = std::size_t(c.width) * c.height;
        const std::size_t spectrumCount = 2 * std::size_t(c.width / 2 + 1) * c.height;
        for (FftwDirection direction : {FftwDirection::RealToComplex, FftwDirection::ComplexToReal}) {
            const bool forward = direction == FftwDirection::RealToComplex;
            const std::size_t inCount = forward ? realCount : spectrumCount;
            const std::size_t outCount = forward ? spectrumCount : realCount;
            // The second pair starts one element on: never SIMD-aligned.
            std::vector<std::vector<T>> inStores, outStores;
            std::vector<T*> ins, outs;
            std::vector<std::vector<T>> expected;
            for (int i = 0; i < c.count; ++i) {
                const std::size_t skew = i == 1 ? 1 : 0;
                inStores.emplace_back(inCount + skew);
                outStores.emplace_back(outCount + skew, T(7));
                T* in = inStores.back().data() + skew;
                for (std::size_t k = 0; k < inCount; ++k)
                    in[k] = static_cast<T>(std::sin(0.07 * k + i) + std::cos(1.3 * k));
                // Alone, on arrays aligned as these are: an unaligned plan may round otherwise.
                std::vector<T> inputStore(inCount + skew), aloneStore(outCount + skew);
                T* input = inputStore.data() + skew;
                T* alone = aloneStore.data() + skew;
                std::copy(in, in + inCount, input);
                FftwPlan<T>::find(direction, c.width, c.height, input, alone, FftwPlanning::Split, c.threads)
                    ->execute(input, alone);
                expected.emplace_back(alone, alone + outCount);
                ins.push_back(in);
                outs.push_back(outStores.back().data() + skew);
            }
            auto run = [&] {
                ASSERT_TRUE(executeTransforms(direction, c.width, c.height, ins.size(), ins.data(), outs.data(),
                                              FftwPlanning::Split, c.threads));
            };
#if defined(__SANITIZE_THREAD__)
            constexpr int outerTeam = 1;
#else
            constexpr int outerTeam = 2;
#endif
            if (c.nested) {
#pragma omp parallel num_threads(outerTeam)
                {
#pragma omp single
                    run();
                }
            } else {
                run();
            }
            for (int i = 0; i < c.count; ++i)
                for (std::size_t k = 0; k < outCount; ++k)
                    ASSERT_EQ(outs[i][k], expected[i][k]) << (forward ? "forward " : "backward ") << i << " at " << k;
        }
    }
}

// Batches for several threads: every row of a partial row batch and every
// column of the half spectrum, as one thread computes them.
TYPED_TEST(FftwPlansTest, SplitBatchesTransformLikeOneThread)
{
    using T = TypeParam;
    const int w = 45, h = 38, rows = 13;
    const std::size_t half = 2 * std::size_t(w / 2 + 1);
    std::vector<T> real(std::size_t(w) * h);
    for (std::size_t i = 0; i < real.size(); ++i) real[i] = static_cast<T>(std::cos(0.21 * i) - std::sin(0.05 * i));
    const double tolerance = sizeof(T) == 4 ? 2e-3 : 1e-9;
    for (FftwBatch kind :
         {FftwBatch::RowsForward, FftwBatch::RowsBackward, FftwBatch::ColumnsForward, FftwBatch::ColumnsBackward}) {
        SCOPED_TRACE(static_cast<int>(kind));
        const bool columns = kind == FftwBatch::ColumnsForward || kind == FftwBatch::ColumnsBackward;
        const bool realIn = kind == FftwBatch::RowsForward;
        const std::size_t inCount = realIn ? std::size_t(w) * rows : half * (columns ? h : rows);
        const std::size_t outCount = columns ? inCount : realIn ? half * rows : std::size_t(w) * rows;
        std::vector<T> in(inCount);
        for (std::size_t i = 0; i < inCount; ++i) in[i] = real[i % real.size()] + static_cast<T>(i % 7);
        std::vector<T> inOne = in, inMany = in, outOne(outCount), outMany(outCount, T(7));
        T* oneOut = columns ? inOne.data() : outOne.data();
        T* manyOut = columns ? inMany.data() : outMany.data();
        const FftwBatchPlan<T>* one = FftwBatchPlan<T>::find(kind, w, h, rows, inOne.data(), oneOut);
        const FftwBatchPlan<T>* many =
            FftwBatchPlan<T>::find(kind, w, h, rows, inMany.data(), manyOut, FftwPlanning::Split, 4);
        ASSERT_NE(one, nullptr);
        ASSERT_NE(many, nullptr);
        one->execute(inOne.data(), oneOut);
        many->execute(inMany.data(), manyOut);
        for (std::size_t i = 0; i < outCount; ++i) ASSERT_NEAR(manyOut[i], oneOut[i], tolerance) << i;
    }
}

// Another FFTW user in the process (a host's image library) plans without our
// lock; FFTW's own thread-safe planner mode must serialise it with ours.
TEST(FftwPlannerTest, PlansAlongsideAnotherUserOfTheSamePlanner)
{
    makeFftwPlannerThreadSafe();
    std::thread host([] {
        std::vector<double> in(64 * 64), out(2 * 64 * 64);
        for (int round = 0; round < 300; ++round) {
            const int n = 8 + round % 56;
            fftw_plan p =
                fftw_plan_dft_r2c_2d(n, n + 1, in.data(), reinterpret_cast<fftw_complex*>(out.data()), FFTW_ESTIMATE);
            ASSERT_NE(p, nullptr);
            fftw_destroy_plan(p);
        }
    });
    std::vector<double> in(70 * 70, 1.0), out(2 * 70 * 70);
    for (int side = 9; side < 69; ++side)
        ASSERT_NE(FftwPlan<double>::find(FftwDirection::RealToComplex, side, side + 2, in.data(), out.data()), nullptr);
    host.join();
}

}  // namespace
