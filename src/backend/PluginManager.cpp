#include "backend/PluginManager.h"

#include <sys/stat.h>
#include <unistd.h>

#include "interface/ILogDelegate.h"
#include "interface/Log.h"
#include "interface/Status.h"
#include "platform/DynamicLibrary.h"

namespace {

using InitializePlugin = IHardware* (*)(ITransmitter*, ILogDelegate*, ILogDelegate*);

const std::string pluginSuffix = "Wrapper.so";

bool isPluginName(const std::string& name)
{
    return name.size() >= pluginSuffix.size() &&
           name.compare(name.size() - pluginSuffix.size(), pluginSuffix.size(), pluginSuffix) == 0;
}

std::string joinPath(const std::string& folder, const std::string& name)
{
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// Code only someone else could have put there is not run: neither a folder
// nor a module (the file a link names) that group or others may write, or
// that belongs to another user than this one or root.
bool isWritableByOthers(const struct stat& st)
{
    return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0 || (st.st_uid != ::geteuid() && st.st_uid != 0);
}

}  // namespace

std::uint64_t deviceScore(const DeviceInfo& device, bool useDouble)
{
    if (!useDouble) return device.singlePrecisionFlops;
    return device.supportsDouble ? device.doublePrecisionFlops : 0;
}

bool isCudaDriverInstalled()
{
    // The driver's own library; the toolkit's link-time stub "libcuda.so"
    // would load without any driver.
    void* driver = dynamicLibrary::open("libcuda.so.1");
    dynamicLibrary::close(driver);
    return driver != nullptr;
}

// Only the folders given are scanned, never a relative one: the current folder
// of a program started from a photo folder holds files no one meant to run.
PluginManager::PluginManager(ITransmitter* transmitter, const std::vector<std::string>& pluginFolders)
    : pluginFolders(pluginFolders),
      transmitter(transmitter)
{
    loadPlugins();
    collectPlugins();
}

// Device objects first: their code lives in the modules, which stay loaded.
PluginManager::~PluginManager() = default;

void PluginManager::loadPlugins()
{
    std::vector<std::string> paths;
    for (const std::string& folder : pluginFolders) {
        // A relative folder is whatever folder the program was started from.
        if (folder.empty() || folder.front() != '/') {
            ErrorLog() << "Plugin folder is not an absolute path, not scanned:" << folder;
            continue;
        }
        struct stat st {};
        if (::stat(folder.c_str(), &st) != 0) continue;
        if (isWritableByOthers(st)) {
            ErrorLog() << "Plugin folder is writable by others or owned by another user, not scanned:" << folder;
            continue;
        }
        for (const std::string& name : dynamicLibrary::folderEntries(folder))
            if (isPluginName(name)) paths.push_back(joinPath(folder, name));
    }

    for (const std::string& path : paths) {
        // One that cannot be looked at is left to the loader to refuse.
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && isWritableByOthers(st)) {
            ErrorLog() << "Plugin module is writable by others or owned by another user, not loaded:" << path;
            continue;
        }
        std::string reason;
        void* module = dynamicLibrary::open(path, &reason);
        if (!module) {
            ErrorLog() << "Cannot load plugin" << path << ":" << reason;
            throw Status("Internal error occurred", "Cannot load plugin " + path, 0);
        }
        auto initialize = reinterpret_cast<InitializePlugin>(dynamicLibrary::symbol(module, "initializePlugin"));
        if (!initialize) continue;
        IHardware* device = initialize(transmitter, messageLogDelegate(), errorLogDelegate());
        if (!device) throw Status("Internal error occurred", "Cannot obtain IHardware object from " + path, 0);
        hardware.emplace_back(device);
        modules.push_back(module);
    }
}

void PluginManager::collectPlugins()
{
    plugins.clear();
    for (std::size_t i = 0; i < hardware.size(); ++i) {
        Status err;
        std::vector<PluginInfo> answer = hardware[i]->devices(err);
        if (err.isError) continue;
        if (answer.size() != 1)
            throw Status("Invalid plugin found", "Plugin module must have only one active plugin", 0);
        answer.front().id = static_cast<int>(i);
        plugins.push_back(std::move(answer.front()));
    }
}

void* PluginManager::createRawWorkflow(int pluginId, int vendorId, int deviceId, bool useDouble, int pixelType)
{
    if (hardware.empty()) throw Status("There is no active plugins", "", 0);
    if (pluginId < 0 || static_cast<std::size_t>(pluginId) >= hardware.size())
        throw Status("Cannot initialize selected device, because it doosn't exists",
                     "Device with specified plugin id, vendor id and device id not found", 0);
    selectedHardware = hardware[static_cast<std::size_t>(pluginId)].get();
    Status err;
    void* workflow = selectedHardware->createWorkflow(vendorId, deviceId, useDouble, pixelType, err);
    if (err.isError) throw err;
    return workflow;
}

void* PluginManager::createBestRawWorkflow(bool useDouble, int pixelType)
{
    if (plugins.empty()) {
        // Every device query failed (no usable GPU): the first plug-in's
        // first device still runs its CPU engines.
        if (!hardware.empty()) return createRawWorkflow(0, 0, 0, useDouble, pixelType);
        throw Status("There is no active plugins", "No plugins were loaded", 0);
    }

    std::uint64_t bestScore = 0;
    int bestPlugin = 0;
    int bestVendor = 0;
    int bestDevice = 0;
    for (const PluginInfo& plugin : plugins)
        for (const VendorInfo& vendor : plugin.vendors)
            for (const DeviceInfo& device : vendor.devices) {
                const std::uint64_t score = deviceScore(device, useDouble);
                if (score > bestScore) {
                    bestScore = score;
                    bestPlugin = plugin.id;
                    bestVendor = vendor.id;
                    bestDevice = device.id;
                }
            }
    if (bestScore == 0)
        throw Status("There is no compatible plugin", "No plugins found to use for specified image size", 0);
    return createRawWorkflow(bestPlugin, bestVendor, bestDevice, useDouble, pixelType);
}

void PluginManager::releaseDevice()
{
    if (selectedHardware) selectedHardware->releaseDevice();
}
