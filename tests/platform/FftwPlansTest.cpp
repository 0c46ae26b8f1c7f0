#include "platform/FftwPlans.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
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

}  // namespace
