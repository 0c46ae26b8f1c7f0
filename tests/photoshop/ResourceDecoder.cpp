/*
 * Walks a resource's bytes once from front to back and fills the Pipl or Aete structure. A Reader
 * keeps the position and supplies the primitive reads, and the order in which the two decode
 * functions call them is the layout they accept. Lists are a 16-bit count followed by that many
 * entries, nested for suites, events and parameters. A read that would pass the end throws, and so
 * do bytes left over after the last field, so a structure is returned just for an array that is
 * accounted for completely.
 */
#include "ResourceDecoder.h"

#include <stdexcept>

namespace testhost {

namespace {

// Holds a reference, so the array must outlive the reader; the strings and blocks handed out are
// copies. The position moves after need() has passed, which keeps it at or below the array's size.
class Reader {
public:
    explicit Reader(const std::vector<std::uint8_t>& bytes) : bytes(bytes) {}

    // Reads low byte first: 0x80 0x3E gives 0x80 + 0x3E * 256 = 16000. The width may be at most 4,
    // since a larger one would shift a 32-bit value by 32 or more.
    std::uint32_t number(int width)
    {
        need(width);
        std::uint32_t v = 0;
        for (int i = 0; i < width; ++i) v |= std::uint32_t(bytes[at + i]) << (8 * i);
        at += width;
        return v;
    }
    int u8() { return static_cast<int>(number(1)); }
    int u16() { return static_cast<int>(number(2)); }
    std::uint32_t u32() { return number(4); }
    std::string text(std::size_t length)
    {
        need(length);
        std::string s(bytes.begin() + at, bytes.begin() + at + length);
        at += length;
        return s;
    }
    Code code() { return text(4); }
    // The text follows its two-byte length directly, with no terminator or padding; length zero
    // gives an empty string.
    std::string string() { return text(static_cast<std::size_t>(u16())); }
    std::vector<std::uint8_t> block(std::size_t length)
    {
        need(length);
        std::vector<std::uint8_t> b(bytes.begin() + at, bytes.begin() + at + length);
        at += length;
        return b;
    }

    ResourceHeader header(const char* type)
    {
        ResourceHeader h;
        h.type = code();
        if (h.type != type) throw std::runtime_error("not a " + std::string(type) + " resource");
        h.id = u16();
        h.language = u16();
        return h;
    }
    void end() const
    {
        if (at != bytes.size()) throw std::runtime_error("bytes after the resource");
    }

private:
    void need(std::size_t n) const
    {
        // Subtracting cannot wrap, because the position does not exceed the size, whereas adding a
        // huge length to the position might.
        if (bytes.size() - at < n) throw std::runtime_error("resource ends early");
    }

    const std::vector<std::uint8_t>& bytes;
    std::size_t at = 0;
};

}  // namespace

Pipl decodePipl(const std::vector<std::uint8_t>& bytes)
{
    Reader r(bytes);
    Pipl pipl;
    pipl.header = r.header("PIPL");
    for (int count = r.u16(); count > 0; --count) {
        PiplProperty p;
        p.vendor = r.code();
        p.key = r.code();
        // The length is read first and checked in block() before memory is allocated, so a damaged
        // length such as 0xFFFFFFFF ends in the exception and not in a huge allocation.
        p.value = r.block(r.u32());
        pipl.properties.push_back(p);
    }
    r.end();
    return pipl;
}

Aete decodeAete(const std::vector<std::uint8_t>& bytes)
{
    Reader r(bytes);
    Aete aete;
    aete.header = r.header("AETE");
    aete.major = r.u8();
    aete.minor = r.u8();
    aete.language = r.u16();
    aete.script = r.u16();
    for (int suites = r.u16(); suites > 0; --suites) {
        AeteSuite suite;
        suite.name = r.string();
        suite.description = r.string();
        suite.id = r.code();
        suite.level = r.u16();
        suite.version = r.u16();
        for (int events = r.u16(); events > 0; --events) {
            AeteEvent e;
            e.name = r.string();
            e.description = r.string();
            e.eventClass = r.code();
            e.id = r.code();
            e.replyType = r.code();
            e.replyDescription = r.string();
            e.replyFlags = r.u16();
            e.directType = r.code();
            e.directDescription = r.string();
            e.directFlags = r.u16();
            for (int parameters = r.u16(); parameters > 0; --parameters) {
                AeteParameter p;
                p.name = r.string();
                // A parameter has its key and type between name and description, unlike suites and
                // events, where the description follows the name. Enumeration values also put
                // their code in between.
                p.key = r.code();
                p.type = r.code();
                p.description = r.string();
                p.flags = r.u16();
                e.parameters.push_back(p);
            }
            suite.events.push_back(e);
        }
        aete.suites.push_back(suite);
    }
    // These two are read as plain counts with no entries behind them, so the enumeration count
    // follows at once.
    aete.classes = r.u16();
    aete.comparisons = r.u16();
    for (int enumerations = r.u16(); enumerations > 0; --enumerations) {
        AeteEnumeration e;
        e.id = r.code();
        for (int values = r.u16(); values > 0; --values) {
            AeteEnumValue v;
            v.name = r.string();
            v.id = r.code();
            v.description = r.string();
            e.values.push_back(v);
        }
        aete.enumerations.push_back(e);
    }
    r.end();
    return aete;
}

}  // namespace testhost
