/*
 * Checks an engine that copies, adds, selects and inserts rectangular pieces of images, once for
 * float and once for double. Tables of cases drive the tests with more than one outcome, and naive
 * element-by-element loops supply the expected values for the region copy and the patch addition.
 * Images are filled with consecutive numbers, so a value in the wrong place shows up as a
 * mismatch. Copied image handles share one buffer, so a snapshot taken with samplesOf has to come
 * before the call that writes. Refused calls are checked for their exact title and message, and in
 * several tests also for leaving the target untouched.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "calculation/engines/IPPPatchEngine.h"
#include "support/StatusMatchers.h"
#include "support/TestImages.h"

namespace {

using Size = GeneralSize<std::size_t>;

// One fixture per element type. GoogleTest builds a fresh instance, and with it a fresh engine,
// for each test, so nothing carries over from one test to the next.
template <typename T>
class PatchEngineTest : public ::testing::Test {
protected:
    // Tests reach this member as this->engine, because the base class of a typed test depends on
    // the type parameter and unqualified lookup would not find it.
    IPPPatchEngine<T> engine;
};

using Types = ::testing::Types<float, double>;
TYPED_TEST_SUITE(PatchEngineTest, Types);

// The region table compares against this exact text for both the checked copy and its channel
// form, so the two entry points have to report the same words.
const char* const kDestinationMessage =
    "copyRegion: patch must be smaller than destination starting from specified offset";
// Expected only when the destination fits, since the destination is judged first. A case that
// breaks both limits must therefore carry the other message.
const char* const kSourceMessage = "copyRegion: patch is out of source bounds";

// One copy request together with its expected outcome. The same entry is run through the
// single-value and the channel form of the copy.
struct RegionCase {
    const char* name;
    // Each size is written width first, then height. An offset of {5, 0} therefore means column 5,
    // row 0, which is the opposite of row-major index order.
    Size source, destination, dstOffset, srcOffset, size;
    const char* message;  // nullptr when the copy is accepted
};

// The limits are inclusive: offset 4 plus size 4 fits a side of 8, while 5 plus 4 does not.
// Zero-area requests are still held to the limits, so a 3 x 0 region at column 4 of a 4-wide image
// is refused. In the wrapping case SIZE_MAX + 2 comes out as 1 in size_t, which would pass a plain
// comparison of the sum against width 4.
const RegionCase kRegionCases[] = {
    {"exact fit at both far sides", {6, 6}, {8, 8}, {4, 4}, {2, 2}, {4, 4}, nullptr},
    {"whole image", {3, 2}, {3, 2}, {0, 0}, {0, 0}, {3, 2}, nullptr},
    {"one pixel", {1, 1}, {1, 1}, {0, 0}, {0, 0}, {1, 1}, nullptr},
    {"one column wide", {1, 5}, {2, 5}, {1, 1}, {0, 0}, {1, 4}, nullptr},
    {"zero height copies nothing", {4, 4}, {4, 4}, {1, 4}, {0, 4}, {3, 0}, nullptr},
    {"zero width copies nothing", {4, 4}, {4, 4}, {4, 1}, {4, 0}, {0, 3}, nullptr},
    {"zero height still checks the row fit", {4, 4}, {4, 4}, {4, 4}, {0, 0}, {3, 0}, kDestinationMessage},
    {"destination too narrow although rows fit", {8, 8}, {8, 8}, {5, 0}, {0, 0}, {4, 4}, kDestinationMessage},
    {"destination too low", {8, 8}, {8, 8}, {0, 5}, {0, 0}, {4, 4}, kDestinationMessage},
    {"destination reported before source", {2, 2}, {8, 8}, {5, 0}, {0, 0}, {4, 4}, kDestinationMessage},
    {"source one row too tall", {6, 6}, {8, 8}, {0, 0}, {2, 3}, {4, 4}, kSourceMessage},
    {"source one column too wide", {6, 6}, {8, 8}, {0, 0}, {3, 2}, {4, 4}, kSourceMessage},
    {"offset that would wrap", {4, 4}, {4, 4}, {SIZE_MAX, 0}, {0, 0}, {2, 2}, kDestinationMessage},
};

// Naive reference: destination with the region replaced element by element.
template <typename T>
std::vector<T> expectedCopy(const RawImage<T>& destination, const RawImage<T>& source, const RegionCase& c)
{
    // Starts from the destination's present contents, so this has to run before the engine call.
    // Elements outside the region keep these values, which lets one comparison cover both the
    // copied part and its surroundings.
    std::vector<T> expected = samplesOf(destination);
    for (std::size_t y = 0; y < c.size.height; ++y)
        for (std::size_t x = 0; x < c.size.width; ++x)
            expected[(c.dstOffset.height + y) * destination.width() + c.dstOffset.width + x] =
                source.data()[(c.srcOffset.height + y) * source.width() + c.srcOffset.width + x];
    return expected;
}

TYPED_TEST(PatchEngineTest, CopyRegionTable)
{
    using T = TypeParam;
    // The table is a namespace-level constant shared by both element types, so the images are
    // built inside the loop from the sizes in the entry.
    for (const RegionCase& c : kRegionCases) {
        SCOPED_TRACE(c.name);
        // copyRegionChannels on one-element images must behave the same.
        for (bool channels : {false, true}) {
            // Source values start at 1 and destination values at -100. With at most 64 elements
            // the destination stays between -100 and -37, so no source value can be mistaken for
            // an old destination value.
            RawImage<T> source = numbered<T>(c.source, 1, T(1));
            RawImage<T> destination = numbered<T>(c.destination, 1, T(-100));
            // A second handle to the same buffer, made before the write. If the engine replaced
            // the destination's buffer instead of writing into it, this handle would keep the old
            // numbers.
            RawImage<T> sharer = destination;
            const std::vector<T> before = samplesOf(destination);
            // Captured by reference, so the accepted branch can compute its expectation first and
            // run the copy afterwards, while the refused branch hands the same call to the status
            // check.
            auto call = [&] {
                if (channels)
                    this->engine.copyRegionChannels(destination, c.dstOffset, source, c.srcOffset, c.size);
                else
                    this->engine.copyRegion(destination, c.dstOffset, source, c.srcOffset, c.size);
            };
            if (c.message) {
                EXPECT_STATUS(call(), "Incorrect parameters", c.message, 0);
                // A refusal has to happen before the first element is written, so a request that
                // is too tall must not leave its fitting rows behind.
                EXPECT_EQ(samplesOf(destination), before);
            } else {
                // Has to precede the call: the reference reads the destination, and afterwards it
                // would start from contents that are already changed.
                const std::vector<T> expected = expectedCopy(destination, source, c);
                call();
                EXPECT_EQ(samplesOf(destination), expected);
                EXPECT_EQ(samplesOf(sharer), expected);  // copies share the written buffer
            }
        }
    }
}

TYPED_TEST(PatchEngineTest, CopyRegionWithinOneImageCopiesColumnOntoNeighbour)
{
    using T = TypeParam;
    // The rows hold 1 to 4, 5 to 8 and 9 to 12. Column 1 goes onto column 0, so 2, 6 and 10
    // replace 1, 5 and 9. Source and destination are one image here, but the two columns do not
    // overlap.
    RawImage<T> image = numbered<T>({4, 3});
    this->engine.copyRegion(image, {0, 0}, image, {1, 0}, {1, 3});
    EXPECT_EQ(samplesOf(image), (std::vector<T>{2, 2, 3, 4, 6, 6, 7, 8, 10, 10, 11, 12}));
}

// Whole images are copied on the team; a region moved within its own image
// still goes row after row from the top, as it does on one thread.
TYPED_TEST(PatchEngineTest, LargeRegionsCopyLikeTheRowByRowLoop)
{
    using T = TypeParam;
    // An odd width and a few hundred rows give 155100 elements. As consecutive numbers these stay
    // below 2^24, so float still holds each one exactly.
    const Size size{517, 300};
    const RawImage<T> source = numbered<T>(size);
    RawImage<T> destination(size, T(-1));
    // Offset 2 plus width 515 reaches 517, and offset 1 plus height 299 reaches 300, so the region
    // ends exactly at the far corner of the destination.
    this->engine.copyRegion(destination, {2, 1}, source, {0, 0}, {515, 299});
    const std::vector<T> from = samplesOf(source);
    // The -1 fill survives in row 0 and in columns 0 and 1, the strip outside the region. Source
    // numbers start at 1, so a stray write there would be visible.
    std::vector<T> expected(from.size(), T(-1));
    for (std::size_t y = 0; y < 299; ++y)
        for (std::size_t x = 0; x < 515; ++x) expected[(y + 1) * 517 + x + 2] = from[y * 517 + x];
    EXPECT_EQ(samplesOf(destination), expected);

    // Down by one row within one image: each row lands on the next before that one is read.
    RawImage<T> image = numbered<T>(size);
    std::vector<T> reference = samplesOf(image);
    // The order of the loop is the point. Row 0 goes to row 1, then row 1, which now holds row 0,
    // goes to row 2, and so on, until the whole image repeats row 0. Copying from the bottom up or
    // through a temporary image would shift the rows instead and give a different result.
    for (std::size_t y = 0; y < 299; ++y)
        std::memmove(reference.data() + (y + 1) * 517, reference.data() + y * 517, 517 * sizeof(T));
    this->engine.copyRegion(image, {0, 1}, image, {0, 0}, {517, 299});
    EXPECT_EQ(samplesOf(image), reference);
}

TYPED_TEST(PatchEngineTest, CopyRegionChannelsKeepsPixelsTogether)
{
    using T = TypeParam;
    // With three values per pixel starting at 0, each source value equals its own index, so the
    // expected numbers can be computed from positions alone.
    RawImage<T> source = numbered<T>({5, 4}, 3, T(0));
    RawImage<T> destination = numbered<T>({4, 3}, 3, T(-100));
    std::vector<T> expected = samplesOf(destination);
    // Offsets count pixels and are multiplied by 3 to reach elements. For the first row,
    // destination element (1 * 4 + 2) * 3 = 18 receives source value (1 * 5 + 3) * 3 = 24, and the
    // run continues for six values up to 29. The second row starts at element 30 with value 39.
    for (std::size_t y = 0; y < 2; ++y)
        for (std::size_t k = 0; k < 2 * 3; ++k) expected[((1 + y) * 4 + 2) * 3 + k] = T(((1 + y) * 5 + 3) * 3 + k);
    this->engine.copyRegionChannels(destination, {2, 1}, source, {3, 1}, {2, 2});
    EXPECT_EQ(samplesOf(destination), expected);
}

TYPED_TEST(PatchEngineTest, CopyRegionChannelsRefusesDifferentChannelCounts)
{
    using T = TypeParam;
    // Three values per pixel would overrun a one-value-per-pixel destination.
    RawImage<T> source = numbered<T>({4, 4}, 3);
    // Both images are 4 x 4 pixels, so the region fits either way and the channel count is the one
    // thing left to refuse.
    RawImage<T> destination = numbered<T>({4, 4}, 1);
    const std::vector<T> before = samplesOf(destination);
    EXPECT_STATUS(this->engine.copyRegionChannels(destination, {0, 0}, source, {0, 0}, {4, 4}), "Incorrect parameters",
                  "copyRegion: source and destination must have the same number of elements per pixel", 0);
    // The reverse direction would not overrun, yet it is refused with the same text: the counts
    // have to be equal, not merely large enough.
    EXPECT_STATUS(this->engine.copyRegionChannels(source, {0, 0}, destination, {0, 0}, {4, 4}), "Incorrect parameters",
                  "copyRegion: source and destination must have the same number of elements per pixel", 0);
    EXPECT_EQ(samplesOf(destination), before);
}

TYPED_TEST(PatchEngineTest, CopyRegionUncheckedLandsInTopLeft)
{
    using T = TypeParam;
    // Values equal their index in a 4-wide image, so the number at column x, row y is y * 4 + x.
    // Column 1, row 1 gives 5, the first value expected below.
    RawImage<T> source = numbered<T>({4, 4}, 1, T(0));
    RawImage<T> destination({2, 3}, T(0));
    // Here the source and its start come first and the destination follows, unlike copyRegion,
    // which takes the destination first. No destination offset is passed; the region lands at the
    // top left.
    this->engine.copyRegionUnchecked(source, 1, 1, destination, {2, 3});
    EXPECT_EQ(samplesOf(destination), (std::vector<T>{5, 6, 9, 10, 13, 14}));

    // A larger destination keeps its values outside the region.
    RawImage<T> large({3, 2}, T(-1));
    // Unequal coordinates settle the argument order: column 2, row 3 gives 3 * 4 + 2 = 14.
    // Swapped, they would give 2 * 4 + 3 = 11.
    this->engine.copyRegionUnchecked(source, 2, 3, large, {2, 1});
    EXPECT_EQ(samplesOf(large), (std::vector<T>{14, 15, -1, -1, -1, -1}));
}

TYPED_TEST(PatchEngineTest, CopiesAreDeepAndKeepTheirShape)
{
    using T = TypeParam;
    // Single pixels, single rows and single columns are included because stride and row-count
    // mix-ups tend to cancel out on square images.
    for (Size size : {Size{1, 1}, Size{1, 7}, Size{7, 1}, Size{5, 3}}) {
        RawImage<T> image = numbered<T>(size);
        RawImage<T> copied = this->engine.copy(image);
        EXPECT_EQ(copied.size(), size);
        EXPECT_EQ(copied.elementsPerPixel(), 1u);
        EXPECT_EQ(samplesOf(copied), samplesOf(image));
        // Equal values alone would also hold for a shared buffer. Different data pointers show
        // that a later write to one image cannot reach the other.
        EXPECT_NE(copied.data(), image.data());
    }
    // copy takes the first width × height values of a multi-value image.
    RawImage<T> colour = numbered<T>({2, 2}, 3);
    // The twelve stored values are read as a flat run, so the result is 1, 2, 3, 4: the first
    // pixel's three values and one of the second. It is not the first channel, which would be 1,
    // 4, 7, 10.
    EXPECT_EQ(samplesOf(this->engine.copy(colour)), (std::vector<T>{1, 2, 3, 4}));
    RawImage<T> all = this->engine.copyAllChannels(colour);
    EXPECT_EQ(all.elementsPerPixel(), 3u);
    EXPECT_EQ(all.size(), colour.size());
    EXPECT_EQ(samplesOf(all), samplesOf(colour));
    EXPECT_NE(all.data(), colour.data());

    // A default-constructed image has size 0 x 0, and both copy forms have to return that size
    // instead of failing.
    RawImage<T> empty;
    EXPECT_EQ(this->engine.copy(empty).size(), Size(0, 0));
    EXPECT_EQ(this->engine.copyAllChannels(empty).size(), Size(0, 0));
}

// Shared by the plain and the anchored tests. Tables for the plain form leave the anchor at its
// empty initialiser.
struct AddCase {
    const char* name;
    // Signed, because positions left of or above the image are part of what is tested. In the
    // plain form they name the patch's top-left pixel, in the anchored form the image pixel that
    // the anchor lies on.
    int x, y;
    Size anchor;  // only for the anchored form
};

// Naive reference: every patch pixel whose target lies in the image is added;
// negative positions mean "nothing" for addPatch but clip for the anchored form.
template <typename T>
std::vector<T> expectedAdd(const RawImage<T>& image, const RawImage<T>& patch, long long left, long long top)
{
    // The arithmetic is signed, so a target such as column -2 can be formed and rejected by
    // comparison. An unsigned coordinate would have wrapped to a huge value.
    std::vector<T> expected = samplesOf(image);
    for (long long j = 0; j < static_cast<long long>(patch.height()); ++j)
        for (long long i = 0; i < static_cast<long long>(patch.width()); ++i) {
            const long long x = left + i, y = top + j;
            if (x < 0 || y < 0 || x >= static_cast<long long>(image.width()) ||
                y >= static_cast<long long>(image.height()))
                continue;
            // Both coordinates are known to be non-negative here, so mixing them with the unsigned
            // width in the index does no harm.
            expected[y * image.width() + x] += patch.data()[j * patch.width() + i];
        }
    return expected;
}

TYPED_TEST(PatchEngineTest, AddPatchClipsToTheImage)
{
    using T = TypeParam;
    // The patch is 4 x 4 in an 8 x 8 image. At (6, 6) two columns and two rows remain, so its
    // values 1, 2, 5 and 6 are added. At column 8 or row 8 nothing remains, which is accepted
    // without an error.
    const AddCase cases[] = {
        {"inside", 2, 1, {}},         {"bottom-right corner", 6, 6, {}},
        {"zero columns", 8, 0, {}},   {"zero rows", 0, 8, {}},
        {"negative x", -1, 0, {}},    {"negative y", 0, -3, {}},
        {"past the image", 9, 9, {}}, {"top-left", 0, 0, {}},
    };
    for (const AddCase& c : cases) {
        SCOPED_TRACE(c.name);
        RawImage<T> image = numbered<T>({8, 8}, 1, T(1000));
        RawImage<T> patch = numbered<T>({4, 4});
        // A patch at x = -1 would still cover three image columns, but the plain form must add
        // nothing at all for a negative position. The reference would clip instead, so it is
        // bypassed in that case.
        const bool nothing = c.x < 0 || c.y < 0;
        const std::vector<T> expected = nothing ? samplesOf(image) : expectedAdd(image, patch, c.x, c.y);
        this->engine.addPatch(image, c.x, c.y, patch);
        EXPECT_EQ(samplesOf(image), expected);
    }
}

TYPED_TEST(PatchEngineTest, AddPatchAnchoredClipsAtBothCorners)
{
    using T = TypeParam;
    // The patch's top-left pixel is the position minus the anchor. Position 0 with anchor 2 starts
    // a 5-wide patch at -2 and leaves columns 0 to 2 covered; position 7 starts it at 5 and leaves
    // columns 5 to 7. An anchor of 9 lies outside the patch, is still accepted, and puts the patch
    // at columns -9 to -5.
    const AddCase cases[] = {
        {"top-left corner", 0, 0, {2, 2}},
        {"bottom-right corner", 7, 7, {2, 2}},
        {"anchor beyond the patch adds nothing", 0, 0, {9, 0}},
        {"wholly above", 3, 0, {0, 5}},
        {"wholly right", 8, 3, {0, 0}},
        {"left edge", -1, 3, {1, 4}},
        {"zero anchor", 1, 2, {0, 0}},
    };
    for (const AddCase& c : cases) {
        SCOPED_TRACE(c.name);
        RawImage<T> image = numbered<T>({8, 8}, 1, T(1000));
        RawImage<T> patch = numbered<T>({5, 5});
        // Where size_t is 64 bits wide the subtraction is done unsigned and wraps. Converting the
        // result to the long long parameter brings back the negative start, so 0 minus 2 arrives
        // as -2.
        const std::vector<T> expected = expectedAdd(image, patch, static_cast<long long>(c.x) - c.anchor.width,
                                                    static_cast<long long>(c.y) - c.anchor.height);
        this->engine.addPatchAnchored(image, c.x, c.y, patch, c.anchor);
        EXPECT_EQ(samplesOf(image), expected);
    }

    // The two corner cases as the numbers they must give.
    RawImage<T> image({8, 8}, T(0));
    // Numbering from 0 makes each patch value row * 5 + column, so the patch pixel that reached a
    // given image pixel can be read off directly.
    RawImage<T> patch = numbered<T>({5, 5}, 1, T(0));
    this->engine.addPatchAnchored(image, 0, 0, patch, {2, 2});
    EXPECT_EQ(image.data()[0], T(12));          // patch (2, 2)
    EXPECT_EQ(image.data()[2 * 8 + 2], T(24));  // patch (4, 4)
    // With the anchor at 2, the last patch column falls on image column 2. Column 3 is the first
    // one that must stay zero.
    EXPECT_EQ(image.data()[3], T(0));
}

TYPED_TEST(PatchEngineTest, AddsAccumulateAndReachSharers)
{
    using T = TypeParam;
    RawImage<T> image({6, 5}, T(0));
    RawImage<T> sharer = image;
    RawImage<T> patch = numbered<T>({3, 2});
    this->engine.addPatch(image, 1, 1, patch);
    this->engine.addPatch(image, 1, 1, patch);
    // Anchor (1, 1) at position (2, 2) puts the patch at (1, 1), the same place as the two plain
    // additions. Adding through the second handle must show up in the first.
    this->engine.addPatchAnchored(sharer, 2, 2, patch, {1, 1});
    std::vector<T> expected(30, T(0));
    for (std::size_t y = 0; y < 2; ++y)
        for (std::size_t x = 0; x < 3; ++x) expected[(1 + y) * 6 + 1 + x] = T(3) * T(1 + y * 3 + x);
    // Three additions of the same patch give three times its values, so 3, 6 and 9 in the first
    // covered row. An addition that overwrote instead of accumulating would leave 1, 2 and 3.
    EXPECT_EQ(samplesOf(image), expected);
}

TYPED_TEST(PatchEngineTest, SelectRowsTable)
{
    using T = TypeParam;
    RawImage<T> image = numbered<T>({4, 3});
    const std::vector<T> all = samplesOf(image);
    struct Case {
        std::vector<int> rows;
        bool fails;
    };
    // Rows may repeat and come in any order, and an empty list is accepted. Row 3 is the first
    // index past a three-row image; -1 checks the lower limit.
    const Case cases[] = {{{2, 0, 2}, false}, {{}, false}, {{1}, false}, {{0, 3}, true}, {{-1}, true}};
    for (const Case& c : cases) {
        if (c.fails) {
            EXPECT_STATUS(this->engine.selectRows(image, c.rows), "Incorrect parameters",
                          "selectRows: row out of bounds", 0);
            continue;
        }
        RawImage<T> rows = this->engine.selectRows(image, c.rows);
        // An empty selection keeps the width, giving 4 x 0 rather than 0 x 0.
        EXPECT_EQ(rows.size(), Size(4, c.rows.size()));
        std::vector<T> expected;
        for (int r : c.rows) expected.insert(expected.end(), all.begin() + r * 4, all.begin() + r * 4 + 4);
        if (!c.rows.empty()) {
            EXPECT_EQ(samplesOf(rows), expected);
        }
    }
    // Selecting rows must leave the source as it was, including after the refused calls.
    EXPECT_EQ(samplesOf(image), all);
}

TYPED_TEST(PatchEngineTest, SelectRowRangeCopiesEveryRow)
{
    using T = TypeParam;
    RawImage<T> image = numbered<T>({4, 3});
    const std::vector<T> all = samplesOf(image);
    struct Case {
        int first, count;
        const char* message;  // nullptr: accepted
    };
    const char* bounds = "selectRows: row out of bounds";
    // Starting at row 3 of three rows is accepted with a count of 0 but not with 1. The start
    // 2147483647 with count 1 would overflow if the two were added as int, so the limit has to be
    // tested another way. A negative count has its own message.
    const Case cases[] = {
        {2, 1, nullptr},
        {0, 3, nullptr},
        {1, 2, nullptr},
        {0, 0, nullptr},
        {3, 0, nullptr},
        {3, 1, bounds},
        {-1, 1, bounds},
        {1, 3, bounds},
        {2, 2, bounds},
        {2147483647, 1, bounds},
        {0, -1, "selectRowRange: count cannot be negative"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "first " << c.first << " count " << c.count);
        if (c.message) {
            EXPECT_STATUS(this->engine.selectRowRange(image, c.first, c.count), "Incorrect parameters", c.message, 0);
            continue;
        }
        RawImage<T> rows = this->engine.selectRowRange(image, c.first, c.count);
        EXPECT_EQ(rows.size(), Size(4, static_cast<std::size_t>(c.count)));
        if (c.count > 0) {
            EXPECT_EQ(samplesOf(rows),
                      std::vector<T>(all.begin() + c.first * 4, all.begin() + (c.first + c.count) * 4));
        }
    }
    // One-pixel-wide image.
    RawImage<T> column = numbered<T>({1, 5});
    // With width 1 a row is a single element, so rows 1 to 3 are simply 2, 3 and 4.
    EXPECT_EQ(samplesOf(this->engine.selectRowRange(column, 1, 3)), (std::vector<T>{2, 3, 4}));
}

TYPED_TEST(PatchEngineTest, SelectColumnsTable)
{
    using T = TypeParam;
    RawImage<T> image = numbered<T>({4, 3}, 1, T(0));
    // Values equal row * 4 + column, so columns 3, 3, 0 read 3, 3, 0 in the first row and 7, 7, 4
    // in the second. Repeats and any order are allowed, as for rows.
    RawImage<T> picked = this->engine.selectColumns(image, {3, 3, 0});
    EXPECT_EQ(picked.size(), Size(3, 3));
    EXPECT_EQ(samplesOf(picked), (std::vector<T>{3, 3, 0, 7, 7, 4, 11, 11, 8}));
    EXPECT_EQ(this->engine.selectColumns(image, {}).size(), Size(0, 3));
    // A valid column comes first in each list, so the check must look past the first entry.
    for (int bad : {4, -1})
        EXPECT_STATUS(this->engine.selectColumns(image, {0, bad}), "Incorrect parameters",
                      "selectColumns: column out of bounds", 0);

    // The column is added onto zeros: -0 arrives as +0.
    RawImage<T> negativeZero({1, 2}, T(-0.0));
    // Written element by element to make sure the sign is really set before the call. An equality
    // check could not see it, because -0 and +0 compare equal, hence signbit below.
    negativeZero.data()[0] = -T(0);
    negativeZero.data()[1] = -T(0);
    RawImage<T> column = this->engine.selectColumns(negativeZero, {0});
    EXPECT_FALSE(std::signbit(column.data()[0]));
    EXPECT_FALSE(std::signbit(column.data()[1]));
}

TYPED_TEST(PatchEngineTest, InsertRowTable)
{
    using T = TypeParam;
    RawImage<T> image = numbered<T>({5, 4}, 1, T(0));
    RawImage<T> row = numbered<T>({5, 1}, 1, T(-10));
    std::vector<T> expected = samplesOf(image);
    // Row 3 is the last row of the image, the highest accepted index. It receives -10 to -6,
    // values that the image itself does not hold.
    for (std::size_t x = 0; x < 5; ++x) expected[3 * 5 + x] = T(-10) + T(x);
    this->engine.insertRow(image, row, 3);
    EXPECT_EQ(samplesOf(image), expected);

    struct Case {
        Size rowSize;
        int row;
        const char* message;
    };
    // The order of the checks is fixed: row shape, then width, then row index. The last entry
    // breaks all three rules and has to report the shape; the one above it breaks two and reports
    // the width.
    const Case cases[] = {
        {{5, 1}, 4, "insertRow: row out of bounds"},
        {{5, 1}, -1, "insertRow: row out of bounds"},
        {{1, 5}, 0, "insertRow: rowImage image must be a horizontal vector"},
        {{4, 1}, 0, "insertRow: image and rowImage width must be the same"},
        {{4, 1}, 9, "insertRow: image and rowImage width must be the same"},  // width before row
        {{4, 2}, 9, "insertRow: rowImage image must be a horizontal vector"},
    };
    for (const Case& c : cases) {
        RawImage<T> bad = numbered<T>(c.rowSize);
        EXPECT_STATUS(this->engine.insertRow(image, bad, c.row), "Incorrect parameters", c.message, 0);
        // Compared with the state after the one accepted insertion, so a refused call that wrote
        // anything would be noticed at once.
        EXPECT_EQ(samplesOf(image), expected);
    }
}

TYPED_TEST(PatchEngineTest, BatchFormsAreRefused)
{
    using T = TypeParam;
    // The arguments are otherwise minimal and the batch objects are default-constructed, so each
    // call must refuse before it needs their contents.
    RawImage<T> image({2, 2}, T(0));
    BatchImage<std::uint64_t> positions;
    BatchImage<T> a, b;
    EXPECT_STATUS(this->engine.addPatchToImage(image, positions, {2, 2}, {1, 1}, 1, a), "Not implemented",
                  "'addPatchToImage' is not implemented for BatchImage argument", 0);
    EXPECT_STATUS(this->engine.cutImagePatchesAndMultiply(image, positions, {2, 2}, {1, 1}, 1, a, b), "Not implemented",
                  "'cutImagePatchesAndMultiply' is not implemented for BatchImage argument", 0);
    EXPECT_STATUS(this->engine.cutImagePatchesAndPad(image, positions, {2, 2}, {1, 1}, 1, {0, 0}, b), "Not implemented",
                  "'cutImagePatchesAndPad' is not implemented for BatchImage arguments", 0);
    EXPECT_STATUS(this->engine.multiplyAddPatchesToImage(a, b, positions, {2, 2}, {1, 1}, 1, image), "Not implemented",
                  "'multiplyAddPatchesToImage' is not implemented for BatchImage arguments", 0);
}

}  // namespace
