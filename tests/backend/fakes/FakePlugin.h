#pragma once
// What a fake compute plug-in was asked, and the device it describes. Each
// fake module holds one record; tests reach it through the module's
// "fakePluginState" export. Modules stay loaded, so the counts add up over a
// whole test run: tests compare against a count taken before.

#include <cstdint>

class ILogDelegate;
class ITransmitter;

struct FakePluginState {
    // Set by the test before loading: the one device's figures.
    std::uint64_t singlePrecisionFlops = 0;
    std::uint64_t doublePrecisionFlops = 0;
    bool supportsDouble = false;

    int initializeCalls = 0;
    int devicesCalls = 0;
    int createCalls = 0;
    int releaseCalls = 0;
    int hardwareDeleted = 0;
    ITransmitter* transmitter = nullptr;
    ILogDelegate* messageLog = nullptr;
    ILogDelegate* errorLog = nullptr;
    // The last createWorkflow's arguments.
    int vendorId = -1;
    int deviceId = -1;
    bool useDouble = false;
    int pixelType = -1;
};

using FakePluginStateFunction = FakePluginState* (*)();
