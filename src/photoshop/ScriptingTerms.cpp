/*
 * Holds the tables behind the scripting terms and converts between a descriptor's enumeration IDs
 * and the small indices kept in the parameter block. An index is a value's position in its table,
 * so both lookups work on the same array. Input outside a table ends at the second entry in either
 * direction, so neither lookup can report an error.
 */
#include "photoshop/ScriptingTerms.h"

namespace filterplugin {

namespace {

// The position is what gets stored: psfSizeIndex 2 means medium. Reordering the entries, or
// inserting one before the end, would change what existing recorded blocks mean.
constexpr ScriptEnumValue psfSizeValues[] = {{"micro", fourCharCode("psFm")},
                                             {"small", fourCharCode("psFs")},
                                             {"medium", fourCharCode("psfM")},
                                             {"large", fourCharCode("psfB")},
                                             {"largest", fourCharCode("psfL")}};
constexpr ScriptEnumValue algorithmValues[] = {{"lens+", fourCharCode("algL")}, {"motion+", fourCharCode("algM")}};
constexpr ScriptEnumValue qualityValues[] = {
    {"fast", fourCharCode("quaF")}, {"quality", fourCharCode("quaQ")}, {"best", fourCharCode("quaB")}};

// The second entry: small, motion+, quality.
constexpr int fallbackIndex = 1;

}  // namespace

int ScriptEnumeration::indexOf(DescriptorEnumID id) const
{
    for (int i = 0; i < count; ++i)
        if (values[i].id == id) return i;
    return fallbackIndex;
}

DescriptorEnumID ScriptEnumeration::idAt(int index) const
{
    return values[index >= 0 && index < count ? index : fallbackIndex].id;
}

// The counts are written by hand and bound both lookups, so they have to match the array lengths.
const ScriptEnumeration psfSizeTerms{fourCharCode("psFt"), psfSizeValues, 5};
const ScriptEnumeration algorithmTerms{fourCharCode("alGr"), algorithmValues, 2};
const ScriptEnumeration qualityTerms{fourCharCode("quAl"), qualityValues, 3};

const std::array<ScriptKey, 7> scriptKeys{{
    {keyPsfSize, "psf size", fourCharCode("psFt"), &psfSizeTerms},
    {keyAlgorithm, "algorithm", fourCharCode("alGr"), &algorithmTerms},
    {keyQuality, "speed vs. quality", fourCharCode("quAl"), &qualityTerms},
    {keySharpness, "sharpness", descriptorTypeFloat, nullptr},
    {keyChromaticAberrations, "chromatic aberrations", descriptorTypeBoolean, nullptr},
    {keyDenoise, "denoise", descriptorTypeBoolean, nullptr},
    {keyDenoiseIntensity, "denoise intensity", descriptorTypeInteger, nullptr},
}};

}  // namespace filterplugin
