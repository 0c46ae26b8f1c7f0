#pragma once
// The host's suites as the plug-in reaches them: the basic-suite pointer the
// plug-in entry remembers at every call, and the reading of a host handle's
// bytes through the host's handle suite. Host thread only.

#include <QByteArray>
#include <cstdint>

#include "platform/HostFilterInterface.h"

namespace filterplugin {

// Kept by the plug-in entry from the record of each call; null before any.
// Another basic suite than the one kept drops the acquired handle suite.
void rememberBasicSuite(BasicSuite* basicSuite);
BasicSuite* rememberedBasicSuite();

// The handle's bytes into bytes: 0, or hostResultHandleNotReadable when the
// handle is empty or cannot be locked. The handle suite is acquired through
// the remembered basic suite once and kept; without one the code
// hostErrorParameter is thrown, and a failing AcquireSuite throws its code,
// both as std::uint32_t.
std::int16_t readHostHandle(HostHandle handle, QByteArray& bytes);

}  // namespace filterplugin
