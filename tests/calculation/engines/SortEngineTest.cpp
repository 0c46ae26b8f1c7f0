/*
 * Runs the sort engine in float and double through tables of small inputs whose results are
 * written out by hand. Input lists are doubles, turned into images of the tested precision, passed
 * to the engine and read back as doubles for an exact comparison. Two tests use generated values
 * instead and take their expected result from a plain sort or scan of the same numbers. NaNs,
 * zeros of both signs, ties and empty images recur in the tables because those are where a
 * vectorised result can drift from a simple loop.
 */
#include "calculation/engines/IPPSortEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "support/StatusMatchers.h"
#include "support/TestImages.h"

namespace {

using Size = GeneralSize<std::size_t>;

// Equality that treats NaN as equal to NaN and tells 0 from -0.
::testing::AssertionResult sameValues(const std::vector<double>& actual, const std::vector<double>& expected)
{
    // Plain == is false for two NaNs and true for 0 and -0, so each of these needs its own test.
    auto same = [](double a, double b) {
        return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
    };
    bool ok = actual.size() == expected.size();
    // A size mismatch leaves ok false, so the loop never indexes past the shorter list.
    for (std::size_t i = 0; ok && i < actual.size(); ++i) ok = same(actual[i], expected[i]);
    if (ok) return ::testing::AssertionSuccess();
    std::string text = "got (";
    // to_string prints six decimals, so lists that differ further down look alike in the message.
    for (double v : actual) text += std::to_string(v) + " ";
    text += ") expected (";
    for (double v : expected) text += std::to_string(v) + " ";
    return ::testing::AssertionFailure() << text << ")";
}

const double nan = std::numeric_limits<double>::quiet_NaN();

template <typename T>
class SortEngineTest : public testing::Test {
protected:
    // gtest builds a new fixture per test, so an engine is shared only by the rows of one table.
    IPPSortEngine<T> engine;
};

using Precisions = testing::Types<float, double>;
TYPED_TEST_SUITE(SortEngineTest, Precisions);

// In the table order 1 sorts descending and the other values ascending. n is the number of leading
// elements to sort, with 0 meaning the whole image.
struct SortCase {
    std::vector<double> input;
    int order;
    std::uint64_t n;
    std::vector<double> expected;
};

TYPED_TEST(SortEngineTest, SortTable)
{
    using T = TypeParam;
    // With n = 2, {3, 1, 2} has only 3 and 1 swapped and the 2 stays last. {1, nan, 0} with n = 2
    // likewise keeps its 0 behind the NaN, as it lies outside the sorted part.
    const std::vector<SortCase> cases = {
        {{3, 1, 2}, 1, 0, {3, 2, 1}},
        {{3, 1, 2}, 0, 0, {1, 2, 3}},
        {{3, 1, 2}, 2, 0, {1, 2, 3}},
        {{3, 1, 2}, -1, 0, {1, 2, 3}},
        {{3, 1, 2}, 0, 2, {1, 3, 2}},
        {{3, 1, 2}, 1, 3, {3, 2, 1}},
        {{5}, 1, 0, {5}},
        {{2, 2, -1, 2}, 0, 0, {-1, 2, 2, 2}},
        // NaNs go behind every number, in both orders.
        {{nan, 3, 1, nan, 2}, 0, 0, {1, 2, 3, nan, nan}},
        {{nan, 3, 1, nan, 2}, 1, 0, {3, 2, 1, nan, nan}},
        {{1, nan, 0}, 1, 2, {1, nan, 0}},
        {{nan, nan}, 0, 0, {nan, nan}},
    };
    for (const auto& c : cases) {
        RawImage<T> a = rowOf<T>(c.input);
        // Sorting is in place, so each case needs its own image.
        this->engine.sort(a, c.order, c.n);
        EXPECT_TRUE(sameValues(valuesOf(a), c.expected)) << "order " << c.order << " n " << c.n;
    }
}

TYPED_TEST(SortEngineTest, SortCoversAWholeImageAndAgreesWithAReference)
{
    using T = TypeParam;
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> value(-10, 10);
    std::vector<double> values(7 * 5);
    // Rounding to T first keeps the reference equal to the pixels; unrounded doubles would fail
    // the exact comparison in float.
    for (double& v : values) v = static_cast<T>(value(rng));
    // Five rows of seven are sorted as one run of 35 elements, not row by row.
    RawImage<T> a = imageOf<T>(Size{7, 5}, values);
    this->engine.sort(a, 0, 0);
    std::vector<double> expected = values;
    std::sort(expected.begin(), expected.end());
    EXPECT_TRUE(sameValues(valuesOf(a), expected));
}

// Regression: n beyond the image wrote past its buffer.
TYPED_TEST(SortEngineTest, SortRefusesMoreElementsThanTheImageHolds)
{
    using T = TypeParam;
    RawImage<T> a = rowOf<T>({3, 1, 2});
    EXPECT_STATUS(this->engine.sort(a, 0, 4), "Incorrect parameters",
                  "sort: more elements requested than the image holds", 0);
    // The refusal must come before any write, so the pixels keep their unsorted order.
    EXPECT_TRUE(sameValues(valuesOf(a), {3, 1, 2}));
    // Width 0 with height 3 holds no elements, so n = 0 passes while n = 1 is already too many.
    RawImage<T> empty(Size{0, 3});
    this->engine.sort(empty, 0, 0);  // nothing to sort
    EXPECT_STATUS(this->engine.sort(empty, 0, 1), "Incorrect parameters",
                  "sort: more elements requested than the image holds", 0);
}

TYPED_TEST(SortEngineTest, UniqueTable)
{
    using T = TypeParam;
    struct Case {
        std::vector<double> input;
        std::vector<double> expected;
    };
    // Values keep the order of their first appearance and are not sorted: 3, 1, 3, 0, 2, 1, 0
    // gives 3, 1, 0, 2. Equality is that of ==, which decides the zero and NaN cases.
    const std::vector<Case> cases = {
        {{3, 1, 3, 0, 2, 1, 0}, {3, 1, 0, 2}},
        {{}, {}},
        {{7}, {7}},
        {{-0.0, 0.0, 1}, {-0.0, 1}},  // one zero, the first seen
        {{0.0, -0.0}, {0.0}},
        {{nan, 1, nan}, {nan, 1, nan}},  // every NaN is new
    };
    for (const auto& c : cases) {
        RawImage<T> result = this->engine.unique(rowOf<T>(c.input));
        // The result is one row high even when it is empty.
        EXPECT_EQ(result.size(), (Size{c.expected.size(), 1}));
        EXPECT_TRUE(sameValues(valuesOf(result), c.expected));
    }
    // A block is read row by row, 1 2 2 then 1 3 1, and still gives a single row.
    RawImage<T> block = imageOf<T>(Size{3, 2}, {1, 2, 2, 1, 3, 1});
    EXPECT_TRUE(sameValues(valuesOf(this->engine.unique(block)), {1, 2, 3}));
}

TYPED_TEST(SortEngineTest, DiffTable)
{
    using T = TypeParam;
    struct Case {
        std::vector<double> input;
        std::vector<double> expected;
    };
    // Width 0 is a regression: it asked for 2^64 - 1 elements.
    const std::vector<Case> cases = {{{1, 4, 9}, {3, 5}}, {{1}, {}}, {{}, {}}, {{2, -1}, {-3}}};
    // Each element is the next input minus the current one, so 1, 4, 9 gives 3, 5. Widths 1 and 0
    // both give an empty row.
    for (const auto& c : cases) {
        RawImage<T> result = this->engine.diff(rowOf<T>(c.input));
        EXPECT_EQ(result.size(), (Size{c.expected.size(), 1}));
        EXPECT_TRUE(sameValues(valuesOf(result), c.expected));
    }
    // The height must be 1: a column is refused, and so is 0 x 0, although an empty row is
    // accepted above.
    EXPECT_STATUS(this->engine.diff(imageOf<T>(Size{1, 3}, {1, 2, 3})), "Error in diff", "input should be an vector",
                  0);
    EXPECT_STATUS(this->engine.diff(RawImage<T>(Size{0, 0})), "Error in diff", "input should be an vector", 0);
}

TYPED_TEST(SortEngineTest, MaxMagnitudeValueTable)
{
    using T = TypeParam;
    struct Case {
        std::vector<double> input;
        double expected;
    };
    // The value comes back with its sign, and equal magnitudes keep the earlier one: {4, -4} gives
    // 4 but {-4, 4} gives -4.
    const std::vector<Case> cases = {
        {{-5, 3}, -5}, {{4, -4}, 4}, {{-4, 4}, -4}, {{0}, 0}, {{nan, -2, 1}, -2},  // NaN passed over
        {{nan}, nan},  {{}, 0},                                                    // regression: read a missing element
    };
    for (const auto& c : cases)
        EXPECT_TRUE(sameValues({static_cast<double>(this->engine.maxMagnitudeValue(rowOf<T>(c.input)))}, {c.expected}));
}

TYPED_TEST(SortEngineTest, MaxOfImagesTable)
{
    using T = TypeParam;
    struct Case {
        std::vector<std::vector<double>> images;
        double expected;
    };
    // Each image contributes its value of largest magnitude, m, and the result is the largest m,
    // but at least 0. {2, -7} and {4} contribute -7 and 4, giving 4; {-5, 1} and {-2} contribute
    // -5 and -2, giving 0 despite the 1.
    const std::vector<Case> cases = {
        {{{-5, 1}, {-2}}, 0}, {{{2, -7}, {4}}, 4}, {{}, 0},
        {{{}, {3}}, 3},  // regression: an empty image read a missing element
        {{{nan}, {1}}, 1},    {{{1}, {nan}}, 1},   {{{-3, 2.5}, {-2, 1}}, 0},  // each image's m is negative
    };
    for (const auto& c : cases) {
        std::vector<RawImage<T>> images;
        for (const auto& values : c.images) images.push_back(rowOf<T>(values));
        EXPECT_EQ(static_cast<double>(this->engine.maxOfImages(images)), c.expected);
    }
}

TYPED_TEST(SortEngineTest, MaxAndMaxAllChannels)
{
    using T = TypeParam;
    EXPECT_EQ(this->engine.max(rowOf<T>({-3, -1})), T(-1));  // no clamping at 0
    EXPECT_EQ(this->engine.max(RawImage<T>(Size{0, 0})), T(0));
    EXPECT_EQ(this->engine.max(RawImage<T>(Size{0, 4})), T(0));
    EXPECT_EQ(this->engine.max(rowOf<T>({nan, 2, 5, nan})), T(5));
    // NaN is unequal even to itself, so EXPECT_EQ could not check this.
    EXPECT_TRUE(std::isnan(this->engine.max(rowOf<T>({nan, nan}))));

    // Three channels: max covers the first width x height elements only.
    RawImage<T> rgb(Size{2, 1}, std::uint64_t(3), false);
    // Two pixels in three channels make six elements. max looks at 1 and 2, while maxAllChannels
    // reaches the 9 at index 4.
    const double values[] = {1, 2, 3, 4, 9, 6};
    for (int i = 0; i < 6; ++i) rgb.data()[i] = static_cast<T>(values[i]);
    EXPECT_EQ(this->engine.maxAllChannels(rgb), T(9));
    EXPECT_EQ(this->engine.max(rgb), T(2));
    EXPECT_EQ(this->engine.maxAllChannels(RawImage<T>(Size{0, 0}, std::uint64_t(3), false)), T(0));
}

TYPED_TEST(SortEngineTest, MaxPositionTable)
{
    using T = TypeParam;
    struct Case {
        std::vector<double> input;
        Size size;
        Size expected;
    };
    // Positions are column then row. In the 3 x 2 image the 9 has index 4, so it lies at 4 % 3 =
    // 1, 4 / 3 = 1.
    const std::vector<Case> cases = {
        {{0, 1, 2, 3, 9, 5}, {3, 2}, {1, 1}}, {{7, 1, 7, 3, 2, 5}, {3, 2}, {0, 0}},  // the earlier of two wins
        {{1, 2, 3, 8, 5, 8}, {2, 3}, {1, 1}}, {{4}, {1, 1}, {0, 0}},
        {{1, 6, 2}, {1, 3}, {0, 1}},          {{nan, 1, nan, 2}, {2, 2}, {1, 1}},
    };
    for (const auto& c : cases) EXPECT_EQ(this->engine.maxPosition(imageOf<T>(c.size, c.input)), c.expected);
    // An image without elements reports the origin, the same answer as a largest value at the
    // first pixel.
    EXPECT_EQ(this->engine.maxPosition(RawImage<T>(Size{0, 0})), (Size{0, 0}));
    EXPECT_EQ(this->engine.maxPosition(RawImage<T>(Size{3, 0})), (Size{0, 0}));
}

// Whole images (split over the team, in blocks, with a tail) give what the
// plain first-largest scan gives: the first of equal largest values wins,
// NaNs are passed over, and of a 0 and a -0 the earlier is kept.
TYPED_TEST(SortEngineTest, LargeImagesMatchTheFirstLargestScan)
{
    using T = TypeParam;
    // The strict > keeps the earliest of equal keys. Comparisons with NaN are false, so a later
    // NaN cannot win, and the second condition lets the first number replace a NaN at index 0. If
    // all are NaN, the index stays 0.
    auto firstOf = [](const std::vector<T>& v, auto key) {
        std::size_t best = 0;
        for (std::size_t i = 1; i < v.size(); ++i)
            if (key(v[i]) > key(v[best]) || (std::isnan(v[best]) && !std::isnan(v[i]))) best = i;
        return best;
    };
    const auto plain = [](T v) { return v; };
    const auto magnitude = [](T v) { return std::abs(v); };
    const Size size{643, 409};  // past the forking threshold, not a multiple of any block
    std::mt19937 random(3);
    // The range reaches further below zero than above, so the largest magnitude almost surely
    // belongs to a negative value and differs from the maximum.
    std::uniform_real_distribution<double> uniform(-4.0, 3.0);
    struct Case {
        const char* name;
        std::vector<std::pair<std::size_t, double>> planted;
    };
    // The planted 9 and -8 lie outside the random range, so they decide the outcome. Of the three
    // nines the one at index 77 must win, although it is listed second.
    const std::vector<Case> cases = {
        {"random", {}},
        {"two equal largest, the later one first in its block", {{1000, 9}, {77, 9}, {262000, 9}}},
        {"largest in the tail", {{size.area() - 1, 9}}},
        {"largest magnitude negative", {{5000, -8}, {9000, 8}}},
        {"NaN first", {{0, nan}, {300, nan}}},
        {"zeros of both signs largest", {}},
    };
    for (const Case& c : cases) {
        std::vector<T> v(size.area());
        for (T& x : v) x = static_cast<T>(uniform(random));
        if (std::string(c.name).rfind("zeros", 0) == 0) {
            // Pushing the rest to -1 or below leaves the two zeros as the largest values. The -0
            // at 12345 comes first, so max must return -0.
            for (T& x : v) x = -std::abs(x) - T(1);
            v[12345] = T(-0.0);
            v[200000] = T(0.0);
        }
        for (const auto& [at, value] : c.planted) v[at] = static_cast<T>(value);
        const RawImage<T> image = imageOf<T>(size, std::vector<double>(v.begin(), v.end()));
        const std::size_t k = firstOf(v, plain);
        EXPECT_TRUE(sameValues({double(this->engine.max(image))}, {double(v[k])})) << c.name;
        EXPECT_EQ(this->engine.maxPosition(image), (Size{k % size.width, k / size.width})) << c.name;
        EXPECT_TRUE(sameValues({double(this->engine.maxMagnitudeValue(image))}, {double(v[firstOf(v, magnitude)])}))
            << c.name;
    }
    // No block has a number to offer here, so combining the partial results must still yield NaN.
    std::vector<T> allNan(size.area(), std::numeric_limits<T>::quiet_NaN());
    EXPECT_TRUE(std::isnan(this->engine.max(imageOf<T>(size, std::vector<double>(allNan.begin(), allNan.end())))));
}

TYPED_TEST(SortEngineTest, MinmodTable)
{
    using T = TypeParam;
    struct Case {
        std::vector<double> a;
        std::vector<double> b;
        std::vector<double> expected;
    };
    // Equal signs give the smaller magnitude without its sign, so -1 and -4 give 1. Opposite signs
    // or a zero give 0.
    const std::vector<Case> cases = {
        {{2, -3, 0, -1}, {1, 2, 5, -4}, {1, 0, 0, 1}},
        {{-2, -5}, {-3, -1}, {2, 1}},
        {{nan, 1}, {-3, nan}, {3, nan}},  // NaN in a gives |b|, NaN in b gives NaN
        {{}, {}, {}},
    };
    for (const auto& c : cases) {
        RawImage<T> result = this->engine.minmod(rowOf<T>(c.a), rowOf<T>(c.b));
        EXPECT_EQ(result.size(), (Size{c.a.size(), 1}));
        EXPECT_TRUE(sameValues(valuesOf(result), c.expected));
    }
}

// Regression: a smaller b was read past its end.
TYPED_TEST(SortEngineTest, MinmodRefusesDifferentSizes)
{
    using T = TypeParam;
    const char* message = "minmod: arguments must have the same size";
    EXPECT_STATUS(this->engine.minmod(rowOf<T>({1, 2, 3}), rowOf<T>({1, 2})), "Incorrect parameters", message, 0);
    // Both arguments hold two elements, but 2 x 1 and 1 x 2 differ in shape, so comparing counts
    // would not be enough.
    EXPECT_STATUS(this->engine.minmod(rowOf<T>({1, 2}), imageOf<T>(Size{1, 2}, {1, 2})), "Incorrect parameters",
                  message, 0);
}

}  // namespace
