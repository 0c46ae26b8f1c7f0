#pragma once
// The program's side of the compute plug-in boundary: loads every
// "*Wrapper.so" in the folders it is given (absolute ones only, never the
// current folder; a folder or module that group or others may write, or that
// another user than this one or root owns, is skipped with a log line), keeps
// each plug-in's device object, picks the fastest device and has it create
// the calculation workflow.
//
// Made and used on the processing thread only; no lock. Loaded modules stay
// in the process until it ends.

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "interface/ICalculationWorkflow.h"
#include "interface/IHardware.h"

class ITransmitter;

// The selection score: the device's peak rate in the asked precision, 0 for
// double precision on a device without it.
std::uint64_t deviceScore(const DeviceInfo& device, bool useDouble);
// Whether the NVIDIA driver library can be loaded.
bool isCudaDriverInstalled();

template <typename P>
constexpr int pixelTypeOf()
{
    static_assert(std::is_same_v<P, unsigned char> || std::is_same_v<P, unsigned short> ||
                  std::is_same_v<P, unsigned int>);
    return std::is_same_v<P, unsigned char> ? 0 : std::is_same_v<P, unsigned short> ? 1 : 2;
}

class PluginManager {
public:
    // Scans the folders in order (a missing one adds nothing), loads each
    // plug-in and collects what its device query answers. Throws Status when
    // a module cannot be loaded, gives no device object, or describes more or
    // fewer than one plug-in.
    PluginManager(ITransmitter* transmitter, const std::vector<std::string>& pluginFolders);
    ~PluginManager();
    PluginManager(const PluginManager&) = delete;
    PluginManager& operator=(const PluginManager&) = delete;

    // A workflow of precision T (float or double) and sample type P on the
    // given device. Throws Status on refusal. The workflow may be used until
    // the next creation or releaseDevice.
    template <typename T, typename P>
    std::unique_ptr<ICalculationWorkflow<T, P>> createWorkflow(int pluginId, int vendorId, int deviceId)
    {
        return std::unique_ptr<ICalculationWorkflow<T, P>>(static_cast<ICalculationWorkflow<T, P>*>(
            createRawWorkflow(pluginId, vendorId, deviceId, std::is_same_v<T, double>, pixelTypeOf<P>())));
    }
    // The same on the device with the highest score.
    template <typename T, typename P>
    std::unique_ptr<ICalculationWorkflow<T, P>> createBestWorkflow()
    {
        return std::unique_ptr<ICalculationWorkflow<T, P>>(static_cast<ICalculationWorkflow<T, P>*>(
            createBestRawWorkflow(std::is_same_v<T, double>, pixelTypeOf<P>())));
    }
    // Lets the device of the last creation free what that workflow held.
    void releaseDevice();

    // What each plug-in whose device query succeeded described; its id is
    // the plug-in's index in load order.
    const std::vector<PluginInfo>& pluginInfos() const { return plugins; }
    std::size_t loadedCount() const { return hardware.size(); }

private:
    void loadPlugins();
    void collectPlugins();
    void* createRawWorkflow(int pluginId, int vendorId, int deviceId, bool useDouble, int pixelType);
    void* createBestRawWorkflow(bool useDouble, int pixelType);

    std::vector<std::string> pluginFolders;
    std::vector<std::unique_ptr<IHardware>> hardware;
    std::vector<void*> modules;
    ITransmitter* transmitter;
    std::vector<PluginInfo> plugins;
    IHardware* selectedHardware = nullptr;
};
