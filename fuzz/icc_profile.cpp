// Embedded colour profiles as the loader meets them: the input is a profile
// read by iccProfileVersion and by isSRGBProfile, whose structural check
// decides whether lcms2 opens it at all.
#include <QByteArray>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#if defined(__SANITIZE_ADDRESS__)
#define VELK_WATCH_ALLOCATIONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELK_WATCH_ALLOCATIONS 1
#endif
#endif
#ifdef VELK_WATCH_ALLOCATIONS
// From the sanitizer runtime (g++ ships no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                         void (*)(const volatile void*));
#endif

#include "FuzzSupport.h"
#include "pipeline/IccProfile.h"

namespace {

void check(bool condition)
{
    if (!condition) std::abort();
}

constexpr std::size_t headerSize = 128;

// The largest single allocation since the last reset: checking a profile must
// not cost far more memory than the profile itself.
std::size_t largest = 0;
#ifdef VELK_WATCH_ALLOCATIONS
void onMalloc(const volatile void*, std::size_t size)
{
    if (size > largest) largest = size;
}
void onFree(const volatile void*) {}
#endif

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::setUp();
#ifdef VELK_WATCH_ALLOCATIONS
    __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree);
#endif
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

    largest = 0;
    const bool srgb = isSRGBProfile(exact.get(), length);
    check(largest <= 64 * size + (1u << 20));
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
