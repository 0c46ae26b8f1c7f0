/*
 * Moves the filter's settings between a FilterParameters block and the host's action descriptor.
 * Reading walks the keys the host offers, and readKey stores each value it can read, so a field
 * without a usable value keeps what the caller put in the block. Writing builds a new descriptor
 * from the block and puts it in place of the old one. Both reach the host through callbacks in the
 * record, and both dispose of the old handle and clear its field, so that it is released once.
 */
#include "photoshop/ScriptParameters.h"

#include <algorithm>
#include <cmath>

#include "photoshop/ScriptingTerms.h"

namespace filterplugin {

namespace {

// The three enumerated fields; a value outside a table, read or written,
// is its second entry.
struct EnumeratedField {
    // The member pointer lets one table serve both directions: readKey stores through it and
    // writeScriptParameters loads through it.
    DescriptorKeyID key;
    const ScriptEnumeration* terms;
    std::int16_t FilterParameters::*field;
};
// A new enumerated setting needs a row here, its key in the expected list of readScriptParameters
// and its table in aeteResource.
constexpr EnumeratedField enumeratedFields[] = {
    {keyPsfSize, &psfSizeTerms, &FilterParameters::psfSizeIndex},
    {keyAlgorithm, &algorithmTerms, &FilterParameters::algorithm},
    {keyQuality, &qualityTerms, &FilterParameters::quality},
};

// The value is stored only when its read returned 0.
std::int16_t readKey(const ReadDescriptorProcs& procs, ReadDescriptorToken token, DescriptorKeyID key,
                     FilterParameters& block)
{
    // Enumerated keys return from inside this loop, so the switch below handles only the plain
    // values.
    for (const EnumeratedField& e : enumeratedFields) {
        if (e.key != key) continue;
        DescriptorEnumID value = 0;
        const std::int16_t result = procs.getEnumeratedProc(token, &value);
        if (result == 0) block.*e.field = static_cast<std::int16_t>(e.terms->indexOf(value));
        return result;
    }
    // Values are read into locals first, so a failed call leaves the block's field as it was.
    std::int16_t result = 0;
    std::int32_t integer = 0;
    double number = 0;
    bool flag = false;
    switch (key) {
    case keySharpness:
        result = procs.getFloatProc(token, &number);
        // A NaN would pass any clamp and reach the deconvolution.
        if (result == 0 && std::isfinite(number)) block.sharpness = std::clamp(number, sharpnessMin, sharpnessMax);
        break;
    case keyChromaticAberrations:
        result = procs.getBooleanProc(token, &flag);
        if (result == 0) block.chromaticAberrations = flag ? 1 : 0;
        break;
    case keyDenoise:
        result = procs.getBooleanProc(token, &flag);
        if (result == 0) block.denoise = flag ? 1 : 0;
        break;
    case keyDenoiseIntensity:
        // Clamped before narrowing: 100000 would wrap to a negative strength.
        result = procs.getIntegerProc(token, &integer);
        if (result == 0)
            block.denoiseIntensity =
                static_cast<std::int16_t>(std::clamp(integer, denoiseIntensityMin, denoiseIntensityMax));
        break;
    default: result = hostResultUnknownKey;
    }
    return result;
}

}  // namespace

int psfSizeIndexFromEnum(DescriptorEnumID value)
{
    return psfSizeTerms.indexOf(value);
}

std::int16_t readScriptParameters(FilterRecord* record, FilterParameters* block, bool* showDialog,
                                  bool showDialogDefault)
{
    // Both outputs are checked before either is touched. After that a missing record or descriptor
    // is no error: the caller's default decides about the dialog and the block stays unchanged.
    if (!showDialog || !block) return hostResultMissingParameter;
    *showDialog = showDialogDefault;
    DescriptorParameters* descriptor = record ? record->descriptorParameters : nullptr;
    if (!descriptor || !descriptor->readDescriptorProcs || !descriptor->descriptor) return hostResultOk;

    // 'deIn' is left out: it is present only when denoise is on.
    static constexpr DescriptorKeyID expected[] = {
        keyPsfSize, keyAlgorithm, keyQuality, keySharpness, keyChromaticAberrations, keyDenoise, 0};
    const ReadDescriptorProcs& procs = *descriptor->readDescriptorProcs;
    std::int16_t result = hostResultOk;
    // When the host gives no token, the block and the handle are left alone and the dialog still
    // follows playInfo.
    if (ReadDescriptorToken token = procs.openReadDescriptorProc(descriptor->descriptor, expected)) {
        DescriptorKeyID key = 0;
        DescriptorTypeID type = 0;
        std::int32_t flags = 0;
        // The first result other than hostResultOk ends the loop; fields stored before it keep
        // their new values.
        while (result == hostResultOk && procs.getKeyProc(token, &key, &type, &flags))
            result = readKey(procs, token, key, *block);
        result = procs.closeReadDescriptorProc(token);
        // The handle is released only after its token is closed. Clearing the field then keeps
        // writeScriptParameters from disposing of it a second time.
        if (record->handleProcs && record->handleProcs->disposeProc)
            record->handleProcs->disposeProc(descriptor->descriptor);
        descriptor->descriptor = nullptr;
    }
    *showDialog = descriptor->playInfo == descriptorPlayDisplayDialog;
    return result;
}

std::int16_t writeScriptParameters(FilterRecord* record, const FilterParameters* block)
{
    DescriptorParameters* descriptor = record ? record->descriptorParameters : nullptr;
    // Without write callbacks there is nothing to record, which counts as success even when block
    // is null.
    if (!descriptor || !descriptor->writeDescriptorProcs) return hostResultOk;
    if (!block) return hostResultMissingParameter;
    const WriteDescriptorProcs& procs = *descriptor->writeDescriptorProcs;
    WriteDescriptorToken token = procs.openWriteDescriptorProc();
    // Leaves before the old descriptor is touched, so the record still holds its handle.
    if (!token) return hostResultMissingParameter;

    // The host reports nothing the plug-in could act on here.
    for (const EnumeratedField& e : enumeratedFields)
        procs.putEnumeratedProc(token, e.key, e.terms->type, e.terms->idAt(block->*e.field));
    procs.putFloatProc(token, keySharpness, &block->sharpness);
    procs.putBooleanProc(token, keyChromaticAberrations, block->chromaticAberrations != 0);
    procs.putBooleanProc(token, keyDenoise, block->denoise != 0);
    // With denoise 0 and an intensity of 40, no intensity is written, and a later read leaves that
    // field at whatever its block already holds.
    if (block->denoise != 0) procs.putIntegerProc(token, keyDenoiseIntensity, std::int32_t(block->denoiseIntensity));

    // A first run has no descriptor to give back.
    if (descriptor->descriptor && record->handleProcs && record->handleProcs->disposeProc)
        record->handleProcs->disposeProc(descriptor->descriptor);
    // Cleared before the close, which receives the field's address for the new handle. If it
    // stores none, the field is null and not the handle just disposed of.
    descriptor->descriptor = nullptr;
    procs.closeWriteDescriptorProc(token, &descriptor->descriptor);
    descriptor->recordInfo = descriptorRecordDialogOptional;
    return hostResultOk;
}

}  // namespace filterplugin
