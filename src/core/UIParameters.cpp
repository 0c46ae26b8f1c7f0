/*
 * Holds the process-wide default parameters and switches behind plain get and set functions.
 */
#include "core/UIParameters.h"

#include <atomic>

namespace {

UIParameters& defaults()
{
    // Built on first use and returned without a lock, hence the rule that only the GUI thread
    // touches it.
    static UIParameters parameters;
    return parameters;
}

std::atomic<bool> gpuEnabled{true};
// Independent of gpuEnabled, which starts as true: neither setter looks at the other switch.
std::atomic<bool> gpuAvailableFlag{false};
// Nothing is shared until the user agrees.
std::atomic<bool> psfSharingEnabled{false};

}  // namespace

void setDefaultParameters(const UIParameters& parameters)
{
    defaults() = parameters;
}

UIParameters defaultParameters()
{
    return defaults();
}

void setGpuEnabled(bool enabled)
{
    gpuEnabled.store(enabled);
}

bool isGpuEnabled()
{
    return gpuEnabled.load();
}

void setGpuAvailable(bool available)
{
    gpuAvailableFlag.store(available);
}

bool gpuAvailable()
{
    return gpuAvailableFlag.load();
}

void setPsfSharingEnabled(bool enabled)
{
    psfSharingEnabled.store(enabled);
}

bool isPsfSharingEnabled()
{
    return psfSharingEnabled.load();
}
