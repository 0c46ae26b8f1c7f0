/*
 * Fills one parameter record through lensDefaults and another through motionDefaults, then
 * compares their fields with literal values. Fields the two share are checked in one loop over
 * both records, and fields that differ are checked in pairs after it. The suite runs once for
 * float and once for double, so real-valued expectations are mostly written as T(...) to get the
 * same rounding as a field of type T. EXPECT_EQ has no tolerance, so a change in the last digit of
 * a default fails here.
 */
#include "interface/CalculationParameters.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace {

using Size = GeneralSize<std::size_t>;

// Holds no state: it only carries the type parameter, and each test builds its own records.
template <typename T>
class CalculationParametersTest : public ::testing::Test {
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(CalculationParametersTest, Precisions);

// The host's two default records, field by field; the lens and motion columns
// differ only where the two corrections need it.
TYPED_TEST(CalculationParametersTest, DefaultsMatchTheHostTable)
{
    using T = TypeParam;
    CalculationParameters<T> lens;
    lens.lensDefaults();
    CalculationParameters<T> motion;
    motion.motionDefaults();

    // The loop runs over pointers so that the address can tell the trace which record a failure
    // belongs to.
    for (const CalculationParameters<T>* p : {&lens, &motion}) {
        SCOPED_TRACE(p == &lens ? "lens" : "motion");
        EXPECT_TRUE(p->logEnabled);
        EXPECT_FALSE(p->reportProgress);
        // The flag has to follow T: true for the double run, false for the float run. The extra
        // parentheses keep the comma in the template arguments from splitting the macro's
        // arguments.
        EXPECT_EQ(p->doublePrecision, (std::is_same_v<T, double>));
        EXPECT_EQ(p->bitsPerSample, 8u);
        EXPECT_TRUE(p->spareFlag);
        EXPECT_FALSE(p->linearizeInput);
        EXPECT_TRUE(p->blendSaturated);
        EXPECT_EQ(p->regionMode, 1);
        // Braces do not shield a comma from the preprocessor, so each Size literal needs its own
        // parentheses inside the macro.
        EXPECT_EQ(p->regionPosition, (Size{0, 0}));
        EXPECT_EQ(p->regionSize, (Size{0, 0}));
        EXPECT_EQ(p->regionCenter, (Size{0, 0}));
        // Compared with a plain double in both runs. A float 0.999 widened to double is not equal
        // to 0.999, so the field must keep double precision even when T is float.
        EXPECT_EQ(p->saturationLevel, 0.999);
        EXPECT_EQ(p->correctionPosition.width, 0);
        EXPECT_EQ(p->correctionSize.height, 0);
        EXPECT_FALSE(p->denoise);
        EXPECT_EQ(p->windowFunction, 1);
        EXPECT_EQ(p->convolutionShape, 1);
        EXPECT_EQ(p->estimationChannels, 3);
        EXPECT_EQ(p->kernelRegularization, T(0));
        EXPECT_EQ(p->kernelDamping, T(5.0));
        EXPECT_FALSE(p->spareFlag3);
        EXPECT_EQ(p->spareValue1, 0);
        EXPECT_TRUE(p->taperEdges);
        EXPECT_EQ(p->spareValue2, 1);
        EXPECT_EQ(p->fastDeconvolutionLimit, T(0.65));
        EXPECT_EQ(p->spareValue5, T(1e-10));
        EXPECT_TRUE(p->weightFromSharpness);
        EXPECT_TRUE(p->spareFlag2);
        EXPECT_TRUE(p->latentFlag);
        EXPECT_TRUE(p->weightSchedule.first.empty());
        EXPECT_TRUE(p->weightSchedule.second.empty());
        EXPECT_FALSE(p->weightSchedule.enabled);
        EXPECT_TRUE(p->windowSelection.isEmpty());
        EXPECT_FALSE(p->gpuAllowed);
        // Exact match on these digits: in the double run a longer value such as 1.41421356 would
        // fail.
        EXPECT_EQ(p->estimation.scaleFactor, T(1.4142135));
        EXPECT_TRUE(p->estimation.initialKernels.kernels.empty());
        EXPECT_EQ(p->estimation.initialKernels.index, -1);
        EXPECT_TRUE(p->estimation.initialImage.isEmpty());
        EXPECT_EQ(p->prediction.gaussianSize, 7);
        EXPECT_EQ(p->prediction.gaussianSigma, T(0.7));
        EXPECT_EQ(p->prediction.bilateralSize, 2u);
        EXPECT_EQ(p->prediction.bilateralSigma1, T(2.0));
        EXPECT_EQ(p->prediction.bilateralSigma2, T(0.5));
        EXPECT_EQ(p->prediction.shockIterations, 1);
        EXPECT_EQ(p->prediction.shockStep, T(1.0));
        EXPECT_EQ(p->prediction.shockTile, (Size{100, 100}));
        EXPECT_EQ(p->prediction.spareValue4, 0);
        // Both records leave the secondary pass at zero scale and zero iterations, unlike the main
        // estimation, which gets 2 or 5 iterations per scale below.
        EXPECT_EQ(p->secondaryEstimation.scaleFactor, T(0));
        EXPECT_EQ(p->secondaryEstimation.iterationsPerScale, 0);
    }

    // From here the records part. Swapping the two defaults calls would pass the loop above and
    // fail here.
    EXPECT_TRUE(lens.useEdgeSelection);
    EXPECT_FALSE(motion.useEdgeSelection);
    EXPECT_EQ(lens.psfSize, (Size{15, 15}));
    EXPECT_EQ(motion.psfSize, (Size{31, 31}));
    // The lens grid has 12 * 8 = 96 windows and is spatially varying; the motion grid is a single
    // window and is not. These settings change together.
    EXPECT_EQ(lens.windowGrid, (Size{12, 8}));
    EXPECT_EQ(motion.windowGrid, (Size{1, 1}));
    EXPECT_TRUE(lens.spatiallyVarying);
    EXPECT_FALSE(motion.spatiallyVarying);
    EXPECT_EQ(lens.windowOverlap, 0.5);
    EXPECT_EQ(motion.windowOverlap, 0.25);
    EXPECT_FALSE(lens.tiledPrediction);
    EXPECT_TRUE(motion.tiledPrediction);
    EXPECT_EQ(lens.estimation.initialKernelSize, (Size{11, 11}));
    EXPECT_EQ(motion.estimation.initialKernelSize, (Size{5, 5}));
    EXPECT_EQ(lens.estimation.iterationsPerScale, 2);
    EXPECT_EQ(motion.estimation.iterationsPerScale, 5);
    EXPECT_EQ(lens.estimation.weightDecay, T(0.8));
    EXPECT_EQ(motion.estimation.weightDecay, T(0.9));
    EXPECT_EQ(lens.prediction.denoiseKind, 2);
    EXPECT_EQ(motion.prediction.denoiseKind, 1);
    EXPECT_FALSE(lens.centerKernels);
    EXPECT_TRUE(motion.centerKernels);
    EXPECT_EQ(lens.latentWeight1, T(0.02));
    EXPECT_EQ(motion.latentWeight1, T(0.002));
    // The zero weights sit in opposite records: motion has no latentWeight2, while lens has no
    // regularizedWeight2.
    EXPECT_EQ(lens.latentWeight2, T(0.01));
    EXPECT_EQ(motion.latentWeight2, T(0));
    EXPECT_EQ(lens.sharpness, T(0.02));
    EXPECT_EQ(motion.sharpness, T(-2.0));
    EXPECT_EQ(lens.regularizedWeight2, T(0));
    EXPECT_EQ(motion.regularizedWeight2, T(0.01));
    EXPECT_EQ(lens.spareValue3, T(2000.0));
    EXPECT_EQ(lens.iterations, 8u);
    EXPECT_EQ(motion.iterations, 15u);
    EXPECT_EQ(lens.deconvolutionMethod, 0);
    EXPECT_EQ(motion.deconvolutionMethod, 1);
}

}  // namespace
