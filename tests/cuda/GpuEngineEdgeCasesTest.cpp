// The GPU engines' edge cases, as tables, on the emulated device; each case
// against a hand-worked or naive reference.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "calculation/engines/TilePolling.h"
#include "cuda/CudaFilterEngine.h"
#include "cuda/CudaMathEngine.h"
#include "cuda/EmulatedGpuSet.h"
#include "cuda/GpuBatch.h"
#include "interface/GpuCalls.h"
#include "interface/ImageGrid.h"
#include "interface/Log.h"
#include "support/LogCapture.h"
#include "support/StatusMatchers.h"
#include "support/TestImages.h"
#include "support/Tolerance.h"

namespace {

using Size = GeneralSize<std::size_t>;

// Drives the GPU engines through the same interface the CPU engines have and checks results, error
// texts and device traffic. onGpu switches the set to GPU mode, runs a lambda with the delegate
// and switches back even when the lambda throws. The test then reads the images on the host and
// hands them to expectValues, next to hand-worked numbers or a naive loop. Argument checks are
// also compared by the runtime's malloc and copy counters, which must not move. Failure switches
// and the error log delegate outlast a call, so tests that set them also reset them.
template <typename T>
class GpuEngineEdgeCasesTest : public ::testing::Test {
protected:
    EmulatedGpuSet<T> set;
};

using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(GpuEngineEdgeCasesTest, Precisions);

// A tolerance of 0 asks for equal values. NaN fails under every tolerance, so callers that expect
// NaN compare on their own. The ASSERT on the sizes leaves this helper only; the calling test goes
// on.
void expectValues(const std::vector<double>& actual, const std::vector<double>& expected, double tolerance)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "at " << i;
}

TEST(GpuStatusChecks, NppAndCufftFailuresThrowTheirTextsAndLogOneLine)
{
    RecordingLog log;
    // The delegate is global while log is local, so it is taken out again at the end of the test,
    // before log goes away.
    setErrorLogDelegate(&log);
    struct Case {
        bool npp;
        int status;
        const char* title;
        const char* message;
        const char* line;
    };
    // Errors are negative and warnings positive for NPP, and both are refused. The status is
    // carried into the exception and into the log line unchanged.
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
        // Emptied for each case so that the size check below counts the lines of one failure.
        log.lines.clear();
        if (c.npp)
            EXPECT_STATUS(checkNppStatus(c.status), c.title, c.message, c.status);
        else
            EXPECT_STATUS(checkCufftResult(c.status), c.title, c.message, c.status);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].find(c.line), std::string::npos) << log.lines[0];
        // Compares the tail of the entry, one character longer than the expected text to take in
        // the newline. For the 29 characters of the CuFFT line that is the last 30, and whatever
        // precedes them is left open.
        EXPECT_EQ(log.lines[0].substr(log.lines[0].size() - std::string(c.line).size() - 1), std::string(c.line) + "\n")
            << "the line ends in the status";
    }
    log.lines.clear();
    // Zero is success: no exception and no log line.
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
        // 1 treats the level as a lower bound. The other values tried here, 0, 2 and -1, treat it
        // as an upper bound.
        int side;
        // Chooses thresholdToValue, which writes value. Otherwise the level itself is written and
        // value is ignored.
        bool toValue;
        double value;
        std::vector<double> out;
    };
    // With level 0.5 as a lower bound and value 7, the row 0.5, 0.2, 0.9 becomes 0.5, 7, 0.9: an
    // element equal to the level is kept. NaN compares false with the level on either side, so it
    // passes through.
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
        // NaN is not equal to itself and needs isnan. The other expectations go through T first,
        // because 0.2 as a float is not 0.2 as a double.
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
    // 4 x 2 and 2 x 4 hold the same number of elements, so comparing element counts would not be
    // enough to refuse them.
    RawImage<T> source = numbered<T>(Size{4, 2});
    RawImage<T> destination = numbered<T>(Size{2, 4});
    // Read after the images exist and before the engine runs, so a difference can come only from
    // the calls below.
    const int mallocs = this->set.runtime.mallocs;
    const int copies = this->set.runtime.copies();
    this->set.onGpu([&](ICalculationStepsDelegate<T>& e) {
        EXPECT_STATUS(e.maskEngine()->threshold(source, destination, T(1), 1), "Incorrect parameters",
                      "threshold: arguments must have the same size", 0);
        EXPECT_STATUS(e.maskEngine()->thresholdToValue(source, destination, T(1), 1, T(0)), "Incorrect parameters",
                      "threshold: arguments must have the same size", 0);
        // The engine has to refuse these kinds itself, since launchMaskKernel ignores them without
        // an error.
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
    // Two planes of four: -1, 2, -3, 4 is the first and is thresholded, while -5 and -7 in the
    // second stay negative.
    const double in[] = {-1, 2, -3, 4, -5, 6, -7, 8};
    for (int i = 0; i < 8; ++i) image.data()[i] = T(in[i]);
    this->set.onGpu([&](ICalculationStepsDelegate<T>& e) {
        // Source and target are the same image, so the kernel must cope with reading and writing
        // one buffer.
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
    // Elements below 0 become 10, so the patches change to 10, 2 and 3, 10, while 5, 6 has nothing
    // to replace.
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
    // Side 0 makes 0 an upper bound: 2 lies above it and becomes -3, and -1 is kept.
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
    // Integer division puts the anchor right of the middle for even lengths: 1 for three weights,
    // 2 for four.
    const long anchor = n / 2;
    std::vector<double> out(w * h, 0.0);
    for (std::size_t y = 0; y < h; ++y)
        for (long x = 0; x < static_cast<long>(w); ++x)
            for (long j = 0; j < n; ++j) {
                // The kernel runs against the image, as a convolution does. With [1, 0, 0] the
                // weight at j = 0 reads x + 1, which shifts the row left. The index is signed
                // because it can drop below zero.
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
    // Element (x, y) holds x + 10 * y, so a wrong row shows in the tens and a wrong column in the
    // ones.
    for (std::size_t i = 0; i < w * h; ++i) values.push_back(double(i % w) + 10.0 * double(i / w));
    // The seven-element kernel is longer than both sides of the 5 x 3 image, so some of its
    // weights fall outside at each position.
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
        // Filtering columns equals filtering the rows of the transposed image, so naiveRow can
        // serve as the reference for both. The transposed image is h wide and w high.
        for (std::size_t y = 0; y < h; ++y)
            for (std::size_t x = 0; x < w; ++x) transposed[x * h + y] = values[y * w + x];
        const auto [rows, columns] = this->set.onGpu([&](ICalculationStepsDelegate<T>& e) {
            return std::make_pair(e.filterEngine()->rowFilter(image, rowKernel),
                                  e.filterEngine()->columnFilter(image, columnKernel));
        });
        const std::vector<double> expected = naiveRow(values, w, h, c.kernel);
        // Filtered values go far beyond 1, so the bound is widened. For the kernel 1, 2, 3, 4 at x
        // = 2 in the last row the sum is 24 + 46 + 66 + 84 = 220.
        expectValues(valuesOf(rows), expected, Tolerance<T>::accumulated * 100);
        // The hand-written rows cover the first image row. Their numbers are exact in binary,
        // hence no tolerance.
        if (!c.shiftedRow.empty()) expectValues(valuesOf(rows, w), c.shiftedRow, 0);
        const std::vector<double> expectedColumns = naiveRow(transposed, h, w, c.kernel);
        std::vector<double> columnValues = valuesOf(columns);
        std::vector<double> back(w * h);
        // Turns the engine's column result into the transposed layout of the reference before
        // comparing.
        for (std::size_t y = 0; y < h; ++y)
            for (std::size_t x = 0; x < w; ++x) back[x * h + y] = columnValues[y * w + x];
        expectValues(back, expectedColumns, Tolerance<T>::accumulated * 100);
    }
}

TYPED_TEST(GpuEngineEdgeCasesTest, FilterArgumentChecks)
{
    using T = TypeParam;
    const RawImage<T> image = numbered<T>(Size{4, 4});
    // Two rows and two columns, so both filters must refuse it.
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
        // 0 is both even and too small, and the text shows that evenness is tested first. 1 is odd
        // and so gets as far as the lower limit of 3.
        EXPECT_STATUS(e.filterEngine()->gaussianBlurShared(target, 0, T(1)), "kernelSize must be odd.", "", 0);
        EXPECT_STATUS(e.filterEngine()->gaussianBlurShared(target, 1, T(1)),
                      "kernelSize must be greater than or equal to 3.", "", 0);
        return 0;
    });
    EXPECT_EQ(this->set.runtime.mallocs, mallocs);
    // The refused blurs must leave their in-place argument as it was.
    expectValues(valuesOf(target), valuesOf(numbered<T>(Size{4, 4})), 0);
}

TYPED_TEST(GpuEngineEdgeCasesTest, GaussianBlurSharedWritesTheArgumentsBuffers)
{
    using T = TypeParam;
    const std::size_t n = 7;
    // On a constant image a blur whose weights sum to 1 changes nothing except where the kernel
    // reaches outside.
    RawImage<T> image(Size{n, n}, T(2));
    RawImage<T> holder = image;
    const RawImage<T> result = this->set.onGpu(
        [&](ICalculationStepsDelegate<T>& e) { return e.filterEngine()->gaussianBlurShared(image, 3, T(0.8)); });
    EXPECT_TRUE(image.isDeviceCurrent());
    const std::vector<double> blurred = valuesOf(image);
    // The returned image and the argument must show the same pixels, since the blur writes into
    // the argument.
    expectValues(valuesOf(result), blurred, 0);
    for (std::size_t y = 0; y < n; ++y)
        for (std::size_t x = 0; x < n; ++x) {
            // A 3 x 3 kernel reaches one pixel out, so just the outermost ring takes in zeros and
            // falls below 2.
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
    // Point symmetry: index i and 24 - i are opposite cells of the 5 x 5 kernel. 0 pairs with 24,
    // and the centre, 12, with itself.
    for (std::size_t i = 0; i < 25; ++i) EXPECT_NEAR(k[i], k[24 - i], Tolerance<T>::value);
}

// Replicate-border dilation with the anchor at (w / 2, h / 2).
std::vector<double> naiveDilation(const std::vector<double>& image, long w, long h, const std::vector<int>& mask,
                                  long mw, long mh)
{
    std::vector<double> out(image.size());
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) {
            // The first masked sample sets the maximum, so an all-negative neighbourhood gives a
            // negative result instead of 0. A mask without any set cell would give 0.
            bool first = true;
            double best = 0;
            for (long j = 0; j < mh; ++j)
                for (long i = 0; i < mw; ++i) {
                    if (!mask[j * mw + i]) continue;
                    // Clamping repeats the edge pixel. For y = 0 and a mask three high, j = 0 asks
                    // for row -1 and gets row 0.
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
        // Set for masks that select just the anchor pixel, where the output must equal the input
        // after rounding to float.
        bool unchanged;
    };
    // The 3 x 2 mask has rows 1, 0, 1 and 1, 1, 0, which match neither their mirror image nor
    // their half turn, so a flipped mask would pick other pixels. An even side puts the anchor at
    // the second cell: a width of 2 reads x - 1 and x.
    const std::vector<Case> cases = {
        {"1 x 1", 1, 1, {1}, true},
        {"2 x 2, anchor (1, 1)", 2, 2, {1, 1, 1, 1}, false},
        {"3 x 2, anchor (1, 1)", 3, 2, {1, 0, 1, 1, 1, 0}, false},
        {"3 x 3 ones", 3, 3, {1, 1, 1, 1, 1, 1, 1, 1, 1}, false},
        {"3 x 3 centre only", 3, 3, {0, 0, 0, 0, 1, 0, 0, 0, 0}, true},
    };
    const long w = 6, h = 5;
    std::vector<double> values;
    // The sine gives both signs, so maxima below zero occur as well.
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
        // With a single selected cell nothing but the rounding to float may happen, so this second
        // comparison has no tolerance.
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
    // image shares its pixels with before at this point, so the in-place call has to leave the
    // shared buffer alone and give image a new one.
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
    // These values are -1 or lower, which makes the -0.5 placed at index 66666 the single largest
    // element, near the end of the image.
    for (std::size_t i = 0; i < many.size(); ++i) many[i] = -1.0 - double((i * 7919) % 65536);
    many[66666] = -0.5;
    // 598 of the 600 elements are NaN. The two numbers lie far apart, and the larger one, -8, is
    // the very last element, so a reduction that loses its tail or lets a NaN win gives another
    // answer.
    std::vector<double> manyNaN(600, NAN);
    manyNaN[599] = -8;
    manyNaN[300] = -9;
    // For -3, -1 the answer is -1: not 3, as by magnitude, and not 0, as from a maximum that
    // starts at zero. An image without elements gives 0.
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
        // One block may remain after the call, the image's own device copy, and an image without
        // elements gets none. Any other block taken during max must have been freed.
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
    // Zero and non-zero fills are both tried, as a zero fill could be done by clearing memory
    // alone.
    const auto [zeros, filled] = this->set.onGpu([&](ICalculationStepsDelegate<T>& e) {
        return std::make_pair(e.miscEngine()->createFilled(Size{3, 2}, T(0)),
                              e.miscEngine()->createFilled(Size{3, 2}, T(2.5)));
    });
    expectValues(valuesOf(zeros), std::vector<double>(6, 0.0), 0);
    expectValues(valuesOf(filled), std::vector<double>(6, 2.5), 0);

    // Twelve values, 1 to 12, in three planes of four.
    RawImage<T> rgb = numbered<T>(Size{2, 2}, 3);
    const RawImage<float> converted =
        this->set.onGpu([&](ICalculationStepsDelegate<T>& e) { return e.imageEngine()->toFloat(rgb); });
    // For float there is nothing to convert and the result shares the argument's buffer. For
    // double a new image is made, and it holds the first plane only.
    if constexpr (std::is_same_v<T, float>) {
        // Shares the argument: writing it changes the argument.
        converted.data()[0] = 42;
        EXPECT_EQ(rgb.data()[0], 42.0f);
    } else {
        EXPECT_EQ(converted.elementsPerPixel(), 1u);
        expectValues(valuesOf(converted), {1, 2, 3, 4}, 0);
    }
}

TYPED_TEST(GpuEngineEdgeCasesTest, TilesRunInOrderOneAfterAnotherAndPollAfterEach)
{
    using T = TypeParam;
    const RawImage<T> image = numbered<T>(Size{5, 3});
    std::vector<std::string> calls;
    std::vector<RawImage<T>> tiles;
    // The callback refers to calls, which is declared earlier and so is destroyed after this scope
    // object.
    const TilePollScope scope([&] { calls.push_back("poll"); });
    this->set.onGpu([&](ICalculationStepsDelegate<T>& e) {
        // The grid has 3 x 2 tiles of 2 x 2 pixels, placed 2 apart. On the 5 x 3 image the last
        // column and the last row of tiles hang over the edge.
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
    // The column index runs fastest. Each tile is produced, consumed and polled before the next
    // one is cut.
    EXPECT_EQ(calls, (std::vector<std::string>{"p00", "c00", "poll", "p10", "c10", "poll", "p20", "c20", "poll", "p01",
                                               "c01", "poll", "p11", "c11", "poll", "p21", "c21", "poll"}));
    // Tiles were stored in call order, so index 2 is tile (2, 0) and starts at column 4 with the
    // values 5 and 10. Index 4 is tile (1, 1) and starts at column 2, row 2 with 13 and 14.
    ASSERT_EQ(tiles.size(), 6u);
    // The tile at the right edge: one column of the image, then zeros.
    expectValues(valuesOf(tiles[2]), {5, 0, 10, 0}, 0);
    // The bottom row of tiles: one image row, then zeros.
    expectValues(valuesOf(tiles[4]), {13, 14, 0, 0}, 0);
}

TYPED_TEST(GpuEngineEdgeCasesTest, SizeChecksThrowBeforeAnyDeviceMemoryIsTaken)
{
    using T = TypeParam;
    // a and b both have twelve elements, so the checks must compare width and height and not the
    // count.
    const RawImage<T> a = numbered<T>(Size{4, 3});
    const RawImage<T> b = numbered<T>(Size{3, 4});
    const RawImage<T> ten = numbered<T>(Size{10, 10});
    RawImage<T> inout = numbered<T>(Size{4, 3});
    RawImage<Complex<T>> ca(Size{2, 2});
    RawImage<Complex<T>> cb(Size{2, 3});
    struct Case {
        const char* name;
        std::function<void(ICalculationStepsDelegate<T>&)> call;
        const char* title;
        const char* message;
    };
    // Titles and messages are part of what callers see and are not uniform: some mismatches are
    // titled "Size mismatch", others "Incorrect parameters", and multiplyInplace names itself
    // "multiply". Changing a text in an engine means changing its row here.
    const std::vector<Case> cases = {
        {"add", [&](auto& e) { e.mathEngine()->add(a, b); }, "Size mismatch", "add: size of values must be the same"},
        {"addInplace", [&](auto& e) { e.mathEngine()->addInplace(inout, b); }, "Size mismatch",
         "addInplace: size of values must be the same"},
        {"subInplace", [&](auto& e) { e.mathEngine()->subInplace(inout, b); }, "Size mismatch",
         "subInplace: size of values must be the same"},
        {"multiply", [&](auto& e) { e.mathEngine()->multiply(a, b); }, "Size mismatch",
         "multiply: size of values must be the same"},
        {"multiplyInplace", [&](auto& e) { e.mathEngine()->multiplyInplace(inout, b); }, "Incorrect parameters",
         "multiply: arguments must have the same size"},
        {"multiplyInplaceComplex", [&](auto& e) { e.mathEngine()->multiplyInplaceComplex(ca, cb); },
         "Incorrect parameters", "multiply: arguments must have the same size"},
        {"multiplyConjugatedInplace", [&](auto& e) { e.mathEngine()->multiplyConjugatedInplace(ca, cb); },
         "Incorrect parameters", "multiply: arguments must have the same size"},
        {"divideInplace", [&](auto& e) { e.mathEngine()->divideInplace(inout, b); }, "Incorrect parameters",
         "divideInplace: arguments must have the same size"},
        {"addRegionsInplace too wide for A",
         [&](auto& e) {
             // Offset 1 plus width 4 needs five columns and A has four.
             e.mathEngine()->addRegionsInplace(inout, Size{1, 0}, ten, Size{0, 0}, Size{4, 1});
         },
         "Size mismatch", "addInplace: first matrix region is too big"},
        {"addRegionsInplace leaves B",
         [&](auto& e) {
             // The 3 x 3 region fits A at (0, 0), so the check gets as far as B, where 8 + 3 = 11
             // exceeds 10.
             e.mathEngine()->addRegionsInplace(inout, Size{0, 0}, ten, Size{8, 8}, Size{3, 3});
         },
         "Size mismatch", "addInplace: second matrix region is too big"},
        {"dot", [&](auto& e) { e.mathEngine()->dot(a, b); }, "Inconsistent sizes for vector multiplication", ""},
        {"padImage 8 x 8",
         [&](auto& e) {
             // The target is too small in both directions. Being too small in just one direction
             // is accepted by the device engine and enlarges the result.
             e.resizeEngine()->padImage(ten, Size{8, 8}, Size{0, 0});
         },
         "Incorrect parameter", "padImage: Destination image is too small to hold source image"},
        {"padImage empty",
         [&](auto& e) {
             e.resizeEngine()->padImage(RawImage<T>(), Size{8, 8}, Size{0, 0});
         },
         "Incorrect parameter", "padImage: Source image cannot be empty"},
        {"cutImage one column too wide",
         [&](auto& e) {
             // Columns 6 to 10 are asked for and 9 is the last one. The rows fit, so the width
             // check decides alone.
             e.resizeEngine()->cutImage(ten, Size{5, 4}, Size{6, 0});
         },
         "Incorrect parameter", "cutImage: Specified image doesn't fit inside source image"},
        {"cutImage one row too tall",
         [&](auto& e) {
             e.resizeEngine()->cutImage(ten, Size{4, 5}, Size{0, 6});
         },
         "Incorrect parameter", "cutImage: Specified image doesn't fit inside source image"},
        {"cutImage huge offset",
         [&](auto& e) {
             // SIZE_MAX + 4 wraps round to 3, which would pass a plain comparison of offset plus
             // size with the width.
             e.resizeEngine()->cutImage(ten, Size{4, 4}, Size{SIZE_MAX, 0});
         },
         "Incorrect parameter", "cutImage: Specified image doesn't fit inside source image"},
        {"cutImage empty size",
         [&](auto& e) {
             e.resizeEngine()->cutImage(ten, Size{0, 4}, Size{0, 0});
         },
         "Incorrect parameter", "cutImage: Size cannot be empty"},
        {"cutImage empty source",
         [&](auto& e) {
             e.resizeEngine()->cutImage(RawImage<T>(), Size{1, 1}, Size{0, 0});
         },
         "Incorrect parameter", "cutImage: Source image cannot be empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Read again for each case, so a failure is reported under the case that touched the
        // device.
        const int mallocs = this->set.runtime.mallocs;
        const int copies = this->set.runtime.copies();
        this->set.onGpu([&](ICalculationStepsDelegate<T>& e) {
            // The macro catches the Status inside the lambda, so onGpu returns normally and the
            // counters can be read afterwards.
            EXPECT_STATUS(c.call(e), c.title, c.message, 0);
            return 0;
        });
        EXPECT_EQ(this->set.runtime.mallocs, mallocs);
        EXPECT_EQ(this->set.runtime.copies(), copies);
    }
    // inout went through several refused in-place calls and must still hold 1 to 12.
    expectValues(valuesOf(inout), valuesOf(numbered<T>(Size{4, 3})), 0);
}

// GPU behaviour kept where it differs from the CPU engine's.
TYPED_TEST(GpuEngineEdgeCasesTest, KeptDifferencesFromTheCpuEngine)
{
    using T = TypeParam;
    // multiplyInplace: a smaller b is refused on the device, used block-wise on the CPU.
    {
        RawImage<T> a = numbered<T>(Size{4, 3});
        const RawImage<T> b = numbered<T>(Size{2, 2});
        this->set.cpu.math.multiplyInplace(a, b);
        // The 2 x 2 factors 1, 2, 3, 4 act once on the top-left block: 1 * 1, 2 * 2, 5 * 3 and 6 *
        // 4 give 1, 4, 15 and 24. The other elements keep their values.
        expectValues(valuesOf(a), {1, 4, 3, 4, 15, 24, 7, 8, 9, 10, 11, 12}, 0);
        RawImage<T> c = numbered<T>(Size{4, 3});
        this->set.onGpu([&](ICalculationStepsDelegate<T>& e) {
            EXPECT_STATUS(e.mathEngine()->multiplyInplace(c, b), "Incorrect parameters",
                          "multiply: arguments must have the same size", 0);
            return 0;
        });
    }
    // padImage: a size smaller in one direction grows the result on the device.
    {
        const RawImage<T> ten = numbered<T>(Size{10, 10});
        EXPECT_STATUS(this->set.cpu.resize.padImage(ten, Size{8, 16}, Size{0, 0}), "Incorrect parameter",
                      "padImage: Destination image is too small to hold source image", 0);
        const RawImage<T> padded = this->set.onGpu([&](ICalculationStepsDelegate<T>& e) {
            return e.resizeEngine()->padImage(ten, Size{8, 16}, Size{0, 0});
        });
        // The width grows from the requested 8 to the source's 10, and the height stays at the
        // requested 16.
        EXPECT_EQ(padded.size(), (Size{10, 16}));
        std::vector<double> expected(160, 0.0);
        // Source and result are both 10 wide, so the image fills the first 100 elements in order
        // and zeros follow.
        for (int i = 0; i < 100; ++i) expected[i] = i + 1;
        expectValues(valuesOf(padded), expected, 0);
    }
    // gaussianBlurShared: two titles on the device, one on the CPU.
    {
        RawImage<T> image = numbered<T>(Size{4, 4});
        // Records that the catch block ran. Without it, a call that does not throw would pass
        // unnoticed.
        bool threw = false;
        try {
            this->set.cpu.filter.gaussianBlurShared(image, 4, T(1));
        } catch (const Status& status) {
            threw = true;
            EXPECT_NE(status.title, "kernelSize must be odd.");
        }
        EXPECT_TRUE(threw);
    }
    // divideInplace: the device names the slot in its message.
    {
        // 4 x 3 against 3 x 4, the same pair of shapes the device engine refuses in the size check
        // table.
        RawImage<T> a = numbered<T>(Size{4, 3});
        const RawImage<T> b = numbered<T>(Size{3, 4});
        bool threw = false;
        try {
            this->set.cpu.math.divideInplace(a, b);
        } catch (const Status& status) {
            threw = true;
            EXPECT_NE(status.message, "divideInplace: arguments must have the same size");
        }
        EXPECT_TRUE(threw);
    }
}

TYPED_TEST(GpuEngineEdgeCasesTest, PaddingAndCuttingPlaceTheSource)
{
    using T = TypeParam;
    const RawImage<T> ten = numbered<T>(Size{10, 10});
    struct Case {
        Size size;
        Size offset;
        Size result;
    };
    // Each result side is the larger of the requested side and offset + 10. With offset 10 the
    // width becomes 20 although 16 was asked for.
    const Case cases[] = {{{16, 16}, {3, 3}, {16, 16}}, {{16, 16}, {10, 0}, {20, 16}}, {{8, 16}, {0, 0}, {10, 16}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset.width);
        const RawImage<T> padded = this->set.onGpu(
            [&](ICalculationStepsDelegate<T>& e) { return e.resizeEngine()->padImage(ten, c.size, c.offset); });
        ASSERT_EQ(padded.size(), c.result);
        const std::vector<double> v = valuesOf(padded);
        for (std::size_t y = 0; y < c.result.height; ++y)
            for (std::size_t x = 0; x < c.result.width; ++x) {
                const bool inside =
                    x >= c.offset.width && x < c.offset.width + 10 && y >= c.offset.height && y < c.offset.height + 10;
                // Undoes the offset and applies the numbering of ten, which starts at 1. The
                // subtractions are unsigned and are evaluated only where x and y are at or beyond
                // the offset.
                const double expected = inside ? double((y - c.offset.height) * 10 + (x - c.offset.width) + 1) : 0.0;
                EXPECT_EQ(v[y * c.result.width + x], expected) << x << ", " << y;
            }
    }
    const RawImage<T> cut = this->set.onGpu([&](ICalculationStepsDelegate<T>& e) {
        return e.resizeEngine()->cutImage(ten, Size{4, 4}, Size{2, 1});
    });
    std::vector<double> expected;
    // ten holds y * 10 + x + 1, so the cut at (2, 1) starts with 13 and ends with 46.
    for (int y = 1; y <= 4; ++y)
        for (int x = 2; x <= 5; ++x) expected.push_back(y * 10 + x + 1);
    expectValues(valuesOf(cut), expected, 0);
    // A device-current source: nothing goes through the host but the result's read.
    const int down = this->set.runtime.deviceToHost;
    const int up = this->set.runtime.hostToDevice;
    const RawImage<T> again = this->set.onGpu([&](ICalculationStepsDelegate<T>& e) {
        return e.resizeEngine()->cutImage(ten, Size{2, 2}, Size{0, 0});
    });
    EXPECT_EQ(this->set.runtime.hostToDevice, up);
    EXPECT_EQ(this->set.runtime.deviceToHost, down);
    // Called for its side effect: reading the result on the host costs exactly one copy.
    valuesOf(again);
    EXPECT_EQ(this->set.runtime.deviceToHost, down + 1);
}

TYPED_TEST(GpuEngineEdgeCasesTest, PatchAdditionsClipToTheImage)
{
    using T = TypeParam;
    struct Case {
        const char* name;
        int x, y;
        bool anchored;
        // Overrides the naive loop. It is needed for x = -1, where the patch does overlap the
        // image but addPatch adds nothing at all.
        bool nothing;
        Size anchor;
        Size patchSize;
        Size imageSize;
    };
    // addPatch clips at the right edge, so x = 95 keeps columns 95 to 99, but it refuses a
    // negative position. addPatchAnchored clips on all sides: anchor (2, 2) at (0, 0) puts the
    // patch at (-2, -2), and image element (0, 0) receives patch element (2, 2), which is 13.
    const std::vector<Case> cases = {
        {"x = width adds nothing", 100, 0, false, true, {}, {10, 10}, {100, 100}},
        {"x = -1 adds nothing", -1, 0, false, true, {}, {10, 10}, {100, 100}},
        {"(95, 0): five columns", 95, 0, false, false, {}, {10, 10}, {100, 100}},
        {"anchor (2, 2) at (0, 0)", 0, 0, true, false, {2, 2}, {5, 5}, {8, 8}},
        {"anchored wholly left", -6, 2, true, true, {0, 0}, {5, 5}, {8, 8}},
        {"anchored past the bottom right", 7, 7, true, false, {1, 1}, {5, 5}, {8, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawImage<T> image(c.imageSize, T(0));
        const RawImage<T> patch = numbered<T>(c.patchSize);
        this->set.onGpu([&](ICalculationStepsDelegate<T>& e) {
            if (c.anchored)
                e.patchEngine()->addPatchAnchored(image, c.x, c.y, patch, c.anchor);
            else
                e.patchEngine()->addPatch(image, c.x, c.y, patch);
            return 0;
        });
        // Naive reference: every patch element that lands inside the image.
        std::vector<double> expected(c.imageSize.area(), 0.0);
        // The anchor is unsigned and is converted first, so a patch that starts left of or above
        // the image gets a negative position instead of a huge one.
        const long dx = c.x - long(c.anchor.width), dy = c.y - long(c.anchor.height);
        for (long j = 0; j < long(c.patchSize.height) && !c.nothing; ++j)
            for (long i = 0; i < long(c.patchSize.width); ++i) {
                const long X = dx + i, Y = dy + j;
                if (X >= 0 && Y >= 0 && X < long(c.imageSize.width) && Y < long(c.imageSize.height))
                    expected[Y * c.imageSize.width + X] = double(j * c.patchSize.width + i + 1);
            }
        expectValues(valuesOf(image), expected, 0);
    }
    // copy takes the first plane only, copyAllChannels every channel.
    const RawImage<T> rgb = numbered<T>(Size{2, 2}, 3);
    const auto [plane, all] = this->set.onGpu([&](ICalculationStepsDelegate<T>& e) {
        return std::make_pair(e.patchEngine()->copy(rgb), e.patchEngine()->copyAllChannels(rgb));
    });
    // 2 x 2 pixels in three planes: the plain copy has 4 elements, the full copy 12.
    EXPECT_EQ(plane.elementCount(), 4u);
    expectValues(valuesOf(plane), {1, 2, 3, 4}, 0);
    EXPECT_EQ(samplesOf(all).size(), 12u);
}

TYPED_TEST(GpuEngineEdgeCasesTest, InvertAndRegionsShareTheirArgument)
{
    using T = TypeParam;
    // Powers of two have exact reciprocals, so the check needs no tolerance in either type.
    RawImage<T> a = imageOf<T>(Size{2, 2}, {1, 2, 4, -8});
    const RawImage<T> inverted =
        this->set.onGpu([&](ICalculationStepsDelegate<T>& e) { return e.mathEngine()->invert(a); });
    expectValues(valuesOf(a), {1, 0.5, 0.25, -0.125}, 0);
    // The returned image is the argument itself under another name, with the same buffer, so a
    // caller that needs the old values must copy them beforehand.
    EXPECT_EQ(inverted.data(), a.data());

    RawImage<T> A(Size{5, 4}, T(0));
    const RawImage<T> B = numbered<T>(Size{3, 3});
    const RawImage<T> sum = this->set.onGpu([&](ICalculationStepsDelegate<T>& e) {
        // Adds the 2 x 2 region of B at (1, 1), which holds 5, 6, 8 and 9, to A at (2, 1). The
        // first sum lands at index 1 * 5 + 2 = 7.
        return e.mathEngine()->addRegionsInplace(A, Size{2, 1}, B, Size{1, 1}, Size{2, 2});
    });
    std::vector<double> expected(20, 0.0);
    expected[1 * 5 + 2] = 5;
    expected[1 * 5 + 3] = 6;
    expected[2 * 5 + 2] = 8;
    expected[2 * 5 + 3] = 9;
    expectValues(valuesOf(sum), expected, 0);
    expectValues(valuesOf(A), expected, 0);
}

TYPED_TEST(GpuEngineEdgeCasesTest, DotUsesOneLibraryHandleAndReportsItsFailures)
{
    using T = TypeParam;
    const RawImage<T> a = imageOf<T>(Size{3, 1}, {1, 2, 3});
    const RawImage<T> b = imageOf<T>(Size{3, 1}, {4, -5, 6});
    {
        // Used directly and in its own scope, so that its destructor has run before the handle
        // count is checked at the end.
        CudaMathEngine<T> engine;
        // The mode is static and switched by hand here, as onGpu is not involved. It is switched
        // back before the scope ends, because it would otherwise carry over into later tests.
        RawImage<T>::setUseGpu(true);
        // 1 * 4 - 2 * 5 + 3 * 6 = 12, and for b with itself 16 + 25 + 36 = 77. The negative
        // element shows that signs are kept.
        EXPECT_EQ(engine.dot(a, b), T(12));
        EXPECT_EQ(engine.dot(b, b), T(77));
        // Two products, one handle: it is made once and kept by the engine.
        EXPECT_EQ(this->set.runtime.blas.handlesMade, 1);
        this->set.runtime.blas.failDot = 13;
        RecordingLog log;
        setErrorLogDelegate(&log);
        EXPECT_STATUS(engine.dot(a, b), "CUDA error", "CuBLAS error", 13);
        // Removed before log goes out of scope, as the global delegate would otherwise point to a
        // dead object.
        setErrorLogDelegate(nullptr);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].find("CuBLAS error . Status code: 13 "), std::string::npos);
        RawImage<T>::setUseGpu(false);
    }
    EXPECT_EQ(this->set.runtime.blas.handlesDestroyed, 1);
}

TYPED_TEST(GpuEngineEdgeCasesTest, BatchSlotsMatchAHostReference)
{
    using T = TypeParam;
    using C = Complex<T>;
    const Size side{3, 2};
    const std::uint64_t count = 5;
    // upload and download work from the start of the block and take the length from the host
    // vector. They ignore batch.start, which matters to the engine calls alone.
    auto upload = [](auto& batch, const auto& values) {
        gpuCopyToDevice(values.data(), values.size() * sizeof(values[0]), batch.data.get());
    };
    auto download = [](const auto& batch, auto& values) {
        gpuCopyToHost(batch.data.get(), values.size() * sizeof(values[0]), values.data());
    };
    // The maker: one uncleared block for count images, addressed from start.
    {
        const int mallocs = this->set.runtime.mallocs;
        this->set.runtime.failMemset = 99;  // a clear would fail
        BatchImage<C> batch = makeBatch<C>(count, side);
        this->set.runtime.failMemset = 0;
        // Five images, one allocation.
        EXPECT_EQ(this->set.runtime.mallocs, mallocs + 1);
        EXPECT_EQ(batch.count, count);
        EXPECT_EQ(batch.width, side.width);
        EXPECT_EQ(batch.height, side.height);
        EXPECT_EQ(batch.start, 0u);
        EXPECT_EQ(batch.elementCount, count * side.area());
        EXPECT_EQ(batch.imageBytes, side.area() * sizeof(C));
        batch.start = 3;
        // start counts images, not elements: 3 * 6 = 18 elements into the block.
        EXPECT_EQ(batchStart(batch), batch.data.get() + 3 * side.area());
        const int frees = this->set.runtime.frees;
        // Assigning an empty batch gives up the old block, which must be freed at that moment.
        batch = BatchImage<C>();
        EXPECT_EQ(this->set.runtime.frees, frees + 1);
    }
    // Math: target images 0, 1, 2 times factor images 2, 3, 4.
    std::vector<C> factorValues(count * side.area()), targetValues(3 * side.area());
    for (std::size_t i = 0; i < factorValues.size(); ++i) factorValues[i] = C{T(0.5 + i), T(1.0 - 0.25 * i)};
    for (std::size_t i = 0; i < targetValues.size(); ++i) targetValues[i] = C{T(2.0 - i), T(0.5 * i)};
    for (int conjugated = 0; conjugated < 2; ++conjugated) {
        SCOPED_TRACE(conjugated);
        BatchImage<C> factor = makeBatch<C>(count, side);
        BatchImage<C> target = makeBatch<C>(3, side);
        upload(factor, factorValues);
        upload(target, targetValues);
        // Moves the factor on by two images while the target still begins at its first, so target
        // element i meets factor element 12 + i.
        factor.start = 2;
        this->set.onGpu([&](ICalculationStepsDelegate<T>& e) {
            if (conjugated)
                e.mathEngine()->multiplyConjugatedBatch(factor, target);
            else
                e.mathEngine()->multiplyInplaceBatch(factor, target);
            return 0;
        });
        std::vector<C> out(targetValues.size());
        download(target, out);
        for (std::size_t i = 0; i < out.size(); ++i) {
            const C f = factorValues[2 * side.area() + i];
            // The conjugated form flips the sign of the factor's imaginary part, and the two
            // expectations below then hold for both forms.
            const T fi = conjugated ? -f.im : f.im;
            const C t = targetValues[i];
            EXPECT_NEAR(out[i].re, t.re * f.re - t.im * fi, Tolerance<T>::value * 100) << i;
            EXPECT_NEAR(out[i].im, t.re * fi + t.im * f.re, Tolerance<T>::value * 100) << i;
        }
    }

    // Patches over a 2 x 2 window grid of a 7 x 6 image, step (3, 3), windows 4 x 4;
    // the index table's start 1 skips the first window.
    const Size imageSize{7, 6}, step{3, 3}, window{4, 4}, grid{2, 2};
    // Pairs of column and row. The leading (9, 9) lies far outside the 2 x 2 grid, so reading it
    // by ignoring start would show up in the results. The three windows used are (1, 0), (0, 1)
    // and (1, 1).
    const std::vector<std::uint64_t> tableValues = {9, 9, 1, 0, 0, 1, 1, 1};
    BatchImage<std::uint64_t> table = makeBatch<std::uint64_t>(4, Size{2, 1});
    upload(table, tableValues);
    // One image of this table is one pair, so start 1 skips two numbers.
    table.start = 1;
    const int n = 3;
    std::vector<double> imageValues(imageSize.area());
    // Rounded through T, so that the double reference equals what the image really holds.
    for (std::size_t i = 0; i < imageValues.size(); ++i) imageValues[i] = double(T(std::sin(0.9 * double(i)) + 0.1));
    const RawImage<T> image = imageOf<T>(imageSize, imageValues);
    // The + 1 repeats the table's start: slot z = 0 belongs to pair 1, which is (1, 0).
    auto windowOf = [&](int z) { return Size{tableValues[2 * (z + 1)], tableValues[2 * (z + 1) + 1]}; };
    // Needed because window (1, 1) covers rows 3 to 6 and the image ends at row 5.
    auto pixel = [&](std::size_t x, std::size_t y) {
        return x < imageSize.width && y < imageSize.height ? imageValues[y * imageSize.width + x] : 0.0;
    };
    std::vector<T> weightValues(4 * window.area());
    // Each weight in the four 4 x 4 images is different, from 0.25 to 0.88, so a wrong weight
    // image or position changes the product.
    for (std::size_t i = 0; i < weightValues.size(); ++i) weightValues[i] = T(0.25 + 0.01 * double(i));
    BatchImage<T> weights = makeBatch<T>(4, window);
    upload(weights, weightValues);

    // cutImagePatchesAndMultiply: window times its weight image, zeros outside.
    BatchImage<T> cut = makeBatch<T>(n, window);
    this->set.onGpu([&](ICalculationStepsDelegate<T>& e) {
        e.patchEngine()->cutImagePatchesAndMultiply(image, table, grid, step, n, weights, cut);
        return 0;
    });
    std::vector<T> cutValues(n * window.area());
    download(cut, cutValues);
    for (int z = 0; z < n; ++z) {
        const Size w = windowOf(z);
        // The weight image follows the window's place in the grid, not the slot in the batch: slot
        // 0 holds window (1, 0) and uses weight image 1.
        const std::size_t weight = w.height * grid.width + w.width;
        for (std::size_t y = 0; y < window.height; ++y)
            for (std::size_t x = 0; x < window.width; ++x) {
                const double expected = pixel(w.width * step.width + x, w.height * step.height + y) *
                                        double(weightValues[weight * window.area() + y * window.width + x]);
                EXPECT_NEAR(cutValues[z * window.area() + y * window.width + x], expected, Tolerance<T>::value)
                    << z << ": " << x << ", " << y;
            }
    }

    // cutImagePatchesAndPad: the window at (1, 1) of 6 x 6 patches, the rest kept.
    const Size patchSize{6, 6};
    BatchImage<T> padded = makeBatch<T>(n, patchSize);
    // makeBatch leaves its memory uncleared and the cut writes just the window, so the frame
    // around it is zero only because of this call.
    gpuZero(padded.data.get(), n * padded.imageBytes);
    this->set.onGpu([&](ICalculationStepsDelegate<T>& e) {
        e.patchEngine()->cutImagePatchesAndPad(image, table, window, step, n, Size{1, 1}, padded);
        return 0;
    });
    std::vector<T> paddedValues(n * patchSize.area());
    download(padded, paddedValues);
    for (int z = 0; z < n; ++z) {
        const Size w = windowOf(z);
        for (std::size_t y = 0; y < patchSize.height; ++y)
            for (std::size_t x = 0; x < patchSize.width; ++x) {
                // The 4 x 4 window shifted by one fills positions 1 to 4 of the 6 x 6 patch.
                const bool inside = x >= 1 && y >= 1 && x < 5 && y < 5;
                const double expected =
                    inside ? pixel(w.width * step.width + x - 1, w.height * step.height + y - 1) : 0.0;
                // Pixels are copied without arithmetic, so they must match exactly.
                EXPECT_NEAR(paddedValues[z * patchSize.area() + y * patchSize.width + x], expected, 0)
                    << z << ": " << x << ", " << y;
            }
    }

    // addPatchToImage and multiplyAddPatchesToImage: overlapping windows add up.
    for (int weighted = 0; weighted < 2; ++weighted) {
        SCOPED_TRACE(weighted);
        RawImage<T> sum(imageSize, T(0));
        this->set.onGpu([&](ICalculationStepsDelegate<T>& e) {
            // Both forms read the same padded batch. The weighted one takes the top-left 4 x 4 of
            // each patch and multiplies it by the weights; the other adds whole 6 x 6 patches,
            // shifted back by the offset of one.
            if (weighted)
                e.patchEngine()->multiplyAddPatchesToImage(padded, weights, table, grid, step, n, sum);
            else
                e.patchEngine()->addPatchToImage(sum, table, Size{1, 1}, step, n, padded);
            return 0;
        });
        std::vector<double> expected(imageSize.area(), 0.0);
        for (int z = 0; z < n; ++z) {
            const Size w = windowOf(z);
            const std::size_t weight = w.height * grid.width + w.width;
            const Size extent = weighted ? window : patchSize;
            for (std::size_t y = 0; y < extent.height; ++y)
                for (std::size_t x = 0; x < extent.width; ++x) {
                    // Without weights the patch begins one pixel before its window, so window (0,
                    // 1) starts at X = -1 and that column is dropped below. The signed type keeps
                    // this from wrapping.
                    const long X = long(w.width * step.width + x) - (weighted ? 0 : 1);
                    const long Y = long(w.height * step.height + y) - (weighted ? 0 : 1);
                    if (X < 0 || Y < 0 || X >= long(imageSize.width) || Y >= long(imageSize.height)) continue;
                    double value = paddedValues[z * patchSize.area() + y * patchSize.width + x];
                    // Two strides meet here: patches are 36 elements apart and weight images 16.
                    if (weighted) value *= double(weightValues[weight * window.area() + y * window.width + x]);
                    // Accumulates, because windows of 4 at a step of 3 share a column or a row and
                    // the shared pixels take a share from each window.
                    expected[Y * imageSize.width + X] += value;
                }
        }
        expectValues(valuesOf(sum), expected, Tolerance<T>::accumulated);
    }
}

TYPED_TEST(GpuEngineEdgeCasesTest, FilterAndMaskChainGivesTheSameImageInBothModes)
{
    using T = TypeParam;
    std::vector<double> values(24 * 17);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = std::sin(0.37 * double(i)) * 2 + 0.3;
    // Written against the delegate interface, so the same steps run on either engine set. The
    // images are created inside and thus belong to the mode that is on.
    auto chain = [&](ICalculationStepsDelegate<T>& e) {
        RawImage<T> image = imageOf<T>(Size{24, 17}, values);
        const RawImage<T> row = rowOf<T>({0.25, 0.5, 0.25});
        const RawImage<T> column = imageOf<T>(Size{1, 3}, {0.2, 0.6, 0.2});
        RawImage<T> smooth = e.filterEngine()->columnFilter(e.filterEngine()->rowFilter(image, row), column);
        e.filterEngine()->gaussianBlurShared(smooth, 3, T(0.7));
        RawImage<T> clipped(smooth.size(), T(0));
        // The two thresholds limit the image to -0.5 to 1.5: the first replaces what lies below,
        // the second, in place, what lies above.
        e.maskEngine()->thresholdToValue(smooth, clipped, T(-0.5), 1, T(-0.5));
        e.maskEngine()->threshold(clipped, clipped, T(1.5), 0);
        // Kind 4 is greater or equal, so the mask is 1 where the value is at least 0. The
        // multiplication then sets the negative elements to 0.
        RawImage<T> mask = e.maskEngine()->compare(clipped, T(0), 4);
        e.mathEngine()->multiplyInplace(clipped, mask);
        // The temporary vector of nine ones lives until the whole return statement is done, so its
        // pointer is valid throughout the dilation.
        return e.imageEngine()->dilate(clipped,
                                       RawImage<unsigned char>(std::vector<unsigned char>(9, 1).data(), Size{3, 3}, 1));
    };
    // Runs outside onGpu, with the CPU set's delegate and GPU mode off, and gives the reference
    // for the device run.
    const RawImage<T> cpu = chain(this->set.cpu.delegate);
    const RawImage<T> gpu = this->set.onGpu(chain);
    // The filters and the blur each add rounding of their own, so the bound is ten times that of a
    // single accumulated result.
    expectValues(valuesOf(gpu), valuesOf(cpu), Tolerance<T>::accumulated * 10);
}

}  // namespace
