#pragma once
// The plug-in entry: selector dispatch over the parameter block the host
// keeps, the interactive and the scripted run of the start selector, and the
// host-window frame around them. Host thread only; the block pointer and the
// basic suite are process-wide values of that thread.

#include <cstdint>

#include "photoshop/ScriptParameters.h"
#include "platform/HostFilterInterface.h"

class ProcessingSettings;

namespace filterplugin {

// What PluginMain does: *result becomes 0 or hostResultFailed.
void pluginMain(std::int16_t selector, FilterRecord* record, std::intptr_t* data, std::int16_t* result);

// Locks the parameter handle and keeps the block pointer; no handle gives
// hostResultNoParameterHandle, a failed lock hostResultNoMemory.
void lockParameters(FilterRecord* record, std::int16_t* result);
// Unlocks *data when set, then the parameter handle when there is one.
void unlockHandles(FilterRecord* record, std::intptr_t* data);
// The block locked by the last lockParameters of this call; null outside.
FilterParameters* lockedParameters();
void resetFilterParameters(FilterParameters* block);

// Between the block and the current settings. The block's blur size index is
// the settings' level 0..4 in both modes.
void applyParameters(const FilterParameters& block, ProcessingSettings& settings);
void storeParameters(FilterParameters& block, const ProcessingSettings& settings);

// The start selector's runs: true only when the host took the written-back
// image. *result becomes hostResultCancelled after a failure.
bool runInteractive(FilterRecord* record, std::int16_t* result);
bool runScripted(FilterRecord* record, std::int16_t* result, FilterParameters* block);

void disableHostWindow(HostPlatformData* platformData);
// Enables the host window and brings it to the front.
void enableHostWindow(HostPlatformData* platformData);
void failRun(HostPlatformData* platformData, std::int16_t* result);

}  // namespace filterplugin
