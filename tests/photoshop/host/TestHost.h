#pragma once
// A host for the filter plug-in's tests: the records of the host-interface
// layer over an in-memory image, with a handle store, a descriptor store, the
// basic and handle suites, and a counter per procedure. One host at a time per
// process (the procedures reach it through a process-wide pointer); the host
// thread only, like a real host.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/HostFilterInterface.h"

namespace testhost {

// Plane layouts: RGB (3), RGB with transparency (4), gray (1), CMYK (4),
// one-plane duotone, five-plane multichannel.
enum class ImageKind { Rgb, RgbAlpha, Gray, Cmyk, Duotone, Multichannel5 };

struct ImageShape {
    int depth = 8;  // 8, 16 or 32 (float) bits per sample
    ImageKind kind = ImageKind::Rgb;
    int width = 4;
    int height = 3;
    // Bytes after each row, so that a reader must use the row stride.
    int rowPadding = 0;
    // Without it the record has no big-document block.
    bool bigDocument = true;
};

// The host's code for a request it cannot serve (planes or rectangle).
constexpr std::int16_t requestError = -50;
// The host's code when a descriptor value is read as the wrong type.
constexpr std::int16_t typeMismatchError = -1700;

// One typed key of a descriptor.
struct DescriptorItem {
    DescriptorKeyID key = 0;
    DescriptorTypeID type = 0;
    std::int32_t integer = 0;
    double number = 0;
    bool boolean = false;
    DescriptorEnumTypeID enumType = 0;
    DescriptorEnumID enumValue = 0;

    static DescriptorItem ofInteger(DescriptorKeyID key, std::int32_t value);
    static DescriptorItem ofFloat(DescriptorKeyID key, double value);
    static DescriptorItem ofBoolean(DescriptorKeyID key, bool value);
    static DescriptorItem ofEnum(DescriptorKeyID key, DescriptorEnumTypeID type, DescriptorEnumID value);
};

// Handles made by the host's procedures or by the test. Disposed handles are
// kept (marked) so that a second dispose or a late use is counted, not a crash.
class HandleStore {
public:
    HandleStore();
    ~HandleStore();
    HandleStore(const HandleStore&) = delete;
    HandleStore& operator=(const HandleStore&) = delete;

    HostHandle make(const std::vector<char>& bytes);
    // Null for a handle the store never made or has disposed of.
    std::vector<char>* bytes(HostHandle handle);
    bool isLive(HostHandle handle) const;
    int liveCount() const;
    // Locks minus unlocks.
    int lockCount(HostHandle handle) const;
    void dispose(HostHandle handle);
    char* lock(HostHandle handle);
    void unlock(HostHandle handle);

    // Calls on a handle that is unknown or disposed of.
    int misuses = 0;
    // newProc gives no handle; lockProc and SetLock give no address.
    bool failNew = false;
    bool failLock = false;
    // GetSize answers this instead of the real size, when set (>= 0 values
    // included; the default -100000 means "the real size").
    std::int32_t reportedSize = -100000;

private:
    std::vector<std::unique_ptr<HostHandleData>> all;
};

class TestHost {
public:
    explicit TestHost(const ImageShape& shape);
    ~TestHost();
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    FilterRecord& record() { return filterRecord; }
    AboutRecord& aboutRecord() { return about; }
    const ImageShape& shape() const { return imageShape; }
    int planes() const { return planeCount; }
    int sampleSize() const;
    int rowBytes() const;

    // Samples of the input image (what the host hands out) and of the output
    // planes (what the plug-in wrote; a copy of the input at the start). Gets
    // and sets in the host's range of the depth (float at 32 bits).
    void setSample(int plane, int row, int column, double value);
    double sample(int plane, int row, int column) const;
    double outputSample(int plane, int row, int column) const;
    // Fills every plane with a pattern that differs per plane, row and column.
    void fillPattern();
    // The raw plane storage, row padding included.
    const std::vector<std::uint8_t>& inputPlane(int plane) const { return input[plane]; }
    const std::vector<std::uint8_t>& outputPlane(int plane) const { return output[plane]; }

    HandleStore& handles() { return handleStore; }

    // Descriptors: handles of the store holding typed keys.
    HostHandle makeDescriptor(const std::vector<DescriptorItem>& items);
    std::vector<DescriptorItem> descriptorItems(HostHandle descriptor);
    // The host has no descriptor parameters, or no read or write procedures.
    void removeDescriptorParameters() { filterRecord.descriptorParameters = nullptr; }
    void removeReadProcs() { descriptorParameters.readDescriptorProcs = nullptr; }
    void removeWriteProcs() { descriptorParameters.writeDescriptorProcs = nullptr; }
    // What the close of a read token reports.
    std::int16_t closeReadResult = 0;
    // openRead/openWrite give no token.
    bool failOpenRead = false;
    bool failOpenWrite = false;
    // The expected-key list of the last read (without its zero end).
    std::vector<DescriptorKeyID> lastExpectedKeys;
    int openReadTokens() const { return static_cast<int>(readTokens.size()); }
    int openWriteTokens() const { return static_cast<int>(writeTokens.size()); }

    // The profile handle and the size the record claims.
    void setIccProfile(const std::vector<char>& bytes, std::int32_t declaredSize);

    // The n-th advanceState call (1-based, counted from now) fails with code.
    void failAdvanceStateAt(int call, std::int16_t code);
    // AcquireSuite fails with code; or the records carry no basic suite.
    std::int32_t acquireSuiteError = 0;
    void removeBasicSuite();

    // Calls per procedure, by its name in the layer ("advanceState",
    // "newProc", "GetSize", "openReadDescriptorProc", "enableWindow", ...).
    int calls(const std::string& procedure) const;

    struct PropertyCall {
        std::uint32_t signature;
        std::uint32_t key;
        std::int32_t index;
        std::intptr_t simpleProperty;
        HostHandle complexProperty;
    };
    std::vector<PropertyCall> propertyCalls;
    // "disable", "enable", "foreground" in the order the plug-in asked.
    std::vector<std::string> windowCalls;
    // Served requests, one line each: "in <plane> out <plane>" (-1: none).
    std::vector<std::string> requests;

    // The host of the procedures; null when none exists.
    static TestHost* current();

    // For the procedures.
    void count(const char* procedure) { ++counters[procedure]; }
    std::int16_t serve();
    ReadDescriptorToken openRead(HostHandle descriptor, const DescriptorKeyID* expected);
    std::int16_t closeRead(ReadDescriptorToken token);
    WriteDescriptorToken openWrite();
    std::int16_t closeWrite(WriteDescriptorToken token, HostHandle* descriptor);

private:
    void* at(std::vector<std::uint8_t>& plane, int row, int column);
    double read(const std::vector<std::uint8_t>& plane, int row, int column) const;

    ImageShape imageShape;
    int planeCount = 0;
    std::vector<std::vector<std::uint8_t>> input, output;
    FilterRecord filterRecord;
    AboutRecord about;
    BigDocumentData bigDocument;
    DescriptorParameters descriptorParameters;
    HostHandleProcs handleProcs;
    HostPropertyProcs propertyProcs;
    ReadDescriptorProcs readProcs;
    WriteDescriptorProcs writeProcs;
    BasicSuite basicSuite;
    HostPlatformData platformData;
    HandleStore handleStore;
    std::map<std::string, int> counters;
    int failingCall = 0;
    std::int16_t failingCode = 0;
    // Tokens the plug-in has not closed yet.
    std::vector<std::unique_ptr<ReadDescriptorTokenData>> readTokens;
    std::vector<std::unique_ptr<WriteDescriptorTokenData>> writeTokens;
};

}  // namespace testhost
