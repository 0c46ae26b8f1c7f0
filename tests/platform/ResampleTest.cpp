/*
 * Checks the image resampler for float and double with linear and cubic weights. A test asks
 * resample::bufferSize how much scratch memory it needs, allocates that, and hands it to
 * resample::resample with strides, factors and shifts. Results are compared with a ramp known in
 * closed form or with naiveSample, which works out one output value at a time. Large planes also
 * run on one and on four threads, and the last test covers refused arguments.
 */
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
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
    // Stepping by the width 6 instead of the stride 8 would start row 1 at index 6, a padding
    // value of -999.
    std::vector<T> source(stride * sh, T(-999));
    for (std::size_t y = 0; y < sh; ++y)
        for (std::size_t x = 0; x < sw; ++x) source[y * stride + x] = T(x + 10 * y);
    for (int interpolation : {resample::kLinear, resample::kCubic}) {
        // Factor 1 and shift 1 along x: destination j samples source j - 1.
        const std::size_t dw = 6, dh = 3, dstride = 7;
        // Rows hold 6 results and one gap value, so indices 6, 13 and 20 must still be 555
        // afterwards.
        std::vector<T> destination(dstride * dh, T(555));
        auto buffer = bufferFor<T>(sw, sh, dw, dh, interpolation);
        ASSERT_EQ(resample::resample(source.data(), sw, sh, stride, destination.data(), dw, dh, dstride, 1.0, 1.0, 1.0,
                                     0.0, interpolation, buffer.get()),
                  resample::kOk);
        for (std::size_t y = 0; y < dh; ++y) {
            // Positions fall on whole source columns, where both kernels weigh the sample 1 and
            // its neighbours 0: column 5 of row 2 gives 4 + 20 = 24.
            for (std::size_t x = 0; x < dw; ++x) {
                // Column 0 samples x = -1, which clamps to the edge.
                const double expected = (x == 0 ? 0.0 : x - 1.0) + 10.0 * y;
                EXPECT_NEAR(destination[y * dstride + x], expected, 1e-5) << x << "," << y;
            }
            EXPECT_EQ(destination[y * dstride + dw], T(555));  // the stride's gap is left alone
        }
    }
}

// Catmull-Rom or linear weights straight from the square-pixel model, edges clamped.
double naiveSample(const std::vector<double>& plane, std::size_t width, std::size_t height, double x, double y,
                   int interpolation)
{
    // Weight at distance d along one axis. Halfway between pixels the linear weights are 0.5 and
    // 0.5; the cubic ones are 0.5625 at distance 0.5 and -0.0625 at 1.5, and the four again sum to
    // 1.
    auto kernel = [&](double d) {
        d = std::fabs(d);
        if (interpolation == resample::kLinear) return d < 1.0 ? 1.0 - d : 0.0;
        if (d <= 1.0) return (1.5 * d - 2.5) * d * d + 1.0;
        return d < 2.0 ? ((-0.5 * d + 2.5) * d - 4.0) * d + 2.0 : 0.0;
    };
    const double bx = std::floor(x), by = std::floor(y);
    const int from = interpolation == resample::kLinear ? 0 : -1, to = interpolation == resample::kLinear ? 1 : 2;
    double sum = 0;
    for (int v = from; v <= to; ++v)
        for (int u = from; u <= to; ++u) {
            // Clamped while still a double, since converting a negative value to size_t is
            // undefined. The weight below keeps the unclamped distance, so an edge pixel also
            // collects the weights of taps outside.
            const auto sx = static_cast<std::size_t>(std::clamp(bx + u, 0.0, double(width - 1)));
            const auto sy = static_cast<std::size_t>(std::clamp(by + v, 0.0, double(height - 1)));
            sum += kernel(x - (bx + u)) * kernel(y - (by + v)) * plane[sy * width + sx];
        }
    return sum;
}

// Planes large enough to be shared out over the OpenMP team in bands of rows
// (by the output's size, or by the source width a strong shrink reads): the
// same bytes on one thread and on four, both ways of scaling, and the values
// of the model.
TYPED_TEST(ResampleTest, LargePlanesGiveTheSameBytesOnAnyTeamAndFollowTheModel)
{
    using T = TypeParam;
    struct Case {
        std::size_t sw, sh, dw, dh;
    };
    const int before = omp_get_max_threads();
    std::mt19937 random(3);
    std::uniform_real_distribution<double> value(0, 1);
    for (const Case c : {Case{900, 700, 611, 413}, Case{300, 200, 700, 521}, Case{2400, 1800, 120, 90}}) {
        std::vector<double> plane(c.sw * c.sh);
        for (double& v : plane) v = value(random);
        const std::vector<T> source(plane.begin(), plane.end());
        // Destination over source, so a value below 1 shrinks: 120 / 2400 = 0.05 puts neighbouring
        // outputs 20 source pixels apart.
        const double fx = double(c.dw) / double(c.sw), fy = double(c.dh) / double(c.sh);
        for (int interpolation : {resample::kLinear, resample::kCubic}) {
            SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh << ", taps "
                                            << (interpolation == resample::kLinear ? 2 : 4));
            std::vector<std::vector<T>> results;
            for (int team : {1, 4}) {
                omp_set_num_threads(team);
                // No correct result comes near -1: with inputs from 0 to 1 the cubic's negative
                // weights total about -0.28 at most, so a checked pixel left unwritten fails
                // against the model.
                std::vector<T> destination(c.dw * c.dh, T(-1));
                auto buffer = bufferFor<T>(c.sw, c.sh, c.dw, c.dh, interpolation);
                ASSERT_EQ(resample::resample(source.data(), c.sw, c.sh, c.sw, destination.data(), c.dw, c.dh, c.dw, fx,
                                             fy, 0.0, 0.0, interpolation, buffer.get()),
                          resample::kOk);
                results.push_back(destination);
            }
            omp_set_num_threads(before);
            EXPECT_TRUE(results[0] == results[1]);
            for (std::size_t j = 0; j < c.dh; ++j)
                for (std::size_t i = 0; i < c.dw; i += 23) {
                    // Pixel centres lie at half-integers, so the output centre is scaled back and
                    // then shifted to source indices. At factor 0.05, output 0 maps to 0.5 / 0.05
                    // - 0.5 = 9.5, midway between source pixels 9 and 10.
                    const double x = (double(i) + 0.5) / fx - 0.5, y = (double(j) + 0.5) / fy - 0.5;
                    ASSERT_NEAR(results[1][j * c.dw + i], naiveSample(plane, c.sw, c.sh, x, y, interpolation), 1e-5)
                        << i << "," << j;
                }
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
    // NaN and infinity have to be refused along with zero and negatives; a plain factor <= 0 test
    // would let both through.
    for (double factor : {0.0, -1.0, std::nan(""), HUGE_VAL})
        EXPECT_EQ(
            resample::resample(&in, 1, 1, 1, &out, 1, 1, 1, factor, 1.0, 0.0, 0.0, resample::kLinear, buffer.get()),
            resample::kFactorError);
    EXPECT_EQ(resample::resample(&in, 1, 1, 1, &out, 1, 1, 1, 1.0, 1.0, 0.0, 0.0, 0, buffer.get()),
              resample::kInterpolationError);
    // The refused calls must not have written the output.
    EXPECT_EQ(out, T(0));
    EXPECT_EQ(resample::resample(&in, 1, 1, 1, &out, 1, 1, 1, 1.0, 1.0, 0.0, 0.0, resample::kLinear, buffer.get()),
              resample::kOk);
    EXPECT_EQ(out, T(1));
}

}  // namespace
