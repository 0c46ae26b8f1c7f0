#include "platform/FftwPlans.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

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
