// The plug-in's PiPL and AETE, decoded by the test host and compared with the
// filter's properties and terminology written out here.

#include "photoshop/PluginResources.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "ResourceDecoder.h"

using namespace testhost;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Gives the number's bytes lowest first: each cast keeps eight bits of the shifted value, so
// 0x00040000 becomes {0, 0, 4, 0}.
Bytes le32(std::uint32_t v)
{
    return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}

// The checks after the loop address properties by their position in the key list. A property added
// in the middle shifts the numbers passed to text() and value() below it.
TEST(PluginResources, PiplHoldsTheFilterPropertiesInOrder)
{
    const Pipl pipl = decodePipl(filterplugin::piplResource());
    EXPECT_EQ(pipl.header.id, 16000);
    EXPECT_EQ(pipl.header.language, 1033);

    const std::vector<std::string> keys = {"kind", "name", "catg", "vers", "8664", "wx86",
                                           "mode", "hstm", "enbl", "ms32", "flly", "fici"};
    // The test stops here on a wrong count, because the loop and the lookups after it index the
    // vector without a range check.
    ASSERT_EQ(pipl.properties.size(), keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(pipl.properties[i].key, keys[i]);
        EXPECT_EQ(pipl.properties[i].vendor, "8BIM");
    }
    const auto value = [&](std::size_t i) -> const Bytes& { return pipl.properties[i].value; };
    const auto text = [&](std::size_t i) { return pipl.properties[i].text(); };

    EXPECT_EQ(text(0), "8BFM");
    EXPECT_EQ(text(1), "Run velkaro+...");
    EXPECT_EQ(text(2), "velkaro+");
    EXPECT_EQ(value(3), le32(0x00040000));
    EXPECT_EQ(text(4), "PluginMain");
    EXPECT_EQ(text(5), "PluginMain");
    EXPECT_EQ(value(6), (Bytes{0x5F, 0xC0, 0x00, 0x00}));
    EXPECT_EQ(text(8),
              "in (PSHOP_ImageMode, RGBMode, GrayScaleMode,CMYKMode, HSLMode, HSBMode, MultichannelMode,DuotoneMode, "
              "LabMode, RGB48Mode, Gray16Mode) ||PSHOP_ImageDepth == 16 ||PSHOP_ImageDepth == 32");
    // Two numbers back to back make an eight-byte value. 2000000 is 0x1E8480, so each half reads
    // 80 84 1E 00.
    Bytes largest = le32(2000000);
    const Bytes columns = le32(2000000);
    largest.insert(largest.end(), columns.begin(), columns.end());
    EXPECT_EQ(value(9), largest);
    EXPECT_EQ(value(10), (Bytes{0x80, 0x00, 0x00, 0x00}));
    // The value is 28 bytes in seven groups of four; the line break in the listing falls inside
    // the fourth group.
    EXPECT_EQ(value(11), (Bytes{4,    4, 0x06, 0, 4,    4, 0x0E, 0, 4,    4, 0x0E, 0, 4,    4,
                                0x06, 0, 4,    4, 0x0E, 0, 4,    4, 0x06, 0, 4,    4, 0x0E, 0}));

    // Scripting: version 0, class, event, terminology id, then the identifier.
    const std::string hstm = text(7);
    // The fixed part takes 4 + 4 + 4 + 2 + 2 = 16 bytes before the identifier. With fewer, the
    // indexed reads below would leave the value and substr(16) could throw.
    ASSERT_GE(hstm.size(), 16u);
    EXPECT_EQ(Bytes(value(7).begin(), value(7).begin() + 4), le32(0));
    EXPECT_EQ(hstm.substr(4, 8), "velSvelP");
    // Low byte first, 0x80 0x3E is 0x3E80, which is 16000, the same number as the resource id in
    // the header.
    EXPECT_EQ(Bytes(value(7).begin() + 12, value(7).begin() + 14), (Bytes{0x80, 0x3E}));
    // The shift binds tighter than the OR, so this is low byte plus high byte times 256. For the
    // 36-character identifier the two bytes are 36 and 0.
    const std::size_t length = value(7)[14] | value(7)[15] << 8;
    const std::string guid = hstm.substr(16);
    // The string runs to the end of the value, so equal lengths also show that no terminator or
    // padding follows the identifier.
    EXPECT_EQ(guid.size(), length);
    // Recorded actions hold it: a changed value breaks them.
    EXPECT_EQ(guid, "aa679ff9-ade9-4dbe-b39d-affc9432db86");
}

// Lists are compared by position, so the order of parameters, enumerations and their values is
// part of what is checked, along with the texts and codes.
TEST(PluginResources, AeteHoldsTheScriptingTerminology)
{
    const Aete aete = decodeAete(filterplugin::aeteResource());
    EXPECT_EQ(aete.header.id, 16000);
    EXPECT_EQ(aete.header.language, 1033);
    EXPECT_EQ(aete.major, 1);
    EXPECT_EQ(aete.minor, 0);
    EXPECT_EQ(aete.language, 0);
    EXPECT_EQ(aete.script, 0);
    EXPECT_EQ(aete.classes, 0);
    EXPECT_EQ(aete.comparisons, 0);

    ASSERT_EQ(aete.suites.size(), 1u);
    const AeteSuite& suite = aete.suites[0];
    EXPECT_EQ(suite.name, "Torvalen");
    EXPECT_EQ(suite.description, "VelkaroFilter");
    EXPECT_EQ(suite.id, "velS");
    EXPECT_EQ(suite.level, 1);
    EXPECT_EQ(suite.version, 1);

    ASSERT_EQ(suite.events.size(), 1u);
    const AeteEvent& event = suite.events[0];
    EXPECT_EQ(event.name, "Velkaro+");
    EXPECT_EQ(event.description, "VelkaroFilter");
    EXPECT_EQ(event.eventClass, "velS");
    EXPECT_EQ(event.id, "velP");
    EXPECT_EQ(event.replyType, "null");
    EXPECT_EQ(event.replyDescription, "");
    EXPECT_EQ(event.replyFlags, 0);
    EXPECT_EQ(event.directType, "#ImR");
    EXPECT_EQ(event.directDescription, "");
    EXPECT_EQ(event.directFlags, 0xB000);

    // One row per parameter, in resource order. The name doubles as the expected description, and
    // the types of the first three rows are the ids of the enumerations checked further down.
    const struct {
        const char* name;
        const char* key;
        const char* type;
        int flags;
    } parameters[] = {
        {"psf size", "psfS", "psFt", 0x2000},          {"algorithm", "algR", "alGr", 0x2000},
        {"speed vs. quality", "quaL", "quAl", 0x2000}, {"sharpness", "shaP", "doub", 0},
        {"chromatic aberrations", "chAb", "bool", 0},  {"denoise", "deNo", "bool", 0},
        {"denoise intensity", "deIn", "long", 0},
    };
    ASSERT_EQ(event.parameters.size(), std::size(parameters));
    for (std::size_t i = 0; i < std::size(parameters); ++i) {
        SCOPED_TRACE(parameters[i].name);
        EXPECT_EQ(event.parameters[i].name, parameters[i].name);
        EXPECT_EQ(event.parameters[i].description, parameters[i].name);
        EXPECT_EQ(event.parameters[i].key, parameters[i].key);
        EXPECT_EQ(event.parameters[i].type, parameters[i].type);
        EXPECT_EQ(event.parameters[i].flags, parameters[i].flags);
    }

    // Each pair is a value's name and its code; here too the name is expected again as the
    // description. The codes are case-sensitive: psfM belongs to medium and psFm to micro.
    const struct {
        const char* id;
        std::vector<std::pair<std::string, std::string>> values;
    } enumerations[] = {
        {"psFt", {{"micro", "psFm"}, {"small", "psFs"}, {"medium", "psfM"}, {"large", "psfB"}, {"largest", "psfL"}}},
        {"alGr", {{"lens+", "algL"}, {"motion+", "algM"}}},
        {"quAl", {{"fast", "quaF"}, {"quality", "quaQ"}, {"best", "quaB"}}},
    };
    ASSERT_EQ(aete.enumerations.size(), std::size(enumerations));
    for (std::size_t i = 0; i < std::size(enumerations); ++i) {
        SCOPED_TRACE(enumerations[i].id);
        EXPECT_EQ(aete.enumerations[i].id, enumerations[i].id);
        ASSERT_EQ(aete.enumerations[i].values.size(), enumerations[i].values.size());
        for (std::size_t v = 0; v < enumerations[i].values.size(); ++v) {
            EXPECT_EQ(aete.enumerations[i].values[v].name, enumerations[i].values[v].first);
            EXPECT_EQ(aete.enumerations[i].values[v].id, enumerations[i].values[v].second);
            EXPECT_EQ(aete.enumerations[i].values[v].description, enumerations[i].values[v].first);
        }
    }
}

// The decoder the tests above trust refuses what it cannot account for.
TEST(PluginResources, DecoderRefusesShortLongOrForeignArrays)
{
    // Local copies, so that the pipl array can be lengthened below.
    Bytes pipl = filterplugin::piplResource();
    Bytes aete = filterplugin::aeteResource();
    // A complete array is used up to its last byte, so taking one byte away makes some read run
    // past the end, whichever field comes last.
    EXPECT_THROW(decodePipl(Bytes(pipl.begin(), pipl.end() - 1)), std::runtime_error);
    EXPECT_THROW(decodeAete(Bytes(aete.begin(), aete.end() - 1)), std::runtime_error);
    // Here all the fields decode; the failure comes from the check that nothing is left over.
    pipl.push_back(0);
    EXPECT_THROW(decodePipl(pipl), std::runtime_error);
    // A well-formed resource of the other type is refused at its type code, before its contents
    // are read as AETE fields.
    EXPECT_THROW(decodeAete(filterplugin::piplResource()), std::runtime_error);
}

}  // namespace
