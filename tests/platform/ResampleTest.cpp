#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/Resample.h"

namespace {

template <typename T>
class ResampleTest : public ::testing::Test {
};

using Types = ::testing::Types<float, double>;
TYPED_TEST_SUITE(ResampleTest, Types);

struct FreeDeleter {
    void operator()(unsigned char* p) const { std::free(p); }
};

template <typename T>
std::unique_ptr<unsigned char, FreeDeleter> bufferFor(std::size_t sw, std::size_t sh, std::size_t dw, std::size_t dh,
                                                      int interpolation)
{
    std::size_t bytes = 0;
    EXPECT_EQ(resample::bufferSize<T>(sw, sh, dw, dh, interpolation, &bytes), resample::kOk);
    return std::unique_ptr<unsigned char, FreeDeleter>(static_cast<unsigned char*>(std::malloc(bytes)));
}

TYPED_TEST(ResampleTest, ShiftsAndStridesFollowTheSquarePixelModel)
{
    using T = TypeParam;
    // A 6 × 3 ramp f = x + 10 y inside rows of 8 (two padding values each).
    const std::size_t sw = 6, sh = 3, stride = 8;
    std::vector<T> source(stride * sh, T(-999));
    for (std::size_t y = 0; y < sh; ++y)
        for (std::size_t x = 0; x < sw; ++x) source[y * stride + x] = T(x + 10 * y);
    for (int interpolation : {resample::kLinear, resample::kCubic}) {
        // Factor 1 and shift 1 along x: destination j samples source j - 1.
        const std::size_t dw = 6, dh = 3, dstride = 7;
        std::vector<T> destination(dstride * dh, T(555));
        auto buffer = bufferFor<T>(sw, sh, dw, dh, interpolation);
        ASSERT_EQ(resample::resample(source.data(), sw, sh, stride, destination.data(), dw, dh, dstride, 1.0, 1.0, 1.0,
                                     0.0, interpolation, buffer.get()),
                  resample::kOk);
        for (std::size_t y = 0; y < dh; ++y) {
            for (std::size_t x = 0; x < dw; ++x) {
                // Column 0 samples x = -1, which clamps to the edge.
                const double expected = (x == 0 ? 0.0 : x - 1.0) + 10.0 * y;
                EXPECT_NEAR(destination[y * dstride + x], expected, 1e-5) << x << "," << y;
            }
            EXPECT_EQ(destination[y * dstride + dw], T(555));  // the stride's gap is left alone
        }
    }
}

TYPED_TEST(ResampleTest, StatusCodes)
{
    using T = TypeParam;
    std::size_t bytes = 0;
    EXPECT_EQ(resample::bufferSize<T>(0, 1, 1, 1, resample::kLinear, &bytes), resample::kSizeError);
    EXPECT_EQ(resample::bufferSize<T>(1, 1, 1, 0, resample::kCubic, &bytes), resample::kSizeError);
    EXPECT_EQ(resample::bufferSize<T>(1, 1, 1, 1, 3, &bytes), resample::kInterpolationError);
    T in = 1, out = 0;
    auto buffer = bufferFor<T>(1, 1, 1, 1, resample::kLinear);
    for (double factor : {0.0, -1.0, std::nan(""), HUGE_VAL})
        EXPECT_EQ(
            resample::resample(&in, 1, 1, 1, &out, 1, 1, 1, factor, 1.0, 0.0, 0.0, resample::kLinear, buffer.get()),
            resample::kFactorError);
    EXPECT_EQ(resample::resample(&in, 1, 1, 1, &out, 1, 1, 1, 1.0, 1.0, 0.0, 0.0, 0, buffer.get()),
              resample::kInterpolationError);
    EXPECT_EQ(out, T(0));
    EXPECT_EQ(resample::resample(&in, 1, 1, 1, &out, 1, 1, 1, 1.0, 1.0, 0.0, 0.0, resample::kLinear, buffer.get()),
              resample::kOk);
    EXPECT_EQ(out, T(1));
}

}  // namespace
