#pragma once
// The filter's settings as the host keeps, records and replays them: the
// parameter block in the host's parameter handle, read from the scripting
// descriptor at start and written to it at finish. Host thread only.

#include <bit>
#include <cstddef>
#include <cstdint>

#include "platform/HostFilterInterface.h"

namespace filterplugin {

// Kept by the host between runs and with recorded actions, so its 24 bytes
// (little-endian) never change. The member initialisers are the defaults.
struct FilterParameters {
    std::int16_t psfSizeIndex = 2;  // 0..4, micro .. largest
    std::int16_t algorithm = 0;     // 0 lens, any other value motion
    std::int16_t quality = 0;       // 0 fast, 1 quality, 2 best
    std::uint8_t reserved0[2] = {};
    double sharpness = -0.95;
    std::uint8_t chromaticAberrations = 0;
    std::uint8_t denoise = 0;
    std::int16_t denoiseIntensity = 25;
    std::uint8_t reserved1[4] = {};
};
static_assert(std::endian::native == std::endian::little, "the block is stored as it lies in memory");
static_assert(sizeof(FilterParameters) == 24);
static_assert(offsetof(FilterParameters, sharpness) == 8);
static_assert(offsetof(FilterParameters, chromaticAberrations) == 16);
static_assert(offsetof(FilterParameters, denoiseIntensity) == 18);

// What a descriptor may set; values beyond are clamped.
constexpr int denoiseIntensityMin = 0;
constexpr int denoiseIntensityMax = 99;
constexpr double sharpnessMin = -3.5;
constexpr double sharpnessMax = -0.5;

// Fills the block from the record's descriptor, then disposes of the
// descriptor. *showDialog becomes showDialogDefault, then (once a token was
// opened) whether the play information asks for the dialog. Returns 0, the
// close procedure's result, or hostResultMissingParameter without a flag.
std::int16_t readScriptParameters(FilterRecord* record, FilterParameters* block, bool* showDialog,
                                  bool showDialogDefault = true);

// Replaces the record's descriptor by one built from the block. Returns 0,
// or hostResultMissingParameter when the host gives no write token.
std::int16_t writeScriptParameters(FilterRecord* record, const FilterParameters* block);

// The block's blur size index of a 'psfS' value ('psFs', 1, when unknown).
int psfSizeIndexFromEnum(DescriptorEnumID value);

}  // namespace filterplugin
