#pragma once
// A fixture that loads the built plug-in as a program would (dlopen, its own
// copy of every library) and finds its exported entry; unloaded after each test.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "interface/IHardware.h"
#include "interface/ILogDelegate.h"
#include "interface/ITransmitter.h"
#include "support/Locations.h"

using InitializePlugin = IHardware* (*)(ITransmitter*, ILogDelegate*, ILogDelegate*);

class LoadedPluginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        module = dlopen(locations::computeWrapper().c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module, nullptr) << dlerror();
        initialize = reinterpret_cast<InitializePlugin>(dlsym(module, "initializePlugin"));
        ASSERT_NE(initialize, nullptr);
    }
    void TearDown() override
    {
        if (module) dlclose(module);
    }

    void* module = nullptr;
    InitializePlugin initialize = nullptr;
};
