#pragma once
// The device side of a compute plug-in, handed out by initializePlugin. The
// records' layout is shared with the programs that load the plug-in.

#include <cstdint>
#include <string>
#include <vector>

#include "interface/Status.h"

struct DeviceInfo {
    int id = 0;
    std::string name;
    std::string description;
    bool supportsDouble = false;
    std::uint64_t totalMemory = 0;
    std::uint64_t freeMemory = 0;
    std::uint64_t cores = 0;
    std::uint64_t singlePrecisionFlops = 0;
    std::uint64_t doublePrecisionFlops = 0;
};

struct VendorInfo {
    int id = 0;
    std::string shortName;
    std::string fullName;
    std::vector<DeviceInfo> devices;
};

struct PluginInfo {
    int id = 0;
    std::string name;
    std::string description;
    std::vector<VendorInfo> vendors;
};

// Called from the host's processing thread only, one call at a time.
class IHardware {
public:
    // The plug-in's one device, or an empty list with err filled in.
    virtual std::vector<PluginInfo> devices(Status& err) = 0;
    // A new ICalculationWorkflow<T, P>, T float or double (useDouble), P
    // unsigned char, unsigned short or unsigned int (pixelType 0, 1, 2). The
    // caller knows T and P from its own arguments, casts the result to that
    // interface and deletes it. Null with err filled in on refusal. The
    // workflow may be used only until the next createWorkflow or releaseDevice.
    virtual void* createWorkflow(int vendorId, int deviceId, bool useDouble, int pixelType, Status& err) = 0;
    // Drops the engine set of the last workflow; resets a selected device.
    virtual void releaseDevice() = 0;
    virtual ~IHardware() = default;
};
