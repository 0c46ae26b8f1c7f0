/*
 * Checks box-limited kernel regression against a plain double-precision reference and at its
 * edges: empty boxes, vanishing weights, NaN samples, box faces and bad arguments. Samples and
 * queries are images with one row per point and one column per dimension; scales and half widths
 * are single rows. Results that fall back to 0 are told apart from genuine zeros by the warnings,
 * so those tests put a LogCapture in place before the call and count messages after it. The last
 * tests cover the weight function and the range search by themselves.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "calculation/estimation/KernelRegression.h"
#include "interface/ILogDelegate.h"
#include "interface/Log.h"
#include "support/CpuEngineSet.h"
#include "support/StatusMatchers.h"
#include "support/TestImages.h"

namespace {

using Size = GeneralSize<std::size_t>;

class RecordingDelegate : public ILogDelegate {
public:
    std::mutex lock;
    std::vector<std::string> lines;
    bool write(const char* text, int) override
    {
        // Serialises appends to lines, so writers on several threads would not corrupt the vector.
        std::lock_guard guard(lock);
        lines.emplace_back(text);
        return true;
    }
    std::size_t count(const std::string& part)
    {
        std::size_t c = 0;
        // Counts matching lines, not occurrences: a line that holds the text twice adds one.
        for (const std::string& line : lines) c += line.find(part) != std::string::npos;
        return c;
    }
};

// Routes the message log into a recorder for the lifetime of a test.
class LogCapture {
public:
    LogCapture() { setMessageLogDelegate(&sink); }
    ~LogCapture() { setMessageLogDelegate(nullptr); }
    RecordingDelegate sink;
};

// Matched as a substring, so a changed wording in the log breaks the counts below.
const std::string lowestFloat = "WARNING in kernelRegression(): lowest float used instead of 0";

// Nadaraya-Watson over every sample inside the box, in double.
std::vector<double> naiveRegression(const std::vector<double>& x, const std::vector<double>& y,
                                    const std::vector<double>& scales, const std::vector<double>& z,
                                    const std::vector<double>& h, std::size_t d)
{
    const std::size_t n = y.size(), m = z.size() / d;
    std::vector<double> out(m);
    for (std::size_t i = 0; i < m; ++i) {
        double num = 0, den = 0;
        for (std::size_t j = 0; j < n; ++j) {
            bool inside = true;
            double squares = 0;
            for (std::size_t k = 0; k < d; ++k) {
                // Box membership is decided in float even for double input, while the weights stay
                // in double. A sample close to a face could otherwise fall on different sides here
                // and in the tested code, and move the mean far beyond the tolerance.
                const float q = float(z[i * d + k] / scales[k]), p = float(x[j * d + k] / scales[k]),
                            hk = float(h[k] / scales[k]);
                inside = inside && q - hk <= p && p <= q + hk;
                const double u = (z[i * d + k] - x[j * d + k]) / scales[k];
                squares += u * u;
            }
            if (!inside) continue;
            num += std::exp(-0.5 * squares) * y[j];
            den += std::exp(-0.5 * squares);
        }
        // A zero sum covers both an empty box and weights that all underflowed; both answer 0.
        out[i] = den == 0 ? 0 : num / den;
    }
    return out;
}

template <typename T>
class KernelRegressionTyped : public ::testing::Test {
protected:
    CpuEngineSet<T> engines;
    CalculationParameters<T> params;
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(KernelRegressionTyped, Precisions);

TYPED_TEST(KernelRegressionTyped, EqualsNaiveNadarayaWatson)
{
    using T = TypeParam;
    std::mt19937 random(5);
    std::uniform_real_distribution<double> coordinate(-3, 3), radius(0, 600), value(0, 1);
    const std::size_t n = 2000, m = 300, d = 3;
    std::vector<double> x(n * d), y(n), z(m * d);
    for (std::size_t j = 0; j < n; ++j) {
        x[j * d] = coordinate(random);
        // The second sample coordinate is never negative, but queries that sit anywhere may go
        // down to -3. With a half width of 1, a query below -1 there reaches no sample, so the
        // fallback to 0 is compared as well.
        x[j * d + 1] = std::abs(coordinate(random));
        x[j * d + 2] = radius(random);
        y[j] = value(random);
    }
    // Half the queries sit on samples, half anywhere.
    for (std::size_t i = 0; i < m; ++i)
        for (std::size_t k = 0; k < d; ++k)
            z[i * d + k] = i % 2 ? x[i * d + k] : (k == 2 ? radius(random) : coordinate(random));
    // In scaled units the half widths are 5, about 3.33 and 0.8, so the box cuts off samples that
    // still have noticeable weight, and one wrongly kept or dropped shows.
    const std::vector<double> scales = {0.3, 0.3, 150}, h = {1.5, 1.0, 120};
    // Keeps warnings from queries with empty boxes in the recorder; this test does not count them.
    LogCapture log;
    RawImage<T> result = kernelRegression<T>(&this->engines.delegate, imageOf<T>({d, n}, x), imageOf<T>({1, n}, y),
                                             rowOf<T>(scales), imageOf<T>({d, m}, z), rowOf<T>(h), 1, this->params);
    ASSERT_EQ(result.size(), (Size{1, m}));
    const std::vector<double> expected = naiveRegression(x, y, scales, z, h, d);
    for (std::size_t i = 0; i < m; ++i) EXPECT_NEAR(result.data()[i], expected[i], 1e-5) << "query " << i;
}

TYPED_TEST(KernelRegressionTyped, ZeroWeightSumGivesSubstituteAndOneWarning)
{
    using T = TypeParam;
    // One neighbour so far away in scaled units that its weight underflows.
    LogCapture log;
    // The sample is inside the box, 100 away with half width 200, but that is 1e5 scaled units.
    // Its weight exp(-5e9) is 0 even in double, so the quotient would be 0/0 without the
    // substitute.
    RawImage<T> result = kernelRegression<T>(&this->engines.delegate, rowOf<T>({0.0}), rowOf<T>({5.0}),
                                             rowOf<T>({1e-3}), rowOf<T>({100.0}), rowOf<T>({200.0}), 1, this->params);
    EXPECT_EQ(result.data()[0], T(0));
    EXPECT_EQ(log.sink.count(lowestFloat), 1u);
}

TYPED_TEST(KernelRegressionTyped, EmptyBoxGivesSubstituteAndOneWarningPerQuery)
{
    using T = TypeParam;
    LogCapture log;
    // The second query's box reaches no sample; the first finds its own.
    RawImage<T> result =
        kernelRegression<T>(&this->engines.delegate, imageOf<T>({1, 2}, {0.0, 0.5}), imageOf<T>({1, 2}, {2.0, 4.0}),
                            rowOf<T>({1.0}), imageOf<T>({1, 2}, {0.0, 10.0}), rowOf<T>({0.5}), 1, this->params);
    // The sample at 0.5 lies on the face of the first query's box and counts with weight
    // exp(-0.125), about 0.8825, giving about 2.9376. The second box spans 9.5 to 10.5, so exactly
    // one warning is due.
    const double w = std::exp(-0.125);
    EXPECT_NEAR(result.data()[0], (2.0 + 4.0 * w) / (1.0 + w), 1e-6);
    EXPECT_EQ(result.data()[1], T(0));
    EXPECT_EQ(log.sink.count(lowestFloat), 1u);
}

TYPED_TEST(KernelRegressionTyped, NoSamplesAnswerEveryQueryWithZero)
{
    using T = TypeParam;
    LogCapture log;
    // Zero samples of width 2 are valid input: all three queries get 0 and each logs its own
    // warning.
    RawImage<T> result =
        kernelRegression<T>(&this->engines.delegate, RawImage<T>(Size{2, 0}), RawImage<T>(Size{1, 0}), rowOf<T>({1, 1}),
                            imageOf<T>({2, 3}, {0, 0, 1, 1, 2, 2}), rowOf<T>({1, 1}), 1, this->params);
    EXPECT_EQ(valuesOf(result), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(log.sink.count(lowestFloat), 3u);
}

TYPED_TEST(KernelRegressionTyped, NaNSamplesAreLeftOutWithOneWarning)
{
    using T = TypeParam;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    LogCapture log;
    // Two poisoned samples (a NaN coordinate, a NaN value) beside two clean ones.
    RawImage<T> result = kernelRegression<T>(&this->engines.delegate, imageOf<T>({1, 4}, {0.0, nan, 0.0, 0.0}),
                                             imageOf<T>({1, 4}, {1.0, 9.0, nan, 3.0}), rowOf<T>({1.0}),
                                             imageOf<T>({1, 1}, {0.0}), rowOf<T>({1.0}), 1, this->params);
    // Both remaining samples sit on the query with weight 1, so the mean of 1 and 3 is 2. Leaving
    // out two samples gives a single warning, not one per sample.
    EXPECT_NEAR(result.data()[0], 2.0, 1e-6);
    EXPECT_EQ(log.sink.count("NaN left out"), 1u);
}

TYPED_TEST(KernelRegressionTyped, SampleOnTheBoxFaceCounts)
{
    using T = TypeParam;
    // |q - p| = h exactly, in scaled single-precision units.
    RawImage<T> result =
        kernelRegression<T>(&this->engines.delegate, imageOf<T>({1, 1}, {0.75}), imageOf<T>({1, 1}, {7.0}),
                            rowOf<T>({0.5}), imageOf<T>({1, 1}, {0.25}), rowOf<T>({0.5}), 1, this->params);
    EXPECT_NEAR(result.data()[0], 7.0, 1e-6);
}

TYPED_TEST(KernelRegressionTyped, ArgumentChecksInOrder)
{
    using T = TypeParam;
    auto* set = &this->engines.delegate;
    const std::string title = "kernelRegression() error";
    // Three two-dimensional samples, with s2 serving as both scales and half widths. Each call
    // below corrects the fault reported by the one before, which exposes the next check in the
    // sequence.
    const RawImage<T> x2(Size{2, 3}), y1(Size{1, 3}), s2(Size{2, 1});
    // y two wide (and also the wrong height, and z the wrong width): the first check wins.
    EXPECT_STATUS(
        kernelRegression<T>(set, x2, RawImage<T>(Size{2, 4}), s2, RawImage<T>(Size{3, 1}), s2, 1, this->params), title,
        "y should be a vertical vector.", 0);
    EXPECT_STATUS(
        kernelRegression<T>(set, x2, RawImage<T>(Size{1, 4}), s2, RawImage<T>(Size{3, 1}), s2, 1, this->params), title,
        "x and y have different rows.", 0);
    EXPECT_STATUS(kernelRegression<T>(set, x2, y1, s2, RawImage<T>(Size{3, 1}), s2, 1, this->params), title,
                  "z must have the same number of columns as x.", 0);
    // With all sizes valid, only the unknown kernel type 3 remains; here the text is in the title
    // and the message is empty.
    EXPECT_STATUS(kernelRegression<T>(set, x2, y1, s2, RawImage<T>(Size{2, 1}), s2, 3, this->params),
                  "Unknown kernel Function.", "", 0);
}

TYPED_TEST(KernelRegressionTyped, KernelFunctionTypes)
{
    using T = TypeParam;
    // Type 1 weighs a row by exp(-0.5 * sum of squares): 1 for the zero row and exp(-0.5) for a
    // row of length 1.
    RawImage<T> w = kernelFunction(imageOf<T>({3, 2}, {0, 0, 0, 1, 0, 0}), 1);
    EXPECT_NEAR(w.data()[0], 1.0, 1e-7);
    EXPECT_NEAR(w.data()[1], std::exp(-0.5), 1e-7);
    // Type 2 multiplies in a second factor from the cosine of the fourth column, here giving about
    // 0.4127. The 9 in the fifth column must not influence the weight, and fewer than four columns
    // are refused.
    RawImage<T> w2 = kernelFunction(imageOf<T>({5, 1}, {1, 0, 0, 0.5, 9}), 2);
    EXPECT_NEAR(w2.data()[0], std::exp(-0.5) * std::exp(-0.5 * std::cos(0.5) * std::cos(0.5)), 1e-7);
    EXPECT_STATUS(kernelFunction(imageOf<T>({3, 1}, {0, 0, 0}), 2), "kernelFunction() error", "matrix width is < 4", 0);
}

TEST(GetPointsInRange, InfiniteLowerBoundsAreClampedWithAWarning)
{
    const float points[4] = {1, 2, 3, 4};
    // Two points of two coordinates, (1, 2) and (3, 4).
    KDTree tree;
    tree.build(points, 2, 2, false);
    const double inf = std::numeric_limits<double>::infinity();
    LogCapture log;
    const double lowAll[2] = {-inf, -inf}, highAll[2] = {inf, inf};
    EXPECT_EQ(getPointsInRange(tree, lowAll, highAll).size(), 2u);
    // One warning per infinite lower coordinate, so two for this call.
    EXPECT_EQ(log.sink.count("WARNING in getPointsInRange(): Value truncated to lowest float"), 2u);
    const double lowPlus[2] = {inf, 0}, highPlus[2] = {inf, inf};
    EXPECT_TRUE(getPointsInRange(tree, lowPlus, highPlus).empty());
    // The log accumulates over the whole test, so this single warning comes from the lower bound
    // alone; the infinite upper bounds of both calls added none.
    EXPECT_EQ(log.sink.count("WARNING in getPointsInRange(): Value truncated to max float"), 1u);
    // An upper bound of minus infinity in one coordinate empties the range, although the other
    // coordinate would admit both points.
    const double lowSome[2] = {0, 0}, highMinus[2] = {-inf, 10};
    EXPECT_TRUE(getPointsInRange(tree, lowSome, highMinus).empty());
}

}  // namespace
