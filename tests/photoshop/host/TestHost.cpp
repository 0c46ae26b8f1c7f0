#include "TestHost.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

// The layer leaves these opaque; the test host is the only one that looks inside.
struct HostHandleData {
    std::vector<char> bytes;
    int locks = 0;
    bool disposed = false;
};

struct ReadDescriptorTokenData {
    std::vector<testhost::DescriptorItem> items;
    std::size_t next = 0;
    // The item of the last getKeyProc; null before the first.
    const testhost::DescriptorItem* currentItem = nullptr;
};

struct WriteDescriptorTokenData {
    std::vector<testhost::DescriptorItem> items;
};

namespace testhost {

namespace {

TestHost* currentHost = nullptr;

TestHost& host()
{
    if (!currentHost) throw std::logic_error("a host procedure was called with no test host alive");
    return *currentHost;
}

// A descriptor's bytes: one fixed-size record per item.
struct EncodedItem {
    std::uint32_t key, type, enumType, enumValue;
    std::int32_t integer;
    std::uint32_t boolean;
    double number;
};

std::vector<char> encode(const std::vector<DescriptorItem>& items)
{
    std::vector<char> bytes(items.size() * sizeof(EncodedItem));
    for (std::size_t i = 0; i < items.size(); ++i) {
        const DescriptorItem& item = items[i];
        const EncodedItem encoded{
            item.key, item.type, item.enumType, item.enumValue, item.integer, item.boolean ? 1u : 0u, item.number};
        std::memcpy(bytes.data() + i * sizeof(EncodedItem), &encoded, sizeof(EncodedItem));
    }
    return bytes;
}

std::vector<DescriptorItem> decode(const std::vector<char>& bytes)
{
    std::vector<DescriptorItem> items(bytes.size() / sizeof(EncodedItem));
    for (std::size_t i = 0; i < items.size(); ++i) {
        EncodedItem encoded;
        std::memcpy(&encoded, bytes.data() + i * sizeof(EncodedItem), sizeof(EncodedItem));
        items[i] = {encoded.key,          encoded.type,     encoded.integer,  encoded.number,
                    encoded.boolean != 0, encoded.enumType, encoded.enumValue};
    }
    return items;
}

// The procedures the records point to.
HostHandle newHandle(std::int32_t size)
{
    host().count("newProc");
    if (host().handles().failNew || size < 0) return nullptr;
    return host().handles().make(std::vector<char>(static_cast<std::size_t>(size), 0));
}
void disposeHandle(HostHandle handle)
{
    host().count("disposeProc");
    host().handles().dispose(handle);
}
char* lockHandle(HostHandle handle, bool)
{
    host().count("lockProc");
    return host().handles().lock(handle);
}
void unlockHandle(HostHandle handle)
{
    host().count("unlockProc");
    host().handles().unlock(handle);
}

std::int16_t setProperty(std::uint32_t signature, std::uint32_t key, std::int32_t index, std::intptr_t simple,
                         HostHandle complex)
{
    host().count("setPropertyProc");
    host().propertyCalls.push_back({signature, key, index, simple, complex});
    return 0;
}

std::int16_t advanceState()
{
    host().count("advanceState");
    return host().serve();
}

ReadDescriptorToken openReadDescriptor(HostHandle descriptor, const DescriptorKeyID* expected)
{
    host().count("openReadDescriptorProc");
    return host().openRead(descriptor, expected);
}
std::int16_t closeReadDescriptor(ReadDescriptorToken token)
{
    host().count("closeReadDescriptorProc");
    return host().closeRead(token);
}
bool getKey(ReadDescriptorToken token, DescriptorKeyID* key, DescriptorTypeID* type, std::int32_t* flags)
{
    host().count("getKeyProc");
    if (!token || token->next >= token->items.size()) return false;
    token->currentItem = &token->items[token->next++];
    if (key) *key = token->currentItem->key;
    if (type) *type = token->currentItem->type;
    if (flags) *flags = 0;
    return true;
}
// The current item when it has the type asked for.
const DescriptorItem* currentOf(ReadDescriptorToken token, DescriptorTypeID type)
{
    if (!token || !token->currentItem || token->currentItem->type != type) return nullptr;
    return token->currentItem;
}
std::int16_t getInteger(ReadDescriptorToken token, std::int32_t* value)
{
    host().count("getIntegerProc");
    const DescriptorItem* item = currentOf(token, descriptorTypeInteger);
    if (!item || !value) return typeMismatchError;
    *value = item->integer;
    return 0;
}
std::int16_t getFloat(ReadDescriptorToken token, double* value)
{
    host().count("getFloatProc");
    const DescriptorItem* item = currentOf(token, descriptorTypeFloat);
    if (!item || !value) return typeMismatchError;
    *value = item->number;
    return 0;
}
std::int16_t getBoolean(ReadDescriptorToken token, bool* value)
{
    host().count("getBooleanProc");
    const DescriptorItem* item = currentOf(token, descriptorTypeBoolean);
    if (!item || !value) return typeMismatchError;
    *value = item->boolean;
    return 0;
}
std::int16_t getEnumerated(ReadDescriptorToken token, DescriptorEnumID* value)
{
    host().count("getEnumeratedProc");
    const DescriptorItem* item = currentOf(token, descriptorTypeEnumerated);
    if (!item || !value) return typeMismatchError;
    *value = item->enumValue;
    return 0;
}

WriteDescriptorToken openWriteDescriptor()
{
    host().count("openWriteDescriptorProc");
    return host().openWrite();
}
std::int16_t closeWriteDescriptor(WriteDescriptorToken token, HostHandle* descriptor)
{
    host().count("closeWriteDescriptorProc");
    return host().closeWrite(token, descriptor);
}
std::int16_t putInteger(WriteDescriptorToken token, DescriptorKeyID key, std::int32_t value)
{
    host().count("putIntegerProc");
    if (!token) return requestError;
    token->items.push_back(DescriptorItem::ofInteger(key, value));
    return 0;
}
std::int16_t putFloat(WriteDescriptorToken token, DescriptorKeyID key, const double* value)
{
    host().count("putFloatProc");
    if (!token || !value) return requestError;
    token->items.push_back(DescriptorItem::ofFloat(key, *value));
    return 0;
}
std::int16_t putBoolean(WriteDescriptorToken token, DescriptorKeyID key, bool value)
{
    host().count("putBooleanProc");
    if (!token) return requestError;
    token->items.push_back(DescriptorItem::ofBoolean(key, value));
    return 0;
}
std::int16_t putEnumerated(WriteDescriptorToken token, DescriptorKeyID key, DescriptorEnumTypeID type,
                           DescriptorEnumID value)
{
    host().count("putEnumeratedProc");
    if (!token) return requestError;
    token->items.push_back(DescriptorItem::ofEnum(key, type, value));
    return 0;
}

std::int32_t getSize(HostHandle handle)
{
    host().count("GetSize");
    HandleStore& store = host().handles();
    if (store.reportedSize != -100000) return store.reportedSize;
    std::vector<char>* bytes = store.bytes(handle);
    if (!bytes) {
        ++store.misuses;
        return 0;
    }
    return static_cast<std::int32_t>(bytes->size());
}
void setLock(HostHandle handle, bool lock, char** address, bool* oldLock)
{
    host().count("SetLock");
    HandleStore& store = host().handles();
    if (oldLock) *oldLock = store.lockCount(handle) > 0;
    if (lock) {
        char* locked = store.lock(handle);
        if (address) *address = locked;
    } else {
        store.unlock(handle);
    }
}
const HandleSuite handleSuite{getSize, setLock};

std::int32_t acquireSuite(const char* name, std::int32_t version, const void** suite)
{
    host().count("AcquireSuite");
    if (host().acquireSuiteError) return host().acquireSuiteError;
    if (!name || !suite || std::strcmp(name, handleSuiteName) != 0 || version != handleSuiteVersion)
        return static_cast<std::int32_t>(hostErrorParameter);
    *suite = &handleSuite;
    return 0;
}

void enableWindow(void* context, void*, bool enable)
{
    auto* self = static_cast<TestHost*>(context);
    self->count("enableWindow");
    self->windowCalls.push_back(enable ? "enable" : "disable");
}
void setForegroundWindow(void* context, void*)
{
    auto* self = static_cast<TestHost*>(context);
    self->count("setForegroundWindow");
    self->windowCalls.push_back("foreground");
}

int planesOf(ImageKind kind)
{
    switch (kind) {
    case ImageKind::Rgb: return 3;
    case ImageKind::RgbAlpha: return 4;
    case ImageKind::Gray: return 1;
    case ImageKind::Cmyk: return 4;
    case ImageKind::Duotone: return 1;
    case ImageKind::Multichannel5: return 5;
    }
    return 0;
}

std::int16_t modeOf(ImageKind kind, int depth)
{
    const bool wide = depth > 8;
    switch (kind) {
    case ImageKind::Rgb:
    case ImageKind::RgbAlpha: return depth == 32 ? hostModeRgb96 : wide ? hostModeRgb48 : hostModeRgb;
    case ImageKind::Gray: return depth == 32 ? hostModeGray32 : wide ? hostModeGray16 : hostModeGrayScale;
    case ImageKind::Cmyk: return wide ? hostModeCmyk64 : hostModeCmyk;
    case ImageKind::Duotone: return wide ? hostModeDuotone16 : hostModeDuotone;
    case ImageKind::Multichannel5: return wide ? hostModeMultichannel16 : hostModeMultichannel;
    }
    return 0;
}

}  // namespace

DescriptorItem DescriptorItem::ofInteger(DescriptorKeyID key, std::int32_t value)
{
    DescriptorItem item;
    item.key = key;
    item.type = descriptorTypeInteger;
    item.integer = value;
    return item;
}
DescriptorItem DescriptorItem::ofFloat(DescriptorKeyID key, double value)
{
    DescriptorItem item;
    item.key = key;
    item.type = descriptorTypeFloat;
    item.number = value;
    return item;
}
DescriptorItem DescriptorItem::ofBoolean(DescriptorKeyID key, bool value)
{
    DescriptorItem item;
    item.key = key;
    item.type = descriptorTypeBoolean;
    item.boolean = value;
    return item;
}
DescriptorItem DescriptorItem::ofEnum(DescriptorKeyID key, DescriptorEnumTypeID type, DescriptorEnumID value)
{
    DescriptorItem item;
    item.key = key;
    item.type = descriptorTypeEnumerated;
    item.enumType = type;
    item.enumValue = value;
    return item;
}

HandleStore::HandleStore() = default;
HandleStore::~HandleStore() = default;

HostHandle HandleStore::make(const std::vector<char>& bytes)
{
    all.push_back(std::make_unique<HostHandleData>());
    all.back()->bytes = bytes;
    return all.back().get();
}

std::vector<char>* HandleStore::bytes(HostHandle handle)
{
    for (auto& data : all)
        if (data.get() == handle) return data->disposed ? nullptr : &data->bytes;
    return nullptr;
}

bool HandleStore::isLive(HostHandle handle) const
{
    return std::any_of(all.begin(), all.end(),
                       [&](const auto& data) { return data.get() == handle && !data->disposed; });
}

int HandleStore::liveCount() const
{
    return static_cast<int>(std::count_if(all.begin(), all.end(), [](const auto& data) { return !data->disposed; }));
}

int HandleStore::lockCount(HostHandle handle) const
{
    return isLive(handle) ? handle->locks : 0;
}

void HandleStore::dispose(HostHandle handle)
{
    if (!isLive(handle)) {
        ++misuses;
        return;
    }
    handle->disposed = true;
    handle->bytes.clear();
    handle->bytes.shrink_to_fit();
}

char* HandleStore::lock(HostHandle handle)
{
    if (!isLive(handle)) {
        ++misuses;
        return nullptr;
    }
    if (failLock) return nullptr;
    ++handle->locks;
    // A zero-size handle still has an address.
    if (handle->bytes.empty()) handle->bytes.reserve(1);
    return handle->bytes.data();
}

void HandleStore::unlock(HostHandle handle)
{
    if (!isLive(handle) || handle->locks == 0) {
        ++misuses;
        return;
    }
    --handle->locks;
}

TestHost::TestHost(const ImageShape& shape) : imageShape(shape), planeCount(planesOf(shape.kind))
{
    if (currentHost) throw std::logic_error("only one test host may exist at a time");
    if (shape.depth != 8 && shape.depth != 16 && shape.depth != 32) throw std::invalid_argument("depth 8, 16 or 32");
    const std::size_t bytes = static_cast<std::size_t>(rowBytes()) * static_cast<std::size_t>(shape.height);
    input.assign(static_cast<std::size_t>(planeCount), std::vector<std::uint8_t>(bytes, 0));
    output = input;

    handleProcs = {newHandle, disposeHandle, lockHandle, unlockHandle};
    propertyProcs.setPropertyProc = setProperty;
    readProcs = {openReadDescriptor, closeReadDescriptor, getKey, getInteger, getFloat, getBoolean, getEnumerated};
    writeProcs = {openWriteDescriptor, closeWriteDescriptor, putInteger, putFloat, putBoolean, putEnumerated};
    descriptorParameters.readDescriptorProcs = &readProcs;
    descriptorParameters.writeDescriptorProcs = &writeProcs;
    basicSuite.AcquireSuite = acquireSuite;
    platformData = {reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x1234)), this, enableWindow,
                    setForegroundWindow};

    bigDocument.imageSize32 = {shape.width, shape.height};
    bigDocument.wholeSize32 = {shape.width, shape.height};

    filterRecord.handleProcs = &handleProcs;
    filterRecord.propertyProcs = &propertyProcs;
    filterRecord.platformData = &platformData;
    filterRecord.sSPBasic = &basicSuite;
    filterRecord.bigDocumentData = shape.bigDocument ? &bigDocument : nullptr;
    filterRecord.descriptorParameters = &descriptorParameters;
    filterRecord.depth = static_cast<std::int16_t>(shape.depth);
    filterRecord.imageMode = modeOf(shape.kind, shape.depth);
    filterRecord.planes = static_cast<std::int16_t>(planeCount);
    filterRecord.advanceState = advanceState;
    about.sSPBasic = &basicSuite;
    about.platformData = &platformData;
    currentHost = this;
}

TestHost::~TestHost()
{
    currentHost = nullptr;
}

TestHost* TestHost::current()
{
    return currentHost;
}

int TestHost::sampleSize() const
{
    return imageShape.depth / 8;
}

int TestHost::rowBytes() const
{
    return imageShape.width * sampleSize() + imageShape.rowPadding;
}

void* TestHost::at(std::vector<std::uint8_t>& plane, int row, int column)
{
    return plane.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(rowBytes()) +
           static_cast<std::size_t>(column) * static_cast<std::size_t>(sampleSize());
}

double TestHost::read(const std::vector<std::uint8_t>& plane, int row, int column) const
{
    const std::uint8_t* p = plane.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(rowBytes()) +
                            static_cast<std::size_t>(column) * static_cast<std::size_t>(sampleSize());
    switch (imageShape.depth) {
    case 8: return *p;
    case 16: {
        std::uint16_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    default: {
        float v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    }
}

void TestHost::setSample(int plane, int row, int column, double value)
{
    for (auto* planes : {&input, &output}) {
        void* p = at((*planes)[static_cast<std::size_t>(plane)], row, column);
        switch (imageShape.depth) {
        case 8: *static_cast<std::uint8_t*>(p) = static_cast<std::uint8_t>(value); break;
        case 16: {
            const auto v = static_cast<std::uint16_t>(value);
            std::memcpy(p, &v, sizeof v);
            break;
        }
        default: {
            const auto v = static_cast<float>(value);
            std::memcpy(p, &v, sizeof v);
            break;
        }
        }
    }
}

double TestHost::sample(int plane, int row, int column) const
{
    return read(input[static_cast<std::size_t>(plane)], row, column);
}

double TestHost::outputSample(int plane, int row, int column) const
{
    return read(output[static_cast<std::size_t>(plane)], row, column);
}

void TestHost::fillPattern()
{
    for (int p = 0; p < planeCount; ++p)
        for (int r = 0; r < imageShape.height; ++r)
            for (int c = 0; c < imageShape.width; ++c) {
                const int n = (p * 7919 + r * 131 + c * 17) % 251;
                switch (imageShape.depth) {
                case 8: setSample(p, r, c, n); break;
                case 16: setSample(p, r, c, n * 130); break;
                default: setSample(p, r, c, n / 250.0); break;
                }
            }
}

HostHandle TestHost::makeDescriptor(const std::vector<DescriptorItem>& items)
{
    return handleStore.make(encode(items));
}

std::vector<DescriptorItem> TestHost::descriptorItems(HostHandle descriptor)
{
    std::vector<char>* bytes = handleStore.bytes(descriptor);
    return bytes ? decode(*bytes) : std::vector<DescriptorItem>{};
}

void TestHost::setIccProfile(const std::vector<char>& bytes, std::int32_t declaredSize)
{
    filterRecord.canUseICCProfiles = true;
    filterRecord.iCCprofileData = handleStore.make(bytes);
    filterRecord.iCCprofileSize = declaredSize;
}

void TestHost::failAdvanceStateAt(int call, std::int16_t code)
{
    failingCall = calls("advanceState") + call;
    failingCode = code;
}

void TestHost::removeBasicSuite()
{
    filterRecord.sSPBasic = nullptr;
    about.sSPBasic = nullptr;
}

int TestHost::calls(const std::string& procedure) const
{
    auto found = counters.find(procedure);
    return found == counters.end() ? 0 : found->second;
}

std::int16_t TestHost::serve()
{
    if (failingCall && calls("advanceState") == failingCall) return failingCode;
    const bool wide = filterRecord.bigDocumentData && filterRecord.bigDocumentData->PluginUsing32BitCoordinates;
    auto rectOf = [&](const HostRect& narrow, const HostRect32& broad) {
        return wide ? broad : HostRect32{narrow.top, narrow.left, narrow.bottom, narrow.right};
    };
    // Points data at the rectangle's first sample of the one requested plane;
    // null for an empty rectangle; false for a request the image cannot serve.
    auto place = [&](const HostRect32& rect, int lo, int hi, std::vector<std::vector<std::uint8_t>>& planes,
                     void*& data, std::int32_t& stride, int& served) {
        served = -1;
        data = nullptr;
        stride = 0;
        if (rect.bottom <= rect.top || rect.right <= rect.left) return true;
        if (lo != hi || lo < 0 || lo >= planeCount) return false;
        if (rect.top < 0 || rect.left < 0 || rect.bottom > imageShape.height || rect.right > imageShape.width)
            return false;
        data = at(planes[static_cast<std::size_t>(lo)], rect.top, rect.left);
        stride = rowBytes();
        served = lo;
        return true;
    };
    int in = -1, out = -1;
    if (!place(rectOf(filterRecord.inRect, bigDocument.inRect32), filterRecord.inLoPlane, filterRecord.inHiPlane, input,
               filterRecord.inData, filterRecord.inRowBytes, in))
        return requestError;
    if (!place(rectOf(filterRecord.outRect, bigDocument.outRect32), filterRecord.outLoPlane, filterRecord.outHiPlane,
               output, filterRecord.outData, filterRecord.outRowBytes, out))
        return requestError;
    requests.push_back("in " + std::to_string(in) + " out " + std::to_string(out));
    return 0;
}

ReadDescriptorToken TestHost::openRead(HostHandle descriptor, const DescriptorKeyID* expected)
{
    lastExpectedKeys.clear();
    for (const DescriptorKeyID* key = expected; key && *key; ++key) lastExpectedKeys.push_back(*key);
    std::vector<char>* bytes = handleStore.bytes(descriptor);
    if (failOpenRead || !bytes) return nullptr;
    readTokens.push_back(std::make_unique<ReadDescriptorTokenData>());
    readTokens.back()->items = decode(*bytes);
    return readTokens.back().get();
}

namespace {

// Removes token from the open ones; false when it is not open.
template <typename Data>
bool closeToken(std::vector<std::unique_ptr<Data>>& tokens, Data* token, std::unique_ptr<Data>& closed)
{
    auto found = std::find_if(tokens.begin(), tokens.end(), [&](const auto& t) { return t.get() == token; });
    if (found == tokens.end()) return false;
    closed = std::move(*found);
    tokens.erase(found);
    return true;
}

}  // namespace

std::int16_t TestHost::closeRead(ReadDescriptorToken token)
{
    std::unique_ptr<ReadDescriptorTokenData> closed;
    if (!closeToken(readTokens, token, closed)) return requestError;
    return closeReadResult;
}

WriteDescriptorToken TestHost::openWrite()
{
    if (failOpenWrite) return nullptr;
    writeTokens.push_back(std::make_unique<WriteDescriptorTokenData>());
    return writeTokens.back().get();
}

std::int16_t TestHost::closeWrite(WriteDescriptorToken token, HostHandle* descriptor)
{
    std::unique_ptr<WriteDescriptorTokenData> closed;
    if (!closeToken(writeTokens, token, closed)) return requestError;
    if (descriptor) *descriptor = makeDescriptor(closed->items);
    return 0;
}

}  // namespace testhost
