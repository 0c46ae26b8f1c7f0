// Embedded colour profiles as the loader meets them: the input is a profile
// read by iccProfileVersion and by isSRGBProfile, whose structural check
// decides whether lcms2 opens it at all.
#include <QByteArray>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "FuzzSupport.h"
#include "pipeline/IccProfile.h"

namespace {

void check(bool condition)
{
    if (!condition) std::abort();
}

constexpr std::size_t headerSize = 128;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > std::size_t(64 << 20)) return 0;
    // A buffer of exactly the input's length, so any read past it is caught
    // (a QByteArray keeps a terminating zero beyond its bytes).
    const std::unique_ptr<char[]> exact(new char[size ? size : 1]);
    if (size) std::memcpy(exact.get(), data, size);
    const int length = static_cast<int>(size);
    const QByteArray profile(exact.get(), length);

    const bool srgb = isSRGBProfile(exact.get(), length);
    check(srgb == isSRGBProfile(profile));
    const int version = iccProfileVersion(profile);
    check(version >= 0 && version <= 165);
    if (size < headerSize) {
        // Too short for a header: nothing to convert and no version to pick a
        // working profile by.
        check(!srgb);
        check(version == 0);
    }
    return 0;
}
