#pragma once
// The filter's scripting terms, declared once: the descriptor keys with their
// names, types and enumerations. The descriptor reader and writer and the
// terminology resource all read these tables, so a recorded action, the
// host's dictionary and the parameter block stay in step.

#include <array>
#include <cstdint>

#include "platform/HostFilterInterface.h"

namespace filterplugin {

struct ScriptEnumValue {
    const char* name;
    DescriptorEnumID id;
};

struct ScriptEnumeration {
    DescriptorEnumTypeID type;
    const ScriptEnumValue* values;
    int count;

    // The block's value of an enumerated key; a value not in the table is
    // read as the second entry rather than refused.
    int indexOf(DescriptorEnumID id) const;
    // The reverse; an index outside the table is written as the second entry.
    DescriptorEnumID idAt(int index) const;
};

extern const ScriptEnumeration psfSizeTerms;    // 'psFt': micro .. largest, index 0..4
extern const ScriptEnumeration algorithmTerms;  // 'alGr': lens+, motion+
extern const ScriptEnumeration qualityTerms;    // 'quAl': fast, quality, best

constexpr DescriptorKeyID keyPsfSize = fourCharCode("psfS");
constexpr DescriptorKeyID keyAlgorithm = fourCharCode("algR");
constexpr DescriptorKeyID keyQuality = fourCharCode("quaL");
constexpr DescriptorKeyID keySharpness = fourCharCode("shaP");
constexpr DescriptorKeyID keyChromaticAberrations = fourCharCode("chAb");
constexpr DescriptorKeyID keyDenoise = fourCharCode("deNo");
constexpr DescriptorKeyID keyDenoiseIntensity = fourCharCode("deIn");

struct ScriptKey {
    DescriptorKeyID key;
    const char* name;
    // The value type, or the enumeration's type for an enumerated key.
    DescriptorTypeID type;
    const ScriptEnumeration* enumeration;  // null unless enumerated
};

// In the order the writer puts them and the terminology lists them.
extern const std::array<ScriptKey, 7> scriptKeys;

// The scripting suite and event of the filter.
constexpr std::uint32_t scriptingSuite = fourCharCode("velS");
constexpr std::uint32_t scriptingEvent = fourCharCode("velP");

}  // namespace filterplugin
