/*
 * Checks the arithmetic behind the coarse-to-fine pyramid: how many scales there are, how large
 * image, PSF and latent image are at each one, and how a mask follows them. A caller first asks
 * scaleCount for the number of scales and then passes it to scaleGeometry with an index counted
 * from 1, the coarsest, up to the full size. Tables pin the float results for a large frame, and
 * typed tests cover the rules and refusals in both precisions. The last tests follow progress
 * reports to a recording transmitter and a cancel request back as a Status.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "calculation/estimation/CPUEstimationWorkflow.h"
#include "calculation/estimation/PyramidGeometry.h"
#include "calculation/olamat/TileGeometry.h"
#include "interface/ITransmitter.h"
#include "support/CpuEngineSet.h"
#include "support/StatusMatchers.h"
#include "support/TestImages.h"

namespace {
using Size = GeneralSize<std::size_t>;

template <typename T>
CalculationParameters<T> motionParameters()
{
    CalculationParameters<T> parameters;
    parameters.motionDefaults();
    return parameters;
}

// The coarse-to-fine walk of a 4000 x 3000 image with a 31-pixel PSF and the
// motion defaults (float, factor the float nearest the square root of 2).
struct ScaleRow {
    // Counted from 1 at the coarsest scale; the last index is the full-size image.
    int scale;
    // Blurred image size, rounded up. Scale 6 is one step below full size: 4000 / 1.41421 = 2828.4
    // becomes 2829.
    Size sy;
    // PSF size, rounded up and then raised to an odd number: 31 / 1.41421 = 21.9 becomes 22 and
    // then 23.
    Size sf;
    Size windows;  // of (pad, sf, windowOverlap), the scale's kernel grid
};

TEST(PyramidGeometryFloat, CameraShakePyramidOfALargeImage)
{
    const auto parameters = motionParameters<float>();
    // The table depends on this exact value. The float lies slightly below the true root, so two
    // steps divide 4000 by a little less than 2, and rounding up gives 2001 at scale 5 instead of
    // 2000.
    ASSERT_EQ(parameters.estimation.scaleFactor, std::sqrt(2.0f));
    const Size image{4000, 3000};
    const Size psf{31, 31};
    const std::vector<ScaleRow> rows = {
        {1, {501, 376}, {5, 5}, {1, 1}},     {2, {708, 531}, {7, 7}, {1, 1}},     {3, {1001, 751}, {9, 9}, {1, 1}},
        {4, {1415, 1061}, {11, 11}, {2, 2}}, {5, {2001, 1501}, {17, 17}, {3, 2}}, {6, {2829, 2122}, {23, 23}, {4, 3}},
        {7, {4000, 3000}, {31, 31}, {6, 4}},
    };
    const int count = scaleCount(psf, parameters);
    ASSERT_EQ(count, 7);
    for (const ScaleRow& row : rows) {
        SCOPED_TRACE(row.scale);
        const ScaleGeometry g = scaleGeometry(image, psf, count, row.scale, parameters);
        EXPECT_EQ(g.sy, row.sy);
        EXPECT_EQ(g.sf, row.sf);
        EXPECT_EQ(g.pad, row.sy);  // shape 1: the latent image is the blurred image's size
        EXPECT_EQ(windowGridSize(g.pad, g.sf, static_cast<float>(parameters.windowOverlap)), row.windows);
    }
    // The lens defaults' overlap on the same frame with a 15-pixel PSF.
    EXPECT_EQ(windowGridSize(image, Size{15, 15}, 0.5f), (Size{7, 5}));
}

struct CountRow {
    Size psf;
    // Becomes estimation.initialKernelSize, the size the pyramid shrinks the PSF towards.
    Size minimum;
    // One more than the factor steps from minimum to PSF, rounded up. For 31 and 5 the ratio 6.2
    // takes 5.26 steps, so 6 + 1 = 7 scales; equal sizes take none and give 1.
    int scales;
};

// The rows 61 x 31 and 5 x 61 both give 9, so the axis that needs more steps decides, whichever
// one it is.
TEST(PyramidGeometryFloat, ScaleCountFollowsTheLargerAxis)
{
    auto parameters = motionParameters<float>();
    const std::vector<CountRow> rows = {
        {{31, 31}, {5, 5}, 7}, {{15, 15}, {11, 11}, 2}, {{19, 19}, {11, 11}, 3},
        {{61, 31}, {5, 5}, 9}, {{11, 11}, {11, 11}, 1}, {{5, 61}, {5, 5}, 9},
    };
    for (const CountRow& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.psf.width << "x" << row.psf.height);
        parameters.estimation.initialKernelSize = row.minimum;
        EXPECT_EQ(scaleCount(row.psf, parameters), row.scales);
    }
}

template <typename T>
struct PyramidGeometryTest : ::testing::Test {
};
using Types = ::testing::Types<float, double>;
TYPED_TEST_SUITE(PyramidGeometryTest, Types);

TYPED_TEST(PyramidGeometryTest, OneScaleGivesTheFullSizesWithAnOddPsf)
{
    auto parameters = motionParameters<TypeParam>();
    // Same size as the PSF, so no step is needed and the only scale is the full one.
    parameters.estimation.initialKernelSize = {30, 30};
    const int count = scaleCount(Size{30, 30}, parameters);
    ASSERT_EQ(count, 1);
    const ScaleGeometry g = scaleGeometry(Size{1237, 919}, Size{30, 30}, count, 1, parameters);
    EXPECT_EQ(g.sy, (Size{1237, 919}));
    // Even the full-size PSF is made odd, 30 to 31, which gives it a middle pixel; the image size
    // stays as it was.
    EXPECT_EQ(g.sf, (Size{31, 31}));
}

TYPED_TEST(PyramidGeometryTest, LatentSizeFollowsTheConvolutionShape)
{
    auto parameters = motionParameters<TypeParam>();
    parameters.convolutionShape = 0;
    // Shape 0 adds the PSF size minus one to each axis: 501 + 5 - 1 = 505 and 376 + 5 - 1 = 380.
    EXPECT_EQ(sizeForShape(Size{501, 376}, Size{5, 5}, parameters), (Size{505, 380}));
    parameters.convolutionShape = 1;
    EXPECT_EQ(sizeForShape(Size{501, 376}, Size{5, 5}, parameters), (Size{501, 376}));
    parameters.convolutionShape = 2;
    EXPECT_STATUS(sizeForShape(Size{501, 376}, Size{5, 5}, parameters), "Incorrect configuration parameters",
                  "Cannot calculate size - incorrect shape passed", 0);
    parameters.convolutionShape = 0;
    // 0 + 0 - 1 is negative, which an unsigned size would turn into a huge number; it has to be
    // refused before the conversion.
    EXPECT_STATUS(sizeForShape(Size{0, 0}, Size{0, 0}, parameters), "Size overflow", "Size cannot be negative", 0);
    // The scale geometry's latent size goes through the same rule.
    parameters.convolutionShape = 0;
    parameters.estimation.initialKernelSize = {5, 5};
    const ScaleGeometry g = scaleGeometry(Size{4000, 3000}, Size{31, 31}, 7, 1, parameters);
    // The expected size is built from g's own fields because the rounding of sy can differ between
    // float and double factors.
    EXPECT_EQ(g.pad, g.sy.elementwiseSum(g.sf).shrunkBy(1));
}

TYPED_TEST(PyramidGeometryTest, PsfBelowTheSmallestSizeIsRefused)
{
    auto parameters = motionParameters<TypeParam>();
    parameters.estimation.initialKernelSize = {11, 11};
    // 5 / 11 is less than one and lies about -2.3 steps away; rounded up to -2 and with one added,
    // the count would be -1.
    EXPECT_STATUS(scaleCount(Size{5, 5}, parameters), "Size overflow", "Size cannot be negative", 0);
    // The logarithm of 0 is minus infinity, so the empty axis is refused although the other axis,
    // 31, could be used.
    EXPECT_STATUS(scaleCount(Size{0, 31}, parameters), "Size overflow", "Size must be a finite number", 0);
}

// Arguments the host never sends but a direct caller might: each would make
// the pyramid endless or divide by zero.
TYPED_TEST(PyramidGeometryTest, DegenerateFactorsAndSizesAreRefused)
{
    using T = TypeParam;
    const T factors[] = {T(1),
                         T(0.5),
                         T(0),
                         T(-2),
                         std::numeric_limits<T>::quiet_NaN(),
                         std::numeric_limits<T>::infinity(),
                         std::nextafter(T(1), T(2))};
    for (T factor : factors) {
        SCOPED_TRACE(factor);
        auto parameters = motionParameters<T>();
        parameters.estimation.scaleFactor = factor;
        // Only the error flag is checked, not the text, so the refusals may be worded differently
        // for different factors.
        bool refused = false;
        try {
            scaleCount(Size{31, 31}, parameters);
        } catch (const Status& s) {
            refused = s.isError;
        }
        EXPECT_TRUE(refused);
        // Leaves out the value just above 1, which is a finite number above 1 and so is not
        // covered by this message. The negated comparison is what lets NaN in, since comparing NaN
        // with anything gives false.
        if (factor == T(1) || !(factor > T(1)) || std::isinf(factor)) {
            EXPECT_STATUS(scaleGeometry(Size{100, 100}, Size{31, 31}, 7, 1, parameters),
                          "Incorrect configuration parameters",
                          "scaleGeometry: scaleFactor must be a finite number above 1", 0);
        }
    }
    auto parameters = motionParameters<T>();
    // The smallest size is a divisor in the scale count, so a zero on one axis is enough to refuse
    // it.
    parameters.estimation.initialKernelSize = {0, 5};
    EXPECT_STATUS(scaleCount(Size{31, 31}, parameters), "Incorrect configuration parameters",
                  "scaleCount: the smallest PSF size must not be empty", 0);
    parameters = motionParameters<T>();
    // With seven scales the valid indices are 1 to 7, so 0 and 8 lie just outside on either side.
    for (int index : {0, -1, 8}) {
        EXPECT_STATUS(scaleGeometry(Size{100, 100}, Size{31, 31}, 7, index, parameters), "Incorrect parameters",
                      "scaleGeometry: scale index outside the pyramid", 0);
    }
}

TYPED_TEST(PyramidGeometryTest, MaskAtAScaleIsResampledAndMadeBinary)
{
    using T = TypeParam;
    CpuEngineSet<T> engines;
    RawImage<T> pixels(Size{16, 12}, T(1));
    // A 4 x 4 hole at columns 6 to 9 and rows 4 to 7. At half size it covers columns 3 and 4 and
    // rows 2 and 3.
    for (std::size_t y = 4; y < 8; ++y)
        for (std::size_t x = 6; x < 10; ++x) *pixels.pixel({x, y}) = T(0);
    const std::vector<T> before = samplesOf(pixels);
    SmartImage<T> mask(pixels);
    mask.flag = true;

    const SmartImage<T> scaled = scaleMask(&engines.delegate, mask, Size{8, 6});
    ASSERT_TRUE(scaled.flag);
    ASSERT_EQ(scaled.size(), (Size{8, 6}));
    // Linear resampling of the 0/1 mask, then 1 only where it stays above 0.001.
    const RawImage<T> resampled = engines.resize.resize(pixels, Size{8, 6}, 1);
    for (std::size_t i = 0; i < 48; ++i) {
        SCOPED_TRACE(i);
        // The expectation uses the same resize engine, so it tests the threshold and not the
        // interpolation. A mixed sample such as 0.25 becomes 1; only samples at or below 0.001
        // stay 0.
        EXPECT_EQ(scaled.imageRef().data()[i], resampled.data()[i] > T(0.001) ? T(1) : T(0));
    }
    // Pixel (4,3) comes from the lower right corner of the hole and (0,0) from far outside it, so
    // both values are known without the resampled image.
    EXPECT_EQ(*scaled.imageRef().pixel({4, 3}), T(0));
    EXPECT_EQ(*scaled.imageRef().pixel({0, 0}), T(1));
    EXPECT_EQ(samplesOf(pixels), before);  // the caller's mask keeps its pixels

    // With the flag off the mask must come back at its own 16 x 12 size, whatever size is asked
    // for.
    mask.flag = false;
    const SmartImage<T> unscaled = scaleMask(&engines.delegate, mask, Size{8, 6});
    EXPECT_FALSE(unscaled.flag);
    EXPECT_EQ(unscaled.size(), (Size{16, 12}));
}

// Stands in for the host: it keeps the numbers of each iteration report in order of arrival and
// answers with a preset cancel decision.
class ScriptedTransmitter : public ITransmitter {
public:
    std::vector<std::vector<int>> calls;
    // Written into the caller's flag on every iteration report, so once set it cancels at the next
    // one.
    bool cancelAt = false;
    void progress(int, int, bool*) override {}
    void iterationProgress(int iteration, int scale, int perScale, int scales, bool* cancelled) override
    {
        calls.push_back({iteration, scale, perScale, scales});
        *cancelled = cancelAt;
    }
    void gpuWarning(int) override {}
};

TEST(PyramidProgress, ReportsAndTurnsACancelIntoTheCancelledStatus)
{
    ScriptedTransmitter transmitter;
    reportIterationProgress(&transmitter, 3, 2, 5, 7);
    // Zeros are passed on as they are, including a scale count of 0; the report does not reject or
    // adjust them.
    reportIterationProgress(&transmitter, 0, 0, 5, 0);
    ASSERT_EQ(transmitter.calls.size(), 2u);
    EXPECT_EQ(transmitter.calls[0], (std::vector<int>{3, 2, 5, 7}));
    EXPECT_EQ(transmitter.calls[1], (std::vector<int>{0, 0, 5, 0}));

    transmitter.cancelAt = true;
    try {
        // The transmitter only sets a flag; reportIterationProgress is what turns it into a thrown
        // Status. Reaching the next line means that the request was lost.
        reportIterationProgress(&transmitter, 1, 1, 5, 7);
        ADD_FAILURE() << "a cancel request must end the estimation";
    } catch (const Status& s) {
        EXPECT_TRUE(s.isCancelled);
        // Cancelled and error are separate flags, so callers can tell a user's stop from a
        // failure.
        EXPECT_FALSE(s.isError);
        EXPECT_EQ(s.title, "Processing was cancelled by user");
        EXPECT_EQ(s.message, "");
    }
}

// The estimation object's report takes the per-scale iteration count from the record.
TEST(PyramidProgress, EstimationObjectReportsWithTheRecordsIterations)
{
    CpuEngineSet<float> engines;
    ScriptedTransmitter transmitter;
    const CPUEstimationWorkflow<float> estimation(&engines.delegate, &transmitter);
    auto parameters = motionParameters<float>();
    parameters.estimation.iterationsPerScale = 4;
    // The arguments are iteration 2, scale 3 and 7 scales. The 4 iterations come from the record
    // and go in third place, giving {2, 3, 4, 7}.
    estimation.reportIterationProgress(2, 3, 7, parameters);
    ASSERT_EQ(transmitter.calls.size(), 1u);
    EXPECT_EQ(transmitter.calls[0], (std::vector<int>{2, 3, 4, 7}));
    // The member gives the same 7 as the free scaleCount does for this PSF and these defaults.
    EXPECT_EQ(estimation.scaleCount(Size{31, 31}, parameters), 7);
}

}  // namespace
