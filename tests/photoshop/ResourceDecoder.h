#pragma once
// The test host's reading of the plug-in's PiPL and AETE byte arrays, written
// from the encoding described in photoshop/PluginResources.h and sharing no
// code with the writer. Decoding fails (std::runtime_error) on a short
// array, trailing bytes or a wrong header.

#include <cstdint>
#include <string>
#include <vector>

namespace testhost {

// Four-character codes as text, so that failures read well.
using Code = std::string;

struct ResourceHeader {
    Code type;
    int id = 0;
    int language = 0;
};

struct PiplProperty {
    Code vendor;
    Code key;
    std::vector<std::uint8_t> value;
    std::string text() const { return std::string(value.begin(), value.end()); }
};

struct Pipl {
    ResourceHeader header;
    std::vector<PiplProperty> properties;
};

struct AeteParameter {
    std::string name;
    Code key;
    Code type;
    std::string description;
    int flags = 0;
};

struct AeteEvent {
    std::string name, description;
    Code eventClass, id;
    Code replyType;
    std::string replyDescription;
    int replyFlags = 0;
    Code directType;
    std::string directDescription;
    int directFlags = 0;
    std::vector<AeteParameter> parameters;
};

struct AeteSuite {
    std::string name, description;
    Code id;
    int level = 0, version = 0;
    std::vector<AeteEvent> events;
};

struct AeteEnumValue {
    std::string name;
    Code id;
    std::string description;
};

struct AeteEnumeration {
    Code id;
    std::vector<AeteEnumValue> values;
};

struct Aete {
    ResourceHeader header;
    int major = 0, minor = 0, language = 0, script = 0;
    std::vector<AeteSuite> suites;
    int classes = 0, comparisons = 0;
    std::vector<AeteEnumeration> enumerations;
};

Pipl decodePipl(const std::vector<std::uint8_t>& bytes);
Aete decodeAete(const std::vector<std::uint8_t>& bytes);

}  // namespace testhost
