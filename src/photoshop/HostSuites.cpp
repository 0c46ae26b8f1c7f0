/*
 * Copies bytes out of host handles through a handle suite that is acquired on first use and
 * cached, so rememberBasicSuite must have run before readHostHandle.
 */
#include "photoshop/HostSuites.h"

namespace filterplugin {

namespace {

// Host thread only, like every call into the host.
BasicSuite* basic = nullptr;
// Acquired once and kept while the host's basic suite stays the same.
const HandleSuite* handleSuite = nullptr;

const HandleSuite& acquireHandleSuite()
{
    if (!basic || !basic->AcquireSuite) throw static_cast<std::uint32_t>(hostErrorParameter);
    if (handleSuite) return *handleSuite;
    const void* suite = nullptr;
    const std::int32_t error = basic->AcquireSuite(handleSuiteName, handleSuiteVersion, &suite);
    // The host's signed code is thrown unsigned: -1 arrives as 4294967295.
    if (error) throw static_cast<std::uint32_t>(error);
    if (!suite) throw static_cast<std::uint32_t>(hostErrorParameter);
    handleSuite = static_cast<const HandleSuite*>(suite);
    return *handleSuite;
}

}  // namespace

void rememberBasicSuite(BasicSuite* basicSuite)
{
    // Compared before basic is overwritten; a handle suite from another basic suite must not be
    // used again.
    if (basicSuite != basic) handleSuite = nullptr;
    basic = basicSuite;
}

BasicSuite* rememberedBasicSuite()
{
    return basic;
}

std::int16_t readHostHandle(HostHandle handle, QByteArray& bytes)
{
    const HandleSuite& suite = acquireHandleSuite();
    const std::int32_t size = suite.GetSize(handle);
    if (size <= 0) return hostResultHandleNotReadable;
    char* address = nullptr;
    suite.SetLock(handle, true, &address, nullptr);
    if (!address) return hostResultHandleNotReadable;
    // This constructor copies the bytes, so they stay valid after the unlock.
    bytes = QByteArray(address, size);
    suite.SetLock(handle, false, &address, nullptr);
    return 0;
}

}  // namespace filterplugin
