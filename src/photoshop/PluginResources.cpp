/*
 * Builds the filter's property list and its scripting terminology as byte arrays. Each function
 * appends to one ResourceWriter from start to end and returns its bytes. A property carries its
 * own length, but the terminology has only counts and string lengths, so a reader finds its fields
 * by position and the order of the calls is the format. The resource id and the suite and event
 * codes, written by both, tie the two together.
 */
#include "photoshop/PluginResources.h"

#include <cstring>
#include <initializer_list>

#include "photoshop/ScriptingTerms.h"

namespace filterplugin {

namespace {

class ResourceWriter {
public:
    // Copies four characters and no terminator, so type must have at least four.
    explicit ResourceWriter(const char* type)
    {
        bytes.insert(bytes.end(), type, type + 4);
        u16(pluginResourceId);
        u16(pluginResourceLanguage);
    }

    void u8(std::uint8_t v) { bytes.push_back(v); }
    void u16(std::uint16_t v)
    {
        // Low byte first: 16000 is 0x3E80 and goes out as 80 3E.
        u8(static_cast<std::uint8_t>(v));
        u8(static_cast<std::uint8_t>(v >> 8));
    }
    void u32(std::uint32_t v)
    {
        u16(static_cast<std::uint16_t>(v));
        u16(static_cast<std::uint16_t>(v >> 16));
    }
    void code(std::uint32_t v)
    {
        // High byte first, the reverse of u32, which keeps the characters in reading order:
        // 0x6B696E64 goes out as 6B 69 6E 64, the letters of "kind".
        for (int shift = 24; shift >= 0; shift -= 8) u8(static_cast<std::uint8_t>(v >> shift));
    }
    void raw(const char* text) { bytes.insert(bytes.end(), text, text + std::strlen(text)); }
    void raw(std::initializer_list<std::uint8_t> values) { bytes.insert(bytes.end(), values); }
    void string(const char* text)
    {
        u16(static_cast<std::uint16_t>(std::strlen(text)));
        raw(text);
    }

    // A PiPL property: the value is written by `value`, its length filled in after.
    template <typename Value>
    void property(std::uint32_t key, Value value)
    {
        code(fourCharCode("8BIM"));
        code(key);
        // Kept as an index because writing the value may reallocate the vector. After an 8-byte
        // value the size is lengthAt + 12, and taking off the 4 bytes of the length field leaves
        // 8.
        const std::size_t lengthAt = bytes.size();
        u32(0);
        value();
        const std::uint32_t length = static_cast<std::uint32_t>(bytes.size() - lengthAt - 4);
        for (int i = 0; i < 4; ++i) bytes[lengthAt + i] = static_cast<std::uint8_t>(length >> (8 * i));
    }

    std::vector<std::uint8_t> bytes;
};

constexpr const char* entryPoint = "PluginMain";
constexpr const char* enableExpression =
    "in (PSHOP_ImageMode, RGBMode, GrayScaleMode,CMYKMode, HSLMode, HSBMode, MultichannelMode,DuotoneMode, LabMode, "
    "RGB48Mode, Gray16Mode) ||PSHOP_ImageDepth == 16 ||PSHOP_ImageDepth == 32";

// Parameter flags of the terminology: an enumerated value; the direct
// parameter (the image the event changes).
constexpr std::uint16_t enumeratedParameterFlags = 0x2000;
constexpr std::uint16_t directParameterFlags = 0xB000;

}  // namespace

std::vector<std::uint8_t> piplResource()
{
    ResourceWriter w("PIPL");
    // Must equal the number of property calls below; nothing counts them, so adding or removing
    // one means changing this number.
    w.u16(12);
    w.property(fourCharCode("kind"), [&] { w.code(fourCharCode("8BFM")); });
    w.property(fourCharCode("name"), [&] { w.raw("Run velkaro+..."); });
    w.property(fourCharCode("catg"), [&] { w.raw("velkaro+"); });
    w.property(fourCharCode("vers"), [&] { w.u32(4u << 16 | 0u); });
    w.property(fourCharCode("8664"), [&] { w.raw(entryPoint); });
    w.property(fourCharCode("wx86"), [&] { w.raw(entryPoint); });
    // Grayscale, RGB, CMYK, HSL, HSB, multichannel, duotone, Lab.
    w.property(fourCharCode("mode"), [&] { w.raw({0x5F, 0xC0, 0x00, 0x00}); });
    w.property(fourCharCode("hstm"), [&] {
        w.u32(0);
        w.code(scriptingSuite);
        w.code(scriptingEvent);
        w.u16(pluginResourceId);
        w.string(scriptingIdentifier);
    });
    w.property(fourCharCode("enbl"), [&] { w.raw(enableExpression); });
    w.property(fourCharCode("ms32"), [&] {
        w.u32(2000000);
        w.u32(2000000);
    });
    w.property(fourCharCode("flly"), [&] { w.raw({0x80, 0x00, 0x00, 0x00}); });
    // White matte in and out; works with blank data and filters layer masks,
    // and with a selection also writes outside it. The host's case order:
    // flat, flat with selection, floating selection, editable transparency
    // without and with selection, protected transparency without and with.
    w.property(fourCharCode("fici"), [&] {
        // One pass per case, 28 bytes in all. Only the third byte varies: 0x0E for the cases with
        // a selection, 0x06 for those without.
        for (std::uint8_t flags : {0x06, 0x0E, 0x0E, 0x06, 0x0E, 0x06, 0x0E}) w.raw({0x04, 0x04, flags, 0x00});
    });
    return w.bytes;
}

std::vector<std::uint8_t> aeteResource()
{
    ResourceWriter w("AETE");
    w.u8(1);
    w.u8(0);
    w.u16(0);
    w.u16(0);
    w.u16(1);

    w.string("Torvalen");
    w.string("VelkaroFilter");
    w.code(scriptingSuite);
    w.u16(1);
    w.u16(1);
    w.u16(1);

    w.string("Velkaro+");
    w.string("VelkaroFilter");
    w.code(scriptingSuite);
    w.code(scriptingEvent);
    w.code(fourCharCode("null"));
    w.string("");
    w.u16(0);
    w.code(fourCharCode("#ImR"));
    w.string("");
    w.u16(directParameterFlags);
    // Taken from the table, so a key added to scriptKeys gets its entry without a change here. Its
    // name serves as the description too.
    w.u16(static_cast<std::uint16_t>(scriptKeys.size()));
    for (const ScriptKey& key : scriptKeys) {
        w.string(key.name);
        w.code(key.key);
        w.code(key.type);
        w.string(key.name);
        w.u16(key.enumeration ? enumeratedParameterFlags : 0);
    }

    // No classes and no comparison operators. Both zeros still have to be written, or the
    // enumeration count would be read in their place.
    w.u16(0);
    w.u16(0);
    const ScriptEnumeration* enumerations[] = {&psfSizeTerms, &algorithmTerms, &qualityTerms};
    // Has to match the array above. writeScriptParameters takes its type and value codes from the
    // same tables, so what it records can be found in this terminology.
    w.u16(3);
    for (const ScriptEnumeration* enumeration : enumerations) {
        w.code(enumeration->type);
        w.u16(static_cast<std::uint16_t>(enumeration->count));
        for (int i = 0; i < enumeration->count; ++i) {
            w.string(enumeration->values[i].name);
            w.code(enumeration->values[i].id);
            w.string(enumeration->values[i].name);
        }
    }
    return w.bytes;
}

}  // namespace filterplugin
