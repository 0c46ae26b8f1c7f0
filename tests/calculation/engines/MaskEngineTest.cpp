/*
 * Exercises an engine that clips, compares, selects, strips and thresholds image elements, running
 * the same checks in float and in double. The fixture wires a stub delegate to a parallel engine
 * and the mask engine. The tests build small images from double literals, call the mask engine and
 * read the buffers back as doubles. Because several operations write into their argument and hand
 * back the same buffer, the tests look at data pointers as well as values. Refusals are checked by
 * title, message and status number, often with a look at what was left unchanged.
 */
#include "calculation/engines/IPPMaskEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "calculation/engines/IPPParallelEngine.h"
#include "interface/ILogDelegate.h"
#include "interface/Log.h"
#include "support/LogCapture.h"
#include "support/StatusMatchers.h"
#include "support/StubStepsDelegate.h"
#include "support/TestImages.h"

namespace {

using Size = GeneralSize<std::size_t>;

// Serves as input element, threshold, key and expected value; T(nan) narrows it to the precision
// under test. ThresholdTable also uses it as a marker.
const double nan = std::numeric_limits<double>::quiet_NaN();

// Equality that treats NaN as equal to NaN.
::testing::AssertionResult sameValues(const std::vector<double>& actual, const std::vector<double>& expected)
{
    // The size check comes first and is part of the loop condition, so expected is not indexed
    // past its end when the lengths differ. The loop also stops at the first unequal pair. -0.0
    // and 0 count as equal here because the comparison is ==.
    bool ok = actual.size() == expected.size();
    for (std::size_t i = 0; ok && i < actual.size(); ++i)
        ok = (std::isnan(actual[i]) && std::isnan(expected[i])) || actual[i] == expected[i];
    if (ok) return ::testing::AssertionSuccess();
    std::string text = "got (";
    for (double v : actual) text += std::to_string(v) + " ";
    text += ") expected (";
    for (double v : expected) text += std::to_string(v) + " ";
    return ::testing::AssertionFailure() << text << ")";
}

template <typename T>
class MaskEngineTest : public testing::Test {
protected:
    // The body runs after the members are constructed, so the delegate receives pointers to
    // complete engines. The engines got the delegate's address earlier, which closes the circle
    // between them.
    MaskEngineTest()
    {
        delegate.parallel = &parallel;
        delegate.mask = &engine;
    }

    // Declared before the engines because their initialisers take its address. Members are
    // destroyed in reverse order, so the delegate also outlives both engines.
    StubStepsDelegate<T> delegate;
    IPPParallelEngine<T> parallel{&delegate};
    IPPMaskEngine<T> engine{&delegate};
};

using Precisions = testing::Types<float, double>;
// Each TYPED_TEST below runs once for float and once for double. The fixture is a dependent base
// class there, which is why its members need this-> in front.
TYPED_TEST_SUITE(MaskEngineTest, Precisions);

const char* thresholdTitle = "Error occurred when thresholding matrix";
const char* thresholdMessage = "Threshold returned an error";

// Negative elements become 0, while 0, positive values and NaN stay. Equal data pointers show that
// the returned image uses the argument's buffer.
TYPED_TEST(MaskEngineTest, ClipNegativesWritesTheArgumentAndSharesIt)
{
    using T = TypeParam;
    RawImage<T> a = imageOf<T>(Size{3, 2}, {-1, 2, -0.5, 0, nan, -3});
    RawImage<T> result = this->engine.clipNegatives(a);
    EXPECT_EQ(result.data(), a.data());
    EXPECT_TRUE(sameValues(valuesOf(a), {0, 2, 0, 0, nan, 0}));
}

TYPED_TEST(MaskEngineTest, ClipNegativesChannelsCoversEveryChannel)
{
    using T = TypeParam;
    // Builds a new image on each call, since clipping overwrites its argument and the second half
    // of the test needs the original values again.
    auto threeChannels = [] {
        // 2 x 1 elements in 3 channels make 6 values, stored channel after channel: (-1, 1), (-2,
        // 2), (-3, 3).
        RawImage<T> a(Size{2, 1}, std::uint64_t(3), false);
        const double values[] = {-1, 1, -2, 2, -3, 3};
        for (int i = 0; i < 6; ++i) a.data()[i] = static_cast<T>(values[i]);
        return a;
    };
    RawImage<T> a = threeChannels();
    this->engine.clipNegativesChannels(a);
    EXPECT_TRUE(sameValues(valuesOf(a, 6), {0, 1, 0, 2, 0, 3}));
    RawImage<T> b = threeChannels();
    this->engine.clipNegatives(b);  // width x height elements only
    // Width x height is 2, so just the leading -1 becomes 0; the -2 and -3 of the later channels
    // remain.
    EXPECT_TRUE(sameValues(valuesOf(b, 6), {0, 1, -2, 2, -3, 3}));
}

TYPED_TEST(MaskEngineTest, ThresholdsRefuseImagesWithoutElements)
{
    using T = TypeParam;
    RawImage<T> none;  // no buffer at all
    RawImage<T> empty(Size{0, 3});
    // An image without a buffer is expected to give -8, while one with a size of 0 x 3 gives -6.
    EXPECT_STATUS(this->engine.clipNegatives(none), thresholdTitle, thresholdMessage, -8);
    EXPECT_STATUS(this->engine.clipNegatives(empty), thresholdTitle, thresholdMessage, -6);
    EXPECT_STATUS(this->engine.clipNegativesChannels(empty), thresholdTitle, thresholdMessage, -6);
    // Has the same size as empty, so the two-image calls get past the check for equal sizes and
    // reach the refusal for missing elements.
    RawImage<T> emptyToo(Size{0, 3});
    EXPECT_STATUS(this->engine.threshold(empty, emptyToo, T(0), 1), thresholdTitle, thresholdMessage, -6);
    EXPECT_STATUS(this->engine.thresholdToValue(empty, emptyToo, T(0), 1, T(5)), thresholdTitle, thresholdMessage, -6);
}

// Every kind against the plain relation, for compare and compareInplace alike.
TYPED_TEST(MaskEngineTest, CompareKindsMatchTheRelationsIncludingNaN)
{
    using T = TypeParam;
    // The position in this list is the comparison kind: 0 is <, 1 is <=, 2 is ==, 3 is !=, 4 is >=
    // and 5 is >. Reordering the entries would break the test.
    const std::vector<std::function<bool(double, double)>> relations = {
        [](double v, double x) { return v < x; },  [](double v, double x) { return v <= x; },
        [](double v, double x) { return v == x; }, [](double v, double x) { return v != x; },
        [](double v, double x) { return v >= x; }, [](double v, double x) { return v > x; },
    };
    // These values are exact in float too, so relations worked out in double hold for both
    // precisions. The -0.0 must equal a threshold of 0: kind 2 gives 1 for it and kind 0 gives 0.
    const std::vector<double> input = {-2, 1, 1.5, 3, nan, 1, -0.0};
    for (double x : {1.0, 0.0, nan}) {
        for (int kind = 0; kind < 6; ++kind) {
            std::vector<double> expected;
            // The C++ operators supply the NaN rule: a relation with NaN on either side is false,
            // except !=, which is true.
            for (double v : input) expected.push_back(relations[kind](v, x) ? 1 : 0);
            RawImage<T> a = imageOf<T>(Size{input.size(), 1}, input);
            RawImage<T> mask = this->engine.compare(a, static_cast<T>(x), kind);
            EXPECT_TRUE(sameValues(valuesOf(mask), expected)) << "kind " << kind << " x " << x;
            // Has to be checked before compareInplace, which overwrites a with the mask.
            EXPECT_TRUE(sameValues(valuesOf(a), input));  // compare leaves a alone
            RawImage<T> shared = this->engine.compareInplace(a, static_cast<T>(x), kind);
            EXPECT_EQ(shared.data(), a.data());
            EXPECT_TRUE(sameValues(valuesOf(a), expected)) << "kind " << kind << " x " << x;
        }
    }
}

TYPED_TEST(MaskEngineTest, CompareWithNaNThresholdGivesZerosOrAllOnes)
{
    using T = TypeParam;
    RawImage<T> a = imageOf<T>(Size{2, 2}, {1, 2, 3, 4});
    // Kind 3 is left out because != is the one relation that holds against NaN; it follows below
    // with ones throughout. The same image serves all calls since compare does not write to it.
    for (int kind : {0, 1, 2, 4, 5})
        EXPECT_TRUE(sameValues(valuesOf(this->engine.compare(a, T(nan), kind)), {0, 0, 0, 0})) << kind;
    EXPECT_TRUE(sameValues(valuesOf(this->engine.compare(a, T(nan), 3)), {1, 1, 1, 1}));
}

TYPED_TEST(MaskEngineTest, UnknownComparisonKinds)
{
    using T = TypeParam;
    // Covers values just past either end of 0 to 5 and some further away, negative ones included.
    for (int kind : {6, 7, 100, -1, -6}) {
        RawImage<T> a = rowOf<T>({1, 2, 3});
        // The in-place form ignores an unknown kind and leaves the elements as they were, whereas
        // compare, which returns a separate mask, refuses it.
        this->engine.compareInplace(a, T(2), kind);
        EXPECT_TRUE(sameValues(valuesOf(a), {1, 2, 3})) << kind;
        // Regression: compare handed back a mask nobody had written.
        EXPECT_STATUS(this->engine.compare(a, T(2), kind), "Incorrect parameters",
                      "compare: comparison kind must be 0 to 5", 0);
    }
}

TYPED_TEST(MaskEngineTest, SelectTable)
{
    using T = TypeParam;
    struct Case {
        std::vector<double> values;
        std::vector<double> mask;
        double key;
        std::vector<double> expected;  // whole result row
        std::uint64_t count;
    };
    // Elements whose mask equals the key move to the front in order and the rest of the row is 0.
    // With key 1 and mask (1, 0, 1, 1), the values 5, 7 and 8 are kept, giving (5, 7, 8, 0) and a
    // count of 3. The last case shows that a NaN among the values is selected like any other,
    // since the mask alone decides.
    const std::vector<Case> cases = {
        {{5, 6, 7, 8}, {1, 0, 1, 1}, 1, {5, 7, 8, 0}, 3},
        {{5, 6, 7, 8}, {1, 0, 1, 1}, 0, {6, 0, 0, 0}, 1},
        {{5, 6, 7, 8}, {1, 0, 1, 1}, 2, {0, 0, 0, 0}, 0},
        {{5, 6}, {nan, nan}, nan, {0, 0}, 0},  // a NaN key selects nothing
        {{nan, 6}, {1, 1}, 1, {nan, 6}, 2},
    };
    for (const auto& c : cases) {
        std::uint64_t count = 99;  // reset even when it held something
        // The inputs are two elements wide, yet the result is a single row as long as the whole
        // input: a 2 x 2 image gives 4 x 1.
        RawImage<T> selected = this->engine.select(imageOf<T>(Size{2, c.values.size() / 2}, c.values),
                                                   imageOf<T>(Size{2, c.mask.size() / 2}, c.mask), T(c.key), count);
        EXPECT_EQ(selected.size(), (Size{c.values.size(), 1}));
        EXPECT_TRUE(sameValues(valuesOf(selected), c.expected));
        EXPECT_EQ(count, c.count);
    }
    std::uint64_t count = 7;
    // 2 x 1 and 1 x 2 hold equally many elements, so the shape itself must be compared. The count
    // keeps its 7, which shows that the refusal comes before the reset.
    EXPECT_STATUS(this->engine.select(rowOf<T>({1, 2}), imageOf<T>(Size{1, 2}, {1, 2}), T(1), count),
                  "Incorrect parameters", "select: arguments must have the same size", 0);
    EXPECT_EQ(count, 7u);
}

TYPED_TEST(MaskEngineTest, StripElementsKeepsEqualRows)
{
    using T = TypeParam;
    struct Case {
        std::vector<double> values;
        Size size;
        double strip;
        Size expectedSize;
        std::vector<double> expected;
    };
    // The height stays and the width shrinks to the survivors per row. In the first case the rows
    // (1, 0, 2) and (0, 3, 4) lose one zero each, at different positions, and become (1, 2) and
    // (3, 4).
    const std::vector<Case> cases = {
        {{1, 0, 2, 0, 3, 4}, {3, 2}, 0, {2, 2}, {1, 2, 3, 4}},
        {{1, 2, 3, 4}, {2, 2}, 9, {2, 2}, {1, 2, 3, 4}},
        {{nan, 1, 2, nan}, {2, 2}, nan, {1, 2}, {1, 2}},    // NaN strip removes NaNs
        {{nan, 0, 0, nan}, {2, 2}, 0, {1, 2}, {nan, nan}},  // NaN elements survive otherwise
        {{5}, {1, 1}, 0, {1, 1}, {5}},
    };
    for (const auto& c : cases) {
        RawImage<T> result = this->engine.stripElements(imageOf<T>(c.size, c.values), T(c.strip));
        EXPECT_EQ(result.size(), c.expectedSize);
        EXPECT_TRUE(sameValues(valuesOf(result), c.expected));
    }
}

TYPED_TEST(MaskEngineTest, StripElementsRefusesRowsOfDifferentCounts)
{
    using T = TypeParam;
    const char* message = "stripElements: each row should have the same number of <number>";
    // Regression (first two): a first row without survivors hid the others.
    const std::vector<std::vector<double>> rows = {
        {0, 0, 0, 3, 4, 5}, {0, 0, 0, 0, 0, 0, 0, 1, 0}, {1, 0, 2, 3, 4, 5}, {1, 0, 2, 0, 0, 0}};
    for (const auto& values : rows) {
        RawImage<T> a = imageOf<T>(Size{3, values.size() / 3}, values);
        EXPECT_STATUS(this->engine.stripElements(a, T(0)), "Incorrect parameters", message, 0);
    }
}

TYPED_TEST(MaskEngineTest, StripElementsOfEverythingWarnsOnceAndGivesAZeroColumn)
{
    using T = TypeParam;
    // The log delegate is set outside the fixture and points at this local object, so it must be
    // reset before the test returns.
    RecordingLog log;
    setMessageLogDelegate(&log);
    RawImage<T> result = this->engine.stripElements(imageOf<T>(Size{2, 3}, {7, 7, 7, 7, 7, 7}), T(7));
    // Zero columns count as everything stripped: the result is one column wide, keeps the height
    // of 2 and logs a warning of its own.
    RawImage<T> noColumns = this->engine.stripElements(RawImage<T>(Size{0, 2}), T(7));
    // Reset ahead of the assertions, because a failing ASSERT_EQ leaves the test at once and would
    // otherwise leave a dangling pointer behind.
    setMessageLogDelegate(nullptr);
    EXPECT_EQ(result.size(), (Size{1, 3}));
    EXPECT_TRUE(sameValues(valuesOf(result), {0, 0, 0}));
    EXPECT_EQ(noColumns.size(), (Size{1, 2}));
    // One line per call. The ASSERT also protects the access to lines[0] below.
    ASSERT_EQ(log.lines.size(), 2u);
    const std::string text = "WARNING in stripElements(): All values stripped, returning 0 matrix of width = 1";
    EXPECT_NE(log.lines[0].find(text), std::string::npos) << log.lines[0];
    EXPECT_EQ(log.lines[0].back(), '\n');
}

// Regression: height 0 had no first row to count.
TYPED_TEST(MaskEngineTest, StripElementsOfNoRowsIsEmpty)
{
    using T = TypeParam;
    // Zero rows give an empty result rather than the zero column used when rows exist but nothing
    // survives.
    EXPECT_TRUE(this->engine.stripElements(RawImage<T>(Size{3, 0}), T(0)).isEmpty());
    EXPECT_TRUE(this->engine.stripElements(RawImage<T>(), T(0)).isEmpty());
}

TYPED_TEST(MaskEngineTest, ThresholdTable)
{
    using T = TypeParam;
    struct Case {
        std::vector<double> input;
        double level;
        // 1 replaces elements below the level; the other values used here replace elements above
        // it.
        int side;
        double value;  // NaN: threshold to the level itself
        std::vector<double> expected;
    };
    // In the first case -1 lies below level 0 and becomes 0, while 2 stays. In the fourth, 0 lies
    // below 0.5 and becomes the value 9 instead of the level.
    const std::vector<Case> cases = {
        {{-1, 2}, 0, 1, nan, {0, 2}},
        {{-1, 2}, 1, 0, nan, {-1, 1}},
        {{-1, 2}, 1, 5, nan, {-1, 1}},  // any side but 1 acts above
        {{0, 1}, 0.5, 1, 9, {9, 1}},
        {{0, 1}, 0.5, 2, 9, {0, 9}},
        {{nan, 3, -3}, 0, 1, 9, {nan, 3, 9}},  // NaN is copied
        {{nan, 3, -3}, 0, 0, nan, {nan, 0, -3}},
        {{1, 1}, 1, 1, 9, {1, 1}},  // equal to the level is not beyond it
    };
    for (const auto& c : cases) {
        RawImage<T> source = rowOf<T>(c.input);
        RawImage<T> destination(source.size());
        if (std::isnan(c.value))
            this->engine.threshold(source, destination, T(c.level), c.side);
        else
            this->engine.thresholdToValue(source, destination, T(c.level), c.side, T(c.value));
        EXPECT_TRUE(sameValues(valuesOf(destination), c.expected)) << "level " << c.level << " side " << c.side;
        // The source must be intact at this point, as it is the input of the aliased call that
        // follows.
        EXPECT_TRUE(sameValues(valuesOf(source), c.input));
        // Source and destination may be one image.
        if (std::isnan(c.value))
            this->engine.threshold(source, source, T(c.level), c.side);
        else
            this->engine.thresholdToValue(source, source, T(c.level), c.side, T(c.value));
        EXPECT_TRUE(sameValues(valuesOf(source), c.expected));
    }
}

TYPED_TEST(MaskEngineTest, ThresholdsRefuseDifferentSizesBeforeWriting)
{
    using T = TypeParam;
    const char* message = "threshold: arguments must have the same size";
    RawImage<T> source = rowOf<T>({-1, 2, 3, 4});
    // 2 x 2 against a row of four: the counts agree and the shapes do not. The 8s would reveal a
    // write made before the refusal.
    RawImage<T> destination = imageOf<T>(Size{2, 2}, {8, 8, 8, 8});
    EXPECT_STATUS(this->engine.threshold(source, destination, T(0), 1), "Incorrect parameters", message, 0);
    EXPECT_STATUS(this->engine.thresholdToValue(source, destination, T(0), 1, T(1)), "Incorrect parameters", message,
                  0);
    EXPECT_TRUE(sameValues(valuesOf(destination), {8, 8, 8, 8}));
}

template <typename T>
ImageGrid<T> sampleGrid()
{
    // Six patches of 2 x 1 for a 3 x 2 grid, with values on both sides of 0 and of 2.
    std::vector<RawImage<T>> patches = {rowOf<T>({-1, 2}), rowOf<T>({3, -4}), rowOf<T>({0, 5}),
                                        rowOf<T>({-6, 7}), rowOf<T>({8, -9}), rowOf<T>({1, 1})};
    ImageGrid<T> grid(patches, Size{3, 2});
    // Differs from the -1 that new grids are expected to carry, so a test can tell a kept index
    // from a fresh one.
    grid.index = 4;
    return grid;
}

TYPED_TEST(MaskEngineTest, ThresholdToValuePatchesMakesANewGrid)
{
    using T = TypeParam;
    ImageGrid<T> grid = sampleGrid<T>();
    ImageGrid<T> result = this->engine.thresholdToValuePatches(grid, T(0), 1, T(-100));
    EXPECT_EQ(result.gridSize, (Size{3, 2}));
    EXPECT_EQ(result.index, -1);
    const std::vector<std::vector<double>> expected = {{-100, 2}, {3, -100}, {0, 5}, {-100, 7}, {8, -100}, {1, 1}};
    // Built separately, so it still holds the original values should the call have written into
    // grid's patches.
    ImageGrid<T> untouched = sampleGrid<T>();
    ASSERT_EQ(result.kernels.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_TRUE(sameValues(valuesOf(result.kernels[i]), expected[i])) << "patch " << i;
        EXPECT_TRUE(sameValues(valuesOf(grid.kernels[i]), valuesOf(untouched.kernels[i]))) << "patch " << i;
        EXPECT_NE(result.kernels[i].data(), grid.kernels[i].data());
    }
}

TYPED_TEST(MaskEngineTest, ThresholdToValuePatchesInplaceChangesThePatches)
{
    using T = TypeParam;
    ImageGrid<T> grid = sampleGrid<T>();
    this->engine.thresholdToValuePatchesInplace(grid, T(2), 0, T(2.5));
    // Side 0 replaces what lies above 2, so 3, 5, 7 and 8 become 2.5, while the 2 in the first
    // patch equals the level and stays.
    const std::vector<std::vector<double>> expected = {{-1, 2}, {2.5, -4}, {0, 2.5}, {-6, 2.5}, {2.5, -9}, {1, 1}};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_TRUE(sameValues(valuesOf(grid.kernels[i]), expected[i])) << i;
    EXPECT_EQ(grid.index, 4);
}

TYPED_TEST(MaskEngineTest, PatchOperationsOnEmptyAndFaultyGrids)
{
    using T = TypeParam;
    ImageGrid<T> empty;
    ImageGrid<T> result = this->engine.thresholdToValuePatches(empty, T(0), 1, T(1));
    EXPECT_TRUE(result.kernels.empty());
    EXPECT_EQ(result.index, -1);
    // Passes simply by returning without an error.
    this->engine.thresholdToValuePatchesInplace(empty, T(0), 1, T(1));

    // An error inside a patch ends the run; patches before it stay changed.
    ImageGrid<T> grid = sampleGrid<T>();
    // A patch of zero width makes the threshold refuse with -6 in the middle of the run.
    grid.kernels[2] = RawImage<T>(Size{0, 1});
    EXPECT_STATUS(this->engine.thresholdToValuePatchesInplace(grid, T(0), 1, T(-100)), thresholdTitle, thresholdMessage,
                  -6);
    EXPECT_TRUE(sameValues(valuesOf(grid.kernels[0]), {-100, 2}));
    // Patch 3 comes after the faulty one; its -6 would be -100 had the run gone on.
    EXPECT_TRUE(sameValues(valuesOf(grid.kernels[3]), {-6, 7}));
    EXPECT_STATUS(this->engine.thresholdToValuePatches(grid, T(0), 1, T(-100)), thresholdTitle, thresholdMessage, -6);

    ImageGrid<T> short_ = sampleGrid<T>();
    // Leaves five patches for a grid size of 3 x 2. Both forms must refuse that, each naming
    // itself in the message.
    short_.kernels.pop_back();
    EXPECT_STATUS(this->engine.thresholdToValuePatches(short_, T(0), 1, T(1)), "Incorrect parameters",
                  "thresholdToValuePatches: grid holds fewer patches than its size", 0);
    EXPECT_STATUS(this->engine.thresholdToValuePatchesInplace(short_, T(0), 1, T(1)), "Incorrect parameters",
                  "thresholdToValuePatchesInplace: grid holds fewer patches than its size", 0);
}

TYPED_TEST(MaskEngineTest, IsNaN)
{
    using T = TypeParam;
    EXPECT_TRUE(this->engine.isNaN(std::numeric_limits<T>::quiet_NaN()));
    // Infinity is not finite either, so this separates a NaN test from a mere test for finite
    // values.
    EXPECT_FALSE(this->engine.isNaN(std::numeric_limits<T>::infinity()));
    EXPECT_FALSE(this->engine.isNaN(T(0)));
}

}  // namespace
