#include "pipeline/IccProfile.h"

#include <lcms2.h>

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "core/UILog.h"

namespace {

constexpr int headerSize = 128;

std::uint32_t bigEndian32(const unsigned char* bytes)
{
    return (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) | (std::uint32_t(bytes[2]) << 8) |
           std::uint32_t(bytes[3]);
}

// The structural checks a profile must pass before its fields mean anything:
// the size field is the byte count, the file signature is in place and every
// tag lies inside the bytes.
bool isWellFormed(const unsigned char* bytes, std::uint64_t size)
{
    if (size < headerSize + 4) return false;
    if (bigEndian32(bytes) != size) return false;
    if (bigEndian32(bytes + 36) != 0x61637370) return false;  // 'acsp'
    const std::uint64_t tagCount = bigEndian32(bytes + headerSize);
    if (headerSize + 4 + tagCount * 12 > size) return false;
    for (std::uint64_t i = 0; i < tagCount; ++i) {
        const unsigned char* entry = bytes + headerSize + 4 + i * 12;
        const std::uint64_t offset = bigEndian32(entry + 4);
        const std::uint64_t length = bigEndian32(entry + 8);
        if (offset < headerSize || offset + length > size) return false;
        // lcms2 allocates what a multi-language description's record count
        // asks before reading a record, so a few hundred bytes could cost
        // gigabytes and seconds: the records must fit the tag.
        if (bigEndian32(entry) == 0x64657363 && length >= 8 &&
            bigEndian32(bytes + offset) == 0x6D6C7563) {  // 'desc', 'mluc'
            if (length < 16) return false;
            const std::uint64_t records = bigEndian32(bytes + offset + 8);
            if (16 + records * 12 > length) return false;
        }
    }
    return true;
}

struct ContextDeleter {
    void operator()(cmsContext context) const { cmsDeleteContext(context); }
};
struct ProfileDeleter {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};

void silentLog(cmsContext, cmsUInt32Number, const char*) {}

// Every localised entry of the description, one after the other.
std::wstring descriptionText(cmsHPROFILE profile)
{
    const auto* mlu = static_cast<const cmsMLU*>(cmsReadTag(profile, cmsSigProfileDescriptionTag));
    if (!mlu) return {};
    std::wstring text;
    const cmsUInt32Number count = cmsMLUtranslationsCount(mlu);
    for (cmsUInt32Number i = 0; i < count; ++i) {
        char language[3] = {0, 0, 0}, country[3] = {0, 0, 0};
        if (!cmsMLUtranslationsCodes(mlu, i, language, country)) continue;
        const cmsUInt32Number bytes = cmsMLUgetWide(mlu, language, country, nullptr, 0);
        if (bytes == 0) continue;
        std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 1, L'\0');
        cmsMLUgetWide(mlu, language, country, buffer.data(), bytes);
        text += buffer.data();
        text += L'\n';
    }
    if (count == 0) {
        // A v2 text description carries its text without a language.
        const cmsUInt32Number bytes = cmsMLUgetWide(mlu, cmsNoLanguage, cmsNoCountry, nullptr, 0);
        if (bytes) {
            std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 1, L'\0');
            cmsMLUgetWide(mlu, cmsNoLanguage, cmsNoCountry, buffer.data(), bytes);
            text += buffer.data();
        }
    }
    return text;
}

}  // namespace

bool isSRGBProfile(const char* bytes, int size)
{
    if (!bytes || size <= 0) return false;
    const auto* raw = reinterpret_cast<const unsigned char*>(bytes);
    if (!isWellFormed(raw, static_cast<std::uint64_t>(size))) return false;

    // A context of our own keeps the library's complaints about foreign
    // profiles out of the process-wide error handler.
    std::unique_ptr<std::remove_pointer_t<cmsContext>, ContextDeleter> context(cmsCreateContext(nullptr, nullptr));
    if (!context) return false;
    cmsSetLogErrorHandlerTHR(context.get(), silentLog);
    std::unique_ptr<void, ProfileDeleter> profile(
        cmsOpenProfileFromMemTHR(context.get(), bytes, static_cast<cmsUInt32Number>(size)));
    if (!profile) return false;
    if (!cmsIsTag(profile.get(), cmsSigProfileDescriptionTag)) return false;
    const std::wstring description = descriptionText(profile.get());

    const bool d50 =
        bigEndian32(raw + 68) == 0xF6D6 && bigEndian32(raw + 72) == 0x10000 && bigEndian32(raw + 76) == 0xD32D;
    const std::uint32_t intent = bigEndian32(raw + 64);
    const bool rgb = bigEndian32(raw + 16) == 0x52474220;  // 'RGB '
    return d50 && intent <= 1 && rgb && description.find(L"sRGB IEC61966-2") != std::wstring::npos;
}

bool isSRGBProfile(const QByteArray& profile)
{
    return isSRGBProfile(profile.constData(), profile.size());
}

int iccProfileVersion(const QByteArray& profile)
{
    if (profile.size() < headerSize) {
        UILog(UILog::Error) << "ICC Profile too short for its header:" << std::to_string(profile.size()) << "bytes";
        return 0;
    }
    const auto byte8 = static_cast<unsigned char>(profile[8]);
    const auto byte9 = static_cast<unsigned char>(profile[9]);
    const int major = (byte8 & 0x0F) + (byte8 >> 4) * 10;
    const int minor = byte9 >> 4;
    const int revision = byte9 & 0x0F;
    UILog() << "ICC Profile embedded, version: " << std::to_string(major) << "." << std::to_string(minor) << "."
            << std::to_string(revision);
    return major;
}
