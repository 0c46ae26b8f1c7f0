/*
 * Opens a fake module by name and returns the record it exports, remembering the pointer for later
 * calls.
 */
#include "FakePlugins.h"

#include <map>
#include <stdexcept>

#include "platform/DynamicLibrary.h"

std::string fakePluginPath(const std::string& name)
{
    return std::string(FAKE_PLUGIN_FOLDER) + "/" + name + ".so";
}

FakePluginState& fakePluginState(const std::string& name)
{
    static std::map<std::string, FakePluginState*> states;
    // A reference into the map: a throw below leaves the entry null, so the next call tries again.
    FakePluginState*& state = states[name];
    if (!state) {
        std::string error;
        void* module = dynamicLibrary::open(fakePluginPath(name), &error);
        if (!module) throw std::runtime_error(error);
        auto get = reinterpret_cast<FakePluginStateFunction>(dynamicLibrary::symbol(module, "fakePluginState"));
        if (!get) throw std::runtime_error(name + " has no state");
        state = get();
    }
    return *state;
}
