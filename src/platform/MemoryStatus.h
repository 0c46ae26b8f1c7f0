#pragma once
// The machine's available physical memory, as the image cache asks for it
// before every store. Tests install a source with a figure of their own.

#include <cstdint>

class IMemoryStatus {
public:
    virtual ~IMemoryStatus() = default;
    // Bytes of physical memory available now; false when the figure is unknown.
    virtual bool availablePhysicalMemory(std::uint64_t* bytes) = 0;
};

// The source in use: /proc/meminfo (MemAvailable, else sysinfo) unless a test
// installed another.
IMemoryStatus& memoryStatus();
// Installs a source (not owned) or, with nullptr, restores the built-in one.
void setMemoryStatus(IMemoryStatus* status);
