#pragma once
// The host-interface layer of the filter plug-in: the records, procedures,
// selectors, result codes and image modes through which a host image editor
// and the plug-in talk. Our own declarations of only what the plug-in uses;
// a host (or the test host) fills the records and the plug-in calls back
// through them, on the host's thread only. Plain C++, no Qt.

#include <cstdint>

// Four-character codes as one 32-bit value, first character in the high byte.
constexpr std::uint32_t fourCharCode(const char (&code)[5])
{
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[3]));
}

// Selectors of the plug-in entry; any other value is handled like continue.
enum HostSelector : std::int16_t {
    hostSelectorAbout = 0,
    hostSelectorParameters = 1,
    hostSelectorPrepare = 2,
    hostSelectorStart = 3,
    hostSelectorContinue = 4,
    hostSelectorFinish = 5,
};

// Results the plug-in hands to the host (0 success); the entry reports every
// non-zero one as hostResultFailed.
enum HostResult : std::int16_t {
    hostResultOk = 0,
    hostResultFailed = -1,
    hostResultUnknownKey = -19,
    hostResultNoMemory = -108,
    hostResultCancelled = -128,
    hostResultMissingParameter = -1715,
    hostResultNoParameterHandle = -30100,
    hostResultHandleNotReadable = -30900,
};

// What a failed suite lookup without a basic suite throws.
constexpr std::uint32_t hostErrorParameter = fourCharCode("Parm");

// Image modes: the three grayscale numbers are the host's; the rest are
// numbers of our own, since nothing here depends on their values.
enum HostImageMode : std::int16_t {
    hostModeGrayScale = 1,
    hostModeGray16 = 10,
    hostModeGray32 = 17,
    hostModeBitmap = 100,
    hostModeIndexed = 101,
    hostModeRgb = 102,
    hostModeRgb48 = 103,
    hostModeRgb96 = 104,
    hostModeCmyk = 105,
    hostModeCmyk64 = 106,
    hostModeHsl = 107,
    hostModeHsb = 108,
    hostModeMultichannel = 109,
    hostModeMultichannel16 = 110,
    hostModeDuotone = 111,
    hostModeDuotone16 = 112,
    hostModeLab = 113,
    hostModeLab48 = 114,
};

// An opaque block of host memory; only the host's procedures look inside.
struct HostHandleData;
using HostHandle = HostHandleData*;

struct HostRect {
    std::int16_t top = 0;
    std::int16_t left = 0;
    std::int16_t bottom = 0;
    std::int16_t right = 0;
};

struct HostRect32 {
    std::int32_t top = 0;
    std::int32_t left = 0;
    std::int32_t bottom = 0;
    std::int32_t right = 0;
};

struct HostSize32 {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// 16.16 fixed point.
using HostFixed = std::int32_t;
constexpr HostFixed hostFixedOne = 0x10000;

// Handle procedures of the filter record.
struct HostHandleProcs {
    // A new handle of size bytes, or null when the host has no memory.
    HostHandle (*newProc)(std::int32_t size) = nullptr;
    void (*disposeProc)(HostHandle handle) = nullptr;
    // The handle's bytes, locked until unlockProc; null on failure.
    char* (*lockProc)(HostHandle handle, bool moveHigh) = nullptr;
    void (*unlockProc)(HostHandle handle) = nullptr;
};

// Property procedures of the filter record.
struct HostPropertyProcs {
    std::int16_t (*setPropertyProc)(std::uint32_t signature, std::uint32_t key, std::int32_t index,
                                    std::intptr_t simpleProperty, HostHandle complexProperty) = nullptr;
};

// Descriptor reading and writing: a descriptor is a host handle holding typed
// keys; tokens are the host's and live from open to close.
using DescriptorKeyID = std::uint32_t;
using DescriptorTypeID = std::uint32_t;
using DescriptorEnumID = std::uint32_t;
using DescriptorEnumTypeID = std::uint32_t;
struct ReadDescriptorTokenData;
using ReadDescriptorToken = ReadDescriptorTokenData*;
struct WriteDescriptorTokenData;
using WriteDescriptorToken = WriteDescriptorTokenData*;

// Value types of descriptor keys.
constexpr DescriptorTypeID descriptorTypeInteger = fourCharCode("long");
constexpr DescriptorTypeID descriptorTypeFloat = fourCharCode("doub");
constexpr DescriptorTypeID descriptorTypeBoolean = fourCharCode("bool");
constexpr DescriptorTypeID descriptorTypeEnumerated = fourCharCode("enum");

struct ReadDescriptorProcs {
    // expectedKeys ends with a zero key; null when the host cannot read.
    ReadDescriptorToken (*openReadDescriptorProc)(HostHandle descriptor, const DescriptorKeyID* expectedKeys) = nullptr;
    // The reading's result.
    std::int16_t (*closeReadDescriptorProc)(ReadDescriptorToken token) = nullptr;
    // The next key and its type; false when there is none.
    bool (*getKeyProc)(ReadDescriptorToken token, DescriptorKeyID* key, DescriptorTypeID* type,
                       std::int32_t* flags) = nullptr;
    // The value of the key last returned by getKeyProc; 0 on success.
    std::int16_t (*getIntegerProc)(ReadDescriptorToken token, std::int32_t* value) = nullptr;
    std::int16_t (*getFloatProc)(ReadDescriptorToken token, double* value) = nullptr;
    std::int16_t (*getBooleanProc)(ReadDescriptorToken token, bool* value) = nullptr;
    std::int16_t (*getEnumeratedProc)(ReadDescriptorToken token, DescriptorEnumID* value) = nullptr;
};

struct WriteDescriptorProcs {
    // Null when the host cannot write.
    WriteDescriptorToken (*openWriteDescriptorProc)() = nullptr;
    // Ends the token and hands the new descriptor back in *descriptor.
    std::int16_t (*closeWriteDescriptorProc)(WriteDescriptorToken token, HostHandle* descriptor) = nullptr;
    std::int16_t (*putIntegerProc)(WriteDescriptorToken token, DescriptorKeyID key, std::int32_t value) = nullptr;
    std::int16_t (*putFloatProc)(WriteDescriptorToken token, DescriptorKeyID key, const double* value) = nullptr;
    std::int16_t (*putBooleanProc)(WriteDescriptorToken token, DescriptorKeyID key, bool value) = nullptr;
    std::int16_t (*putEnumeratedProc)(WriteDescriptorToken token, DescriptorKeyID key, DescriptorEnumTypeID type,
                                      DescriptorEnumID value) = nullptr;
};

// Play information: the dialog is to be displayed.
constexpr std::int16_t descriptorPlayDisplayDialog = 1;
// Record information: the dialog is optional.
constexpr std::int16_t descriptorRecordDialogOptional = 0;

struct DescriptorParameters {
    std::int16_t playInfo = 0;
    std::int16_t recordInfo = 0;
    HostHandle descriptor = nullptr;
    WriteDescriptorProcs* writeDescriptorProcs = nullptr;
    ReadDescriptorProcs* readDescriptorProcs = nullptr;
};

// The basic suite: the door to the host's further suites.
struct BasicSuite {
    // 0 and *suite set on success, else the host's error code.
    std::int32_t (*AcquireSuite)(const char* name, std::int32_t version, const void** suite) = nullptr;
};

// The host's handle suite, acquired through the basic suite.
constexpr const char* handleSuiteName = "Photoshop Handle Suite for Plug-ins";
constexpr std::int32_t handleSuiteVersion = 2;
struct HandleSuite {
    // The handle's size in bytes (0 or less: no readable handle).
    std::int32_t (*GetSize)(HostHandle handle) = nullptr;
    // Locks (lock true) and sets *address, or unlocks; *address null on
    // failure. oldLock may be null.
    void (*SetLock)(HostHandle handle, bool lock, char** address, bool* oldLock) = nullptr;
};

// The host's window: a Linux host has no window calls to make on its behalf,
// so it hands its own. Either callback may be null.
struct HostPlatformData {
    void* hostWindow = nullptr;
    void* context = nullptr;
    void (*enableWindow)(void* context, void* hostWindow, bool enable) = nullptr;
    void (*setForegroundWindow)(void* context, void* hostWindow) = nullptr;
};

// The block for images larger than 16-bit coordinates allow.
struct BigDocumentData {
    // 1 while the plug-in reads and writes the 32-bit rectangles below.
    std::int32_t PluginUsing32BitCoordinates = 0;
    HostSize32 imageSize32;
    HostRect32 inRect32;
    HostRect32 outRect32;
    HostSize32 wholeSize32;
};

// The record the host passes with every selector but about.
struct FilterRecord {
    HostHandle parameters = nullptr;
    HostHandleProcs* handleProcs = nullptr;
    HostPropertyProcs* propertyProcs = nullptr;
    HostPlatformData* platformData = nullptr;
    BasicSuite* sSPBasic = nullptr;
    BigDocumentData* bigDocumentData = nullptr;
    DescriptorParameters* descriptorParameters = nullptr;

    // The image: bits per sample, mode and plane count.
    std::int16_t depth = 0;
    std::int16_t imageMode = 0;
    std::int16_t planes = 0;

    // The request for the next advanceState: rectangles and planes.
    HostRect inRect;
    HostRect outRect;
    HostRect maskRect;
    std::int16_t inLoPlane = 0;
    std::int16_t inHiPlane = 0;
    std::int16_t outLoPlane = 0;
    std::int16_t outHiPlane = 0;
    // Value for areas outside the image, and the sampling rates.
    std::int16_t inputPadding = 0;
    std::int16_t maskPadding = 0;
    HostFixed inputRate = hostFixedOne;
    HostFixed maskRate = hostFixedOne;

    // What advanceState delivered: the first requested sample of each.
    void* inData = nullptr;
    std::int32_t inRowBytes = 0;
    void* outData = nullptr;
    std::int32_t outRowBytes = 0;

    // Delivers inData and outData for the current request; 0 on success.
    std::int16_t (*advanceState)() = nullptr;

    bool canUseICCProfiles = false;
    HostHandle iCCprofileData = nullptr;
    std::int32_t iCCprofileSize = 0;
};

// The record of the about selector.
struct AboutRecord {
    BasicSuite* sSPBasic = nullptr;
    HostPlatformData* platformData = nullptr;
};

// The plug-in's entry; the about selector passes an AboutRecord in place of
// the filter record.
using PluginMainProc = void (*)(std::int16_t selector, FilterRecord* record, std::intptr_t* data, std::int16_t* result);
// The name under which the entry is exported.
constexpr const char* pluginMainName = "PluginMain";
