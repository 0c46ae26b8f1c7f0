/*
 * Holds one process-wide atomic switch, on at start, usable from any thread.
 */
#include "backend/StoreInputs.h"

#include <atomic>

namespace {
std::atomic<bool> psfSharing{true};
}

bool isPsfSharingEnabled()
{
    return psfSharing.load();
}

void setPsfSharingEnabled(bool enabled)
{
    psfSharing.store(enabled);
}
