// The parameter block through the scripting descriptor, with the test host's
// descriptor store and procedures.

#include "photoshop/ScriptParameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "photoshop/host/TestHost.h"

using namespace filterplugin;
using namespace testhost;

namespace {

// The array reference admits literals of exactly four characters plus the terminator; a code of
// another length does not compile.
constexpr DescriptorKeyID key(const char (&code)[5])
{
    return fourCharCode(code);
}

// Comparing raw bytes also covers the members that the tests initialise with {} and do not name.
// It is stricter than == for doubles: 0.0 and -0.0 would differ.
bool sameBlock(const FilterParameters& a, const FilterParameters& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Each test gets its own fixture and so its own host, which lets the tests expect call counts and
// live handles that start from zero.
class ScriptParametersTest : public ::testing::Test {
protected:
    ScriptParametersTest() : host({8, ImageKind::Rgb, 4, 3, 0}) {}

    DescriptorParameters& descriptor() { return *host.record().descriptorParameters; }

    // Reads `items` into `block`; the show-dialog flag goes to `dialog`.
    std::int16_t read(const std::vector<DescriptorItem>& items, FilterParameters& block, bool* dialog = nullptr)
    {
        // The descriptor is handed over with this assignment: readScriptParameters disposes of it
        // and clears the field, so a test can call read() repeatedly.
        descriptor().descriptor = host.makeDescriptor(items);
        bool flag = false;
        // The local flag stands in when the test does not ask for the dialog answer, because a
        // null pointer there is refused with hostResultMissingParameter.
        return readScriptParameters(&host.record(), &block, dialog ? dialog : &flag);
    }

    std::vector<DescriptorItem> written(const FilterParameters& block)
    {
        // A failed write is reported but does not stop the test; the items returned come from
        // whatever descriptor the record then holds.
        EXPECT_EQ(writeScriptParameters(&host.record(), &block), 0);
        return host.descriptorItems(descriptor().descriptor);
    }

    TestHost host;
};

std::vector<DescriptorKeyID> keysOf(const std::vector<DescriptorItem>& items)
{
    std::vector<DescriptorKeyID> keys;
    for (const DescriptorItem& item : items) keys.push_back(item.key);
    return keys;
}

// Comparing the stored bytes catches a moved member, a changed width or a changed default, even
// where code using the member names would still agree with itself. The expected order of bytes is
// that of a little-endian machine.
TEST(FilterParameters, LayoutAndDefaultsAreTheStoredBlock)
{
    const FilterParameters block;
    unsigned char bytes[24];
    std::memcpy(bytes, &block, sizeof bytes);
    const unsigned char expected[24] = {2,    0,    0,    0,    0, 0, 0,  0, 0x66, 0x66, 0x66, 0x66,
                                        0x66, 0x66, 0xEE, 0xBF, 0, 0, 25, 0, 0,    0,    0,    0};
    EXPECT_EQ(std::memcmp(bytes, expected, sizeof bytes), 0);
}

TEST_F(ScriptParametersTest, EveryFieldRoundTrips)
{
    // The sharpness values lie within -3.5 to -0.5 and the intensities within 0 to 99, the ranges
    // the reader clamps to, so each should come back unchanged.
    const FilterParameters blocks[] = {
        {4, 1, 2, {}, -3.25, 1, 1, 99, {}},
        {0, 0, 1, {}, -0.5, 0, 1, 0, {}},
        {1, 1, 0, {}, -1.75, 1, 1, 42, {}},
        {3, 0, 2, {}, -2.0, 0, 0, 25, {}},
    };
    for (const FilterParameters& block : blocks) {
        SCOPED_TRACE(block.psfSizeIndex);
        const std::vector<DescriptorItem> items = written(block);
        // Starts from the defaults, so a field the reader skips shows up wherever the row differs
        // from them.
        FilterParameters back;
        back.denoiseIntensity = block.denoiseIntensity;  // not written when denoise is off
        EXPECT_EQ(read(items, back), 0);
        EXPECT_TRUE(sameBlock(back, block));
    }
}

TEST_F(ScriptParametersTest, WriterPutsTheKeysInOrderWithTheirTypes)
{
    FilterParameters block{3, 1, 2, {}, -1.5, 1, 1, 60, {}};
    std::vector<DescriptorItem> items = written(block);
    // The test must stop on a wrong list, since the checks below pick items by their position in
    // it.
    ASSERT_EQ(keysOf(items), (std::vector<DescriptorKeyID>{key("psfS"), key("algR"), key("quaL"), key("shaP"),
                                                           key("chAb"), key("deNo"), key("deIn")}));
    EXPECT_EQ(items[0].enumType, key("psFt"));
    EXPECT_EQ(items[0].enumValue, key("psfB"));
    EXPECT_EQ(items[1].enumType, key("alGr"));
    EXPECT_EQ(items[1].enumValue, key("algM"));
    EXPECT_EQ(items[2].enumType, key("quAl"));
    EXPECT_EQ(items[2].enumValue, key("quaB"));
    EXPECT_EQ(items[3].type, descriptorTypeFloat);
    EXPECT_EQ(items[3].number, -1.5);
    EXPECT_EQ(items[6].type, descriptorTypeInteger);
    EXPECT_EQ(items[6].integer, 60);
    EXPECT_EQ(descriptor().recordInfo, descriptorRecordDialogOptional);

    // Denoise off: no intensity. Values outside the tables: the second entry.
    block = {7, -3, 9, {}, -1.5, 0, 0, 60, {}};
    items = written(block);
    EXPECT_EQ(items.size(), 6u);
    EXPECT_EQ(items[0].enumValue, key("psFs"));
    EXPECT_EQ(items[1].enumValue, key("algM"));
    EXPECT_EQ(items[2].enumValue, key("quaQ"));
    // Position 4 is chAb in the order asserted above; switching it off writes a false value and
    // does not drop the item, unlike the intensity.
    EXPECT_FALSE(items[4].boolean);
}

TEST_F(ScriptParametersTest, WriterReplacesTheDescriptorAndSkipsAMissingOne)
{
    const FilterParameters block;
    descriptor().descriptor = nullptr;
    written(block);
    // With no old descriptor there is nothing to dispose of, and the writer must not pass a null
    // handle to disposeProc.
    EXPECT_EQ(host.calls("disposeProc"), 0);
    EXPECT_EQ(host.handles().misuses, 0);
    const HostHandle first = descriptor().descriptor;
    // Without this the later check that the first handle is dead could pass for a handle that was
    // dead from the start.
    ASSERT_TRUE(host.handles().isLive(first));

    written(block);
    // The writer disposes of the old descriptor when it stores the new one; otherwise each write
    // would leave a handle behind.
    EXPECT_FALSE(host.handles().isLive(first));
    EXPECT_TRUE(host.handles().isLive(descriptor().descriptor));
    EXPECT_EQ(host.handles().misuses, 0);
    EXPECT_EQ(host.openWriteTokens(), 0);

    // Procedures that are present but yield no token are an error, while absent procedures mean
    // there is nothing to write and give 0. The failure switch is still on for the second call, so
    // that 0 shows the procedures are checked first.
    host.failOpenWrite = true;
    EXPECT_EQ(writeScriptParameters(&host.record(), &block), hostResultMissingParameter);
    host.removeWriteProcs();
    EXPECT_EQ(writeScriptParameters(&host.record(), &block), 0);
}

TEST_F(ScriptParametersTest, PartialDescriptorChangesOnlyItsFields)
{
    // The starting values differ from what the descriptors carry, so a reader that reset the block
    // to defaults before reading would be caught.
    FilterParameters block{3, 0, 2, {}, -2.5, 1, 1, 70, {}};
    FilterParameters expected = block;
    ASSERT_EQ(read({DescriptorItem::ofEnum(key("algR"), key("alGr"), key("algM")),
                    DescriptorItem::ofFloat(key("shaP"), -1.25)},
                   block),
              0);
    expected.algorithm = 1;
    expected.sharpness = -1.25;
    EXPECT_TRUE(sameBlock(block, expected));

    // Denoise intensity alone, and the other enumeration values.
    ASSERT_EQ(
        read({DescriptorItem::ofInteger(key("deIn"), 12), DescriptorItem::ofEnum(key("psfS"), key("psFt"), key("psFm")),
              DescriptorItem::ofEnum(key("quaL"), key("quAl"), key("quaF"))},
             block),
        0);
    // The expectation builds on the first read: algorithm 1 and sharpness -1.25 must survive the
    // second descriptor, which does not contain them.
    expected.denoiseIntensity = 12;
    expected.psfSizeIndex = 0;
    expected.quality = 0;
    EXPECT_TRUE(sameBlock(block, expected));
    // The key list given to the host leaves out deIn, yet the intensity of 12 was read above: the
    // reader handles keys beyond those it announces.
    EXPECT_EQ(host.lastExpectedKeys, (std::vector<DescriptorKeyID>{key("psfS"), key("algR"), key("quaL"), key("shaP"),
                                                                   key("chAb"), key("deNo")}));
}

TEST_F(ScriptParametersTest, UnknownEnumerationValuesReadAsTheSecondEntry)
{
    // All three indexes start at 0, so a 1 afterwards must come from the reader and cannot be a
    // leftover.
    FilterParameters block{0, 0, 0, {}, -0.95, 0, 0, 25, {}};
    ASSERT_EQ(read({DescriptorItem::ofEnum(key("psfS"), key("psFt"), key("huge")),
                    DescriptorItem::ofEnum(key("algR"), key("alGr"), key("algX")),
                    DescriptorItem::ofEnum(key("quaL"), key("quAl"), key("slow"))},
                   block),
              0);
    EXPECT_EQ(block.psfSizeIndex, 1);
    EXPECT_EQ(block.algorithm, 1);
    EXPECT_EQ(block.quality, 1);
    // The table runs psFm, psFs, psfM, psfB, psfL, so the last code has index 4. A code of 0 falls
    // back to index 1 like any unknown one.
    EXPECT_EQ(psfSizeIndexFromEnum(key("psfL")), 4);
    EXPECT_EQ(psfSizeIndexFromEnum(0), 1);
}

TEST_F(ScriptParametersTest, UnknownKeyOrFailedReadEndsTheReadingWithTheCloseResult)
{
    // Run with both a good and a bad close result, to show that the return value comes from
    // closing the descriptor and not from the key or value that ended the reading.
    for (std::int16_t closeResult : {std::int16_t(0), std::int16_t(-50)}) {
        SCOPED_TRACE(closeResult);
        host.closeReadResult = closeResult;
        FilterParameters block;
        // The host's counter keeps running across both rounds and all reads, so the test looks at
        // the difference.
        const int keysBefore = host.calls("getKeyProc");
        EXPECT_EQ(read({DescriptorItem::ofEnum(key("algR"), key("alGr"), key("algM")),
                        DescriptorItem::ofInteger(key("zzzz"), 3),
                        DescriptorItem::ofEnum(key("quaL"), key("quAl"), key("quaB"))},
                       block),
                  closeResult);
        // One call finds algR and one finds zzzz, where reading stops. What was read before stays,
        // so algorithm is 1; quaL is not reached, so quality keeps 0 where quaB would have given
        // 2.
        EXPECT_EQ(host.calls("getKeyProc") - keysBefore, 2);
        EXPECT_EQ(block.algorithm, 1);
        EXPECT_EQ(block.quality, 0);

        // A value of the wrong type: its read fails, nothing after it is read.
        block = FilterParameters();
        // The value -2 would be within range; it is refused because it is stored as an integer and
        // sharpness is read as a float. The deNo item behind it is not applied, which leaves the
        // defaults.
        EXPECT_EQ(
            read({DescriptorItem::ofInteger(key("shaP"), -2), DescriptorItem::ofBoolean(key("deNo"), true)}, block),
            closeResult);
        EXPECT_TRUE(sameBlock(block, FilterParameters()));
    }
    // The readings that ended early must have closed their tokens as well.
    EXPECT_EQ(host.openReadTokens(), 0);
}

TEST_F(ScriptParametersTest, IntensityAndSharpnessAreClampedAndNaNIsIgnored)
{
    // Clamping has to happen in 32 bits before the value is narrowed. 65536 + 30 cut to 16 bits
    // first would be 30 and pass as valid, and 100000 would turn negative and end as 0; both must
    // give 99.
    const struct {
        std::int32_t given;
        std::int16_t stored;
    } intensities[] = {{100000, 99}, {-5, 0}, {42, 42}, {99, 99}, {0, 0}, {65536 + 30, 99}, {INT32_MIN, 0}};
    for (const auto& c : intensities) {
        SCOPED_TRACE(c.given);
        FilterParameters block;
        ASSERT_EQ(read({DescriptorItem::ofInteger(key("deIn"), c.given)}, block), 0);
        EXPECT_EQ(block.denoiseIntensity, c.stored);
    }

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Finite values are clamped to -3.5 to -0.5. NaN and both infinities are ignored, so the
    // default -0.95 stays: -inf does not become -3.5, although -10 does.
    const struct {
        double given;
        double stored;
    } sharpnesses[] = {{-10, -3.5}, {nan, -0.95},   {inf, -0.95}, {-inf, -0.95},
                       {0.0, -0.5}, {-1.25, -1.25}, {-3.5, -3.5}};
    for (const auto& c : sharpnesses) {
        SCOPED_TRACE(c.given);
        FilterParameters block;
        ASSERT_EQ(read({DescriptorItem::ofFloat(key("shaP"), c.given)}, block), 0);
        EXPECT_EQ(block.sharpness, c.stored);
    }
}

TEST(ScriptParameters, ShowDialogFollowsPlayInformationOrAMissingDescriptor)
{
    // The dialog is wanted when playInfo is 1, or when there is no descriptor or no procedures to
    // read it with. If opening the descriptor fails, playInfo alone decides: 0 gives no dialog, 1
    // gives one.
    const struct {
        const char* name;
        std::int16_t playInfo;
        void (*change)(TestHost&);
        bool hasDescriptor;
        bool dialog;
    } cases[] = {
        {"play 1", 1, nullptr, true, true},
        {"play 0", 0, nullptr, true, false},
        {"play 2", 2, nullptr, true, false},
        {"no descriptor", 0, nullptr, false, true},
        {"no read procedures", 0, [](TestHost& h) { h.removeReadProcs(); }, true, true},
        {"no token, play 0", 0, [](TestHost& h) { h.failOpenRead = true; }, true, false},
        {"no token, play 1", 1, [](TestHost& h) { h.failOpenRead = true; }, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A host per case, because changes such as removeReadProcs would carry over into the next
        // one.
        TestHost local({8, ImageKind::Rgb, 2, 2, 0});
        if (c.change) c.change(local);
        DescriptorParameters& parameters = *local.record().descriptorParameters;
        parameters.playInfo = c.playInfo;
        parameters.descriptor =
            c.hasDescriptor ? local.makeDescriptor({DescriptorItem::ofBoolean(key("chAb"), true)}) : nullptr;
        FilterParameters block;
        // Starts as the opposite of the expected answer, so a call that leaves the flag untouched
        // fails.
        bool dialog = !c.dialog;
        EXPECT_EQ(readScriptParameters(&local.record(), &block, &dialog), 0);
        EXPECT_EQ(dialog, c.dialog);
    }

    // A record without the whole descriptor block is still a success and asks for the dialog; what
    // counts as an error is a null flag pointer.
    TestHost local({8, ImageKind::Rgb, 2, 2, 0});
    local.removeDescriptorParameters();
    FilterParameters block;
    bool dialog = false;
    EXPECT_EQ(readScriptParameters(&local.record(), &block, &dialog), 0);
    EXPECT_TRUE(dialog);
    EXPECT_EQ(readScriptParameters(&local.record(), &block, nullptr), hostResultMissingParameter);
}

TEST_F(ScriptParametersTest, ReadDisposesOfTheDescriptor)
{
    FilterParameters block;
    ASSERT_EQ(read({DescriptorItem::ofBoolean(key("deNo"), true)}, block), 0);
    // The field must be cleared along with the disposal, or the next write would dispose of the
    // same handle again.
    EXPECT_EQ(descriptor().descriptor, nullptr);
    EXPECT_EQ(host.calls("disposeProc"), 1);
    EXPECT_EQ(host.handles().liveCount(), 0);
    EXPECT_EQ(host.handles().misuses, 0);

    // So the writer at finish starts from nothing.
    written(block);
    // The count is still 1 from the read: the writer found a null field and had nothing to
    // release.
    EXPECT_EQ(host.calls("disposeProc"), 1);
    EXPECT_EQ(host.handles().misuses, 0);
}

}  // namespace
