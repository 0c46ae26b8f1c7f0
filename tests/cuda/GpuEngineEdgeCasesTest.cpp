// The GPU engines' edge cases, as tables, on the emulated device; each case
// against a hand-worked or naive reference.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "cuda/CudaFilterEngine.h"
#include "cuda/EmulatedGpuSet.h"
#include "interface/GpuCalls.h"
#include "interface/ImageGrid.h"
#include "interface/Log.h"
#include "support/LogCapture.h"
#include "support/StatusMatchers.h"
#include "support/TestImages.h"
#include "support/Tolerance.h"

namespace {

using Size = GeneralSize<std::size_t>;

template <typename T>
class GpuEngineEdgeCasesTest : public ::testing::Test {
protected:
    EmulatedGpuSet<T> set;
};

using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(GpuEngineEdgeCasesTest, Precisions);

void expectValues(const std::vector<double>& actual, const std::vector<double>& expected, double tolerance)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "at " << i;
}

TEST(GpuStatusChecks, NppAndCufftFailuresThrowTheirTextsAndLogOneLine)
{
    RecordingLog log;
    setErrorLogDelegate(&log);
    struct Case {
        bool npp;
        int status;
        const char* title;
        const char* message;
        const char* line;
    };
    const Case cases[] = {
        {true, -6, "CUDA error or warning", "NPP library error or warning",
         "NPP library error or warning . Status code: -6 "},
        // A warning is a failure too.
        {true, 7, "CUDA error or warning", "NPP library error or warning",
         "NPP library error or warning . Status code: 7 "},
        {false, 5, "CUDA error", "CuFFT error", "CuFFT error . Status code: 5 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        log.lines.clear();
        if (c.npp)
            EXPECT_STATUS(checkNppStatus(c.status), c.title, c.message, c.status);
        else
            EXPECT_STATUS(checkCufftResult(c.status), c.title, c.message, c.status);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].find(c.line), std::string::npos) << log.lines[0];
        EXPECT_EQ(log.lines[0].substr(log.lines[0].size() - std::string(c.line).size() - 1), std::string(c.line) + "\n")
            << "the line ends in the status";
    }
    log.lines.clear();
    checkNppStatus(0);
    checkCufftResult(0);
    EXPECT_TRUE(log.lines.empty());
    setErrorLogDelegate(nullptr);
}

TYPED_TEST(GpuEngineEdgeCasesTest, ThresholdsChangeOnlyElementsStrictlyPastTheLevel)
{
    using T = TypeParam;
    struct Case {
        const char* name;
        std::vector<double> in;
        double level;
        int side;
        bool toValue;
        double value;
        std::vector<double> out;
    };
    const std::vector<Case> cases = {
        {"lower to level", {-2, 0, 3}, 0, 1, false, 0, {0, 0, 3}},
        {"upper to level", {-2, 0, 3}, 1, 0, false, 0, {-2, 0, 1}},
        {"lower to value, level kept", {0.5, 0.2, 0.9}, 0.5, 1, true, 7, {0.5, 7, 0.9}},
        {"upper to value, level kept", {0.5, 0.2, 0.9}, 0.5, 0, true, 7, {0.5, 0.2, 7}},
        {"side 2 is upper", {-2, 0, 3}, 1, 2, false, 0, {-2, 0, 1}},
        {"side -1 is upper", {-2, 0, 3}, 1, -1, true, 9, {-2, 0, 9}},
        {"NaN copied", {NAN, -1, 1}, 0, 1, true, 5, {NAN, 5, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawImage<T> source = rowOf<T>(c.in);
        RawImage<T> destination(source.size(), T(0));
        this->set.onGpu([&](ICalculationStepsDelegate<T>& e) {
            if (c.toValue)
                e.maskEngine()->thresholdToValue(source, destination, T(c.level), c.side, T(c.value));
            else
                e.maskEngine()->threshold(source, destination, T(c.level), c.side);
            return 0;
        });
        EXPECT_TRUE(destination.isDeviceCurrent());
        const std::vector<double> out = valuesOf(destination);
        for (std::size_t i = 0; i < out.size(); ++i) {
            if (std::isnan(c.out[i]))
                EXPECT_TRUE(std::isnan(out[i]));
            else
                EXPECT_EQ(out[i], double(T(c.out[i]))) << "at " << i;
        }
    }
}

TYPED_TEST(GpuEngineEdgeCasesTest, ThresholdSizeChecksComeBeforeAnyDeviceWork)
{
    using T = TypeParam;
    RawImage<T> source = numbered<T>(Size{4, 2});
    RawImage<T> destination = numbered<T>(Size{2, 4});
    const int mallocs = this->set.runtime.mallocs;
    const int copies = this->set.runtime.copies();
    this->set.onGpu([&](ICalculationStepsDelegate<T>& e) {
        EXPECT_STATUS(e.maskEngine()->threshold(source, destination, T(1), 1), "Incorrect parameters",
                      "threshold: arguments must have the same size", 0);
        EXPECT_STATUS(e.maskEngine()->thresholdToValue(source, destination, T(1), 1, T(0)), "Incorrect parameters",
                      "threshold: arguments must have the same size", 0);
        EXPECT_STATUS(e.maskEngine()->compare(source, T(1), 6), "Incorrect parameters",
                      "compare: comparison kind must be 0 to 5", 0);
        EXPECT_STATUS(e.maskEngine()->compare(source, T(1), -1), "Incorrect parameters",
                      "compare: comparison kind must be 0 to 5", 0);
        return 0;
    });
    EXPECT_EQ(this->set.runtime.mallocs, mallocs);
    EXPECT_EQ(this->set.runtime.copies(), copies);
}

TYPED_TEST(GpuEngineEdgeCasesTest, ThresholdsReadOnlyTheFirstPlaneOfSeveralChannels)
{
    using T = TypeParam;
    RawImage<T> image(Size{2, 2}, 2, false);
    const double in[] = {-1, 2, -3, 4, -5, 6, -7, 8};
    for (int i = 0; i < 8; ++i) image.data()[i] = T(in[i]);
    this->set.onGpu([&](ICalculationStepsDelegate<T>& e) {
        e.maskEngine()->threshold(image, image, T(0), 1);
        return 0;
    });
    expectValues(std::vector<double>(image.data(), image.data() + 8), {0, 2, 0, 4, -5, 6, -7, 8}, 0);
}

TYPED_TEST(GpuEngineEdgeCasesTest, InPlacePatchThresholdsReachTheGridsHostCurrentPatches)
{
    using T = TypeParam;
    // Host-current patches, with a second holder of the first one.
    ImageGrid<T> grid(std::vector<RawImage<T>>{rowOf<T>({-1, 2}), rowOf<T>({3, -4}), rowOf<T>({5, 6})}, Size{3, 1});
    this->set.onGpu([&](ICalculationStepsDelegate<T>& e) {
        e.maskEngine()->thresholdToValuePatchesInplace(grid, T(0), 1, T(10));
        return 0;
    });
    const RawImage<T> holder = grid.kernels[0];
    expectValues(valuesOf(holder), {10, 2}, 0);
    expectValues(valuesOf(grid.kernels[1]), {3, 10}, 0);
    expectValues(valuesOf(grid.kernels[2]), {5, 6}, 0);

    // The copying form leaves the grid as it was and returns index -1.
    ImageGrid<T> source(std::vector<RawImage<T>>{rowOf<T>({-1, 2})}, Size{1, 1});
    ImageGrid<T> result = this->set.onGpu([&](ICalculationStepsDelegate<T>& e) {
        return e.maskEngine()->thresholdToValuePatches(source, T(0), 0, T(-3));
    });
    EXPECT_EQ(result.index, -1);
    expectValues(valuesOf(result.kernels[0]), {-1, -3}, 0);
    expectValues(valuesOf(source.kernels[0]), {-1, 2}, 0);
}

// Zero-padded convolution, the reference of the row and column filters.
std::vector<double> naiveRow(const std::vector<double>& image, std::size_t w, std::size_t h,
                             const std::vector<double>& kernel)
{
    const long n = static_cast<long>(kernel.size());
    const long anchor = n / 2;
    std::vector<double> out(w * h, 0.0);
    for (std::size_t y = 0; y < h; ++y)
        for (long x = 0; x < static_cast<long>(w); ++x)
            for (long j = 0; j < n; ++j) {
                const long at = x + anchor - j;
                if (at >= 0 && at < static_cast<long>(w)) out[y * w + x] += kernel[j] * image[y * w + at];
            }
    return out;
}

TYPED_TEST(GpuEngineEdgeCasesTest, RowAndColumnFiltersAnchorTheirKernels)
{
    using T = TypeParam;
    struct Case {
        const char* name;
        std::vector<double> kernel;
        std::vector<double> shiftedRow;  // expected first row of image 0..w-1, empty: naive only
    };
    const std::size_t w = 5, h = 3;
    std::vector<double> values;
    for (std::size_t i = 0; i < w * h; ++i) values.push_back(double(i % w) + 10.0 * double(i / w));
    const std::vector<Case> cases = {
        {"1 x 1 scales", {2.5}, {0, 2.5, 5, 7.5, 10}},
        {"[1, 0, 0] shifts left", {1, 0, 0}, {1, 2, 3, 4, 0}},
        {"N = 4, anchor 2", {1, 2, 3, 4}, {}},
        {"longer than the image", {1, -1, 2, 0.5, 3, 1, 2}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RawImage<T> image = imageOf<T>(Size{w, h}, values);
        const RawImage<T> rowKernel = rowOf<T>(c.kernel);
        const RawImage<T> columnKernel = imageOf<T>(Size{1, c.kernel.size()}, c.kernel);
        std::vector<double> transposed(w * h);
        for (std::size_t y = 0; y < h; ++y)
            for (std::size_t x = 0; x < w; ++x) transposed[x * h + y] = values[y * w + x];
        const auto [rows, columns] = this->set.onGpu([&](ICalculationStepsDelegate<T>& e) {
            return std::make_pair(e.filterEngine()->rowFilter(image, rowKernel),
                                  e.filterEngine()->columnFilter(image, columnKernel));
        });
        const std::vector<double> expected = naiveRow(values, w, h, c.kernel);
        expectValues(valuesOf(rows), expected, Tolerance<T>::accumulated * 100);
        if (!c.shiftedRow.empty()) expectValues(valuesOf(rows, w), c.shiftedRow, 0);
        const std::vector<double> expectedColumns = naiveRow(transposed, h, w, c.kernel);
        std::vector<double> columnValues = valuesOf(columns);
        std::vector<double> back(w * h);
        for (std::size_t y = 0; y < h; ++y)
            for (std::size_t x = 0; x < w; ++x) back[x * h + y] = columnValues[y * w + x];
        expectValues(back, expectedColumns, Tolerance<T>::accumulated * 100);
    }
}

TYPED_TEST(GpuEngineEdgeCasesTest, FilterArgumentChecks)
{
    using T = TypeParam;
    const RawImage<T> image = numbered<T>(Size{4, 4});
    const RawImage<T> square = numbered<T>(Size{2, 2});
    RawImage<T> target = numbered<T>(Size{4, 4});
    const int mallocs = this->set.runtime.mallocs;
    this->set.onGpu([&](ICalculationStepsDelegate<T>& e) {
        EXPECT_STATUS(e.filterEngine()->rowFilter(image, square), "Invalid parameters",
                      "rowFilter: kernel must have only one row", 0);
        EXPECT_STATUS(e.filterEngine()->columnFilter(image, square), "Invalid parameters",
                      "columnFilter: kernel must have only one column", 0);
        // Kept as the device path words them: two titles where the CPU has one.
        EXPECT_STATUS(e.filterEngine()->gaussianBlurShared(target, 4, T(1)), "kernelSize must be odd.", "", 0);
        EXPECT_STATUS(e.filterEngine()->gaussianBlurShared(target, 0, T(1)), "kernelSize must be odd.", "", 0);
        EXPECT_STATUS(e.filterEngine()->gaussianBlurShared(target, 1, T(1)),
                      "kernelSize must be greater than or equal to 3.", "", 0);
        return 0;
    });
    EXPECT_EQ(this->set.runtime.mallocs, mallocs);
    expectValues(valuesOf(target), valuesOf(numbered<T>(Size{4, 4})), 0);
}

TYPED_TEST(GpuEngineEdgeCasesTest, GaussianBlurSharedWritesTheArgumentsBuffers)
{
    using T = TypeParam;
    const std::size_t n = 7;
    RawImage<T> image(Size{n, n}, T(2));
    RawImage<T> holder = image;
    const RawImage<T> result = this->set.onGpu(
        [&](ICalculationStepsDelegate<T>& e) { return e.filterEngine()->gaussianBlurShared(image, 3, T(0.8)); });
    EXPECT_TRUE(image.isDeviceCurrent());
    const std::vector<double> blurred = valuesOf(image);
    expectValues(valuesOf(result), blurred, 0);
    for (std::size_t y = 0; y < n; ++y)
        for (std::size_t x = 0; x < n; ++x) {
            const bool border = x == 0 || y == 0 || x == n - 1 || y == n - 1;
            if (border)
                EXPECT_LT(blurred[y * n + x], 2.0 - 1e-3) << x << ", " << y;
            else
                EXPECT_NEAR(blurred[y * n + x], 2.0, Tolerance<T>::accumulated) << x << ", " << y;
        }
    // The kernel sums to 1 and is symmetric.
    const RawImage<T> kernel = makeGaussianKernel<T>(5, T(1.3));
    const std::vector<double> k = valuesOf(kernel);
    double sum = 0;
    for (double v : k) sum += v;
    EXPECT_NEAR(sum, 1.0, Tolerance<T>::accumulated);
    for (std::size_t i = 0; i < 25; ++i) EXPECT_NEAR(k[i], k[24 - i], Tolerance<T>::value);
}

// Replicate-border dilation with the anchor at (w / 2, h / 2).
std::vector<double> naiveDilation(const std::vector<double>& image, long w, long h, const std::vector<int>& mask,
                                  long mw, long mh)
{
    std::vector<double> out(image.size());
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) {
            bool first = true;
            double best = 0;
            for (long j = 0; j < mh; ++j)
                for (long i = 0; i < mw; ++i) {
                    if (!mask[j * mw + i]) continue;
                    const long yy = std::clamp(y + j - mh / 2, 0L, h - 1);
                    const long xx = std::clamp(x + i - mw / 2, 0L, w - 1);
                    const double v = image[yy * w + xx];
                    if (first || v > best) best = v;
                    first = false;
                }
            out[y * w + x] = best;
        }
    return out;
}

TYPED_TEST(GpuEngineEdgeCasesTest, DilationAnchorsAndReplicatedBorder)
{
    using T = TypeParam;
    struct Case {
        const char* name;
        long mw, mh;
        std::vector<int> mask;
        bool unchanged;
    };
    const std::vector<Case> cases = {
        {"1 x 1", 1, 1, {1}, true},
        {"2 x 2, anchor (1, 1)", 2, 2, {1, 1, 1, 1}, false},
        {"3 x 2, anchor (1, 1)", 3, 2, {1, 0, 1, 1, 1, 0}, false},
        {"3 x 3 ones", 3, 3, {1, 1, 1, 1, 1, 1, 1, 1, 1}, false},
        {"3 x 3 centre only", 3, 3, {0, 0, 0, 0, 1, 0, 0, 0, 0}, true},
    };
    const long w = 6, h = 5;
    std::vector<double> values;
    for (long i = 0; i < w * h; ++i) values.push_back(std::sin(1.3 * double(i)) * 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RawImage<T> image = imageOf<T>(Size{std::size_t(w), std::size_t(h)}, values);
        std::vector<unsigned char> cells(c.mask.begin(), c.mask.end());
        const RawImage<unsigned char> element(cells.data(), Size{std::size_t(c.mw), std::size_t(c.mh)}, 1);
        const RawImage<T> out =
            this->set.onGpu([&](ICalculationStepsDelegate<T>& e) { return e.imageEngine()->dilate(image, element); });
        std::vector<double> expected = naiveDilation(values, w, h, c.mask, c.mw, c.mh);
        // The dilation works in float whatever the engine's type.
        for (double& v : expected) v = double(float(v));
        expectValues(valuesOf(out), c.unchanged ? valuesOf(imageOf<T>(image.size(), values)) : expected,
                     Tolerance<float>::value * 4);
        if (c.unchanged) {
            std::vector<double> asFloat = values;
            for (double& v : asFloat) v = double(float(v));
            expectValues(valuesOf(out), asFloat, 0);
        }
    }
    // In place: the argument takes the result, an earlier copy keeps the old values.
    RawImage<T> image = imageOf<T>(Size{std::size_t(w), std::size_t(h)}, values);
    const RawImage<T> before = image;
    const unsigned char ones[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    const RawImage<unsigned char> element(ones, Size{3, 3}, 1);
    this->set.onGpu([&](ICalculationStepsDelegate<T>& e) {
        e.imageEngine()->dilateInplace(image, element);
        return 0;
    });
    std::vector<double> expected = naiveDilation(values, w, h, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 3, 3);
    for (double& v : expected) v = double(float(v));
    expectValues(valuesOf(image), expected, Tolerance<float>::value * 4);
    expectValues(valuesOf(before), valuesOf(imageOf<T>(image.size(), values)), 0);
}

TYPED_TEST(GpuEngineEdgeCasesTest, MaximumIsSignedOverTheFirstPlane)
{
    using T = TypeParam;
    struct Case {
        const char* name;
        Size size;
        std::uint64_t channels;
        std::vector<double> values;
        double expected;
    };
    std::vector<double> many(70001);
    for (std::size_t i = 0; i < many.size(); ++i) many[i] = -1.0 - double((i * 7919) % 65536);
    many[66666] = -0.5;
    std::vector<double> manyNaN(600, NAN);
    manyNaN[599] = -8;
    manyNaN[300] = -9;
    const std::vector<Case> cases = {
        {"[-3, -1]", Size{2, 1}, 1, {-3, -1}, -1},
        {"no element", Size{0, 3}, 1, {}, 0},
        {"first plane of three channels", Size{2, 1}, 3, {1, 2, 9, 9, 9, 9}, 2},
        {"NaN passed over", Size{3, 1}, 1, {NAN, -2, -5}, -2},
        {"over several passes", Size{70001, 1}, 1, many, -0.5},
        {"NaNs across passes", Size{600, 1}, 1, manyNaN, -8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawImage<T> image(c.size, c.channels, true);
        for (std::size_t i = 0; i < c.values.size(); ++i) image.data()[i] = T(c.values[i]);
        const int mallocs = this->set.runtime.mallocs;
        const int frees = this->set.runtime.frees;
        const T value = this->set.onGpu([&](ICalculationStepsDelegate<T>& e) { return e.sortEngine()->max(image); });
        EXPECT_EQ(double(value), c.expected);
        // Scratch blocks do not outlive the call.
        EXPECT_EQ(this->set.runtime.mallocs - mallocs - (c.size.area() ? 1 : 0), this->set.runtime.frees - frees);
    }
}

TYPED_TEST(GpuEngineEdgeCasesTest, FilledImagesAndConversions)
{
    using T = TypeParam;
    const auto [zeros, filled] = this->set.onGpu([&](ICalculationStepsDelegate<T>& e) {
        return std::make_pair(e.miscEngine()->createFilled(Size{3, 2}, T(0)),
                              e.miscEngine()->createFilled(Size{3, 2}, T(2.5)));
    });
    expectValues(valuesOf(zeros), std::vector<double>(6, 0.0), 0);
    expectValues(valuesOf(filled), std::vector<double>(6, 2.5), 0);

    RawImage<T> rgb = numbered<T>(Size{2, 2}, 3);
    const RawImage<float> converted =
        this->set.onGpu([&](ICalculationStepsDelegate<T>& e) { return e.imageEngine()->toFloat(rgb); });
    if constexpr (std::is_same_v<T, float>) {
        // Shares the argument: writing it changes the argument.
        converted.data()[0] = 42;
        EXPECT_EQ(rgb.data()[0], 42.0f);
    } else {
        EXPECT_EQ(converted.elementsPerPixel(), 1u);
        expectValues(valuesOf(converted), {1, 2, 3, 4}, 0);
    }
}

TYPED_TEST(GpuEngineEdgeCasesTest, TilesRunInOrderOneAfterAnother)
{
    using T = TypeParam;
    const RawImage<T> image = numbered<T>(Size{5, 3});
    std::vector<std::string> calls;
    std::vector<RawImage<T>> tiles;
    this->set.onGpu([&](ICalculationStepsDelegate<T>& e) {
        e.parallelEngine()->runTilesParallel(
            [&](const Size& index, typename IParallelEngine<T>::TileCutter cut) {
                calls.push_back("p" + std::to_string(index.width) + std::to_string(index.height));
                return cut(image);
            },
            [&](const RawImage<T>& tile, const Size& index) {
                calls.push_back("c" + std::to_string(index.width) + std::to_string(index.height));
                tiles.push_back(tile);
            },
            Size{3, 2}, Size{2, 2}, Size{2, 2});
        return 0;
    });
    EXPECT_EQ(calls, (std::vector<std::string>{"p00", "c00", "p10", "c10", "p20", "c20", "p01", "c01", "p11", "c11",
                                               "p21", "c21"}));
    ASSERT_EQ(tiles.size(), 6u);
    // The tile at the right edge: one column of the image, then zeros.
    expectValues(valuesOf(tiles[2]), {5, 0, 10, 0}, 0);
    // The bottom row of tiles: one image row, then zeros.
    expectValues(valuesOf(tiles[4]), {13, 14, 0, 0}, 0);
}

}  // namespace
