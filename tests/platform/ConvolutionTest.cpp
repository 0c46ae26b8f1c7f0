#include "platform/Convolution.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The filters read and write through byte steps, so a region inside larger
// buffers must leave everything outside it alone.
TEST(ConvolutionTest, FiltersHonourStepsAndAnchors)
{
    // Source rows of 6 floats, region 3 x 2 starting at column 1.
    std::vector<float> src = {0, 1, 2, 3, 4, 0, 0, 5, 6, 7, 8, 0};
    std::vector<float> dst(2 * 5, -1.0f);
    const float kernel[2] = {10, 1};
    // dst(x) = 10 * src(x + 1) + 1 * src(x) with anchor 1.
    ASSERT_EQ(filterRow(src.data() + 1, 6 * 4, dst.data(), 5 * 4, 3, 2, kernel, 2, 1), convolutionOk);
    EXPECT_EQ(dst, (std::vector<float>{21, 32, 43, -1, -1, 65, 76, 87, -1, -1}));

    std::vector<double> column = {1, 2, 3, 4};
    std::vector<double> out(2);
    const double taps[3] = {1, 0, -1};
    // out(y) = src(y + 1) - src(y - 1), started at row 1 of a 1-wide column.
    ASSERT_EQ(filterColumn(column.data() + 1, 8, out.data(), 8, 1, 2, taps, 3, 1), convolutionOk);
    EXPECT_EQ(out, (std::vector<double>{2, 2}));

    const double box[4] = {1, 1, 1, 1};
    std::vector<double> plane = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::vector<double> sum(4);
    // Anchor (0, 0): out(x, y) = sum of the 2 x 2 block ending at (x, y) + (1, 1) of the 3 x 3 plane.
    ASSERT_EQ(filter2D(plane.data() + 4, 3 * 8, sum.data(), 2 * 8, 2, 2, box, 2, 2, 0, 0), convolutionOk);
    EXPECT_EQ(sum, (std::vector<double>{12, 16, 24, 28}));
}

TEST(ConvolutionTest, BadArgumentsGiveStatusValues)
{
    float data[4] = {};
    float out[4] = {};
    const float k[3] = {1, 2, 3};
    EXPECT_EQ(filterRow<float>(nullptr, 8, out, 8, 2, 2, k, 3, 1), convolutionNullPointerError);
    EXPECT_EQ(filterRow(data, 8, out, 8, 0, 2, k, 3, 1), convolutionSizeError);
    EXPECT_EQ(filterRow(data, 8, out, 8, 2, 2, k, 0, 0), convolutionSizeError);
    EXPECT_EQ(filterRow(data, 6, out, 8, 2, 2, k, 3, 1), convolutionStepError);
    EXPECT_EQ(filterColumn(data, 8, out, 8, 2, 2, k, 3, 3), convolutionAnchorError);
    EXPECT_EQ(filter2D(data, 8, out, 8, 2, 2, k, 3, 1, 0, 1), convolutionAnchorError);
}

}  // namespace
