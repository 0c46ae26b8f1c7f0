#pragma once
// The test side of the fake compute plug-ins (tests/backend/fakes): where
// each built module is and the record it keeps.

#include <string>

#include "backend/fakes/FakePlugin.h"

// The built module of a fake, by its name ("FastAWrapper").
std::string fakePluginPath(const std::string& name);

// The record of a fake module. Loading a link to the same file gives the same
// module, so this is the record the plug-in manager's plug-in uses. Throws
// std::runtime_error when the module or its export is missing.
FakePluginState& fakePluginState(const std::string& name);
