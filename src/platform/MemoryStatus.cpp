#include "platform/MemoryStatus.h"

#include <sys/sysinfo.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

// MemAvailable counts reclaimable caches as well, which is what "available
// physical memory" means to the cache; old kernels lack it, so sysinfo's free
// RAM is the fallback.
bool readMemAvailable(std::uint64_t* bytes)
{
    std::FILE* file = std::fopen("/proc/meminfo", "r");
    if (!file) return false;
    char line[256];
    bool found = false;
    while (std::fgets(line, sizeof line, file)) {
        unsigned long long kib = 0;
        if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1) {
            *bytes = static_cast<std::uint64_t>(kib) * 1024;
            found = true;
            break;
        }
    }
    std::fclose(file);
    return found;
}

class SystemMemoryStatus : public IMemoryStatus {
public:
    bool availablePhysicalMemory(std::uint64_t* bytes) override
    {
        if (readMemAvailable(bytes)) return true;
        struct sysinfo info;
        if (sysinfo(&info) != 0) return false;
        *bytes = static_cast<std::uint64_t>(info.freeram) * info.mem_unit;
        return true;
    }
};

SystemMemoryStatus systemStatus;
// Read by every store on any thread; written only by tests between runs.
std::atomic<IMemoryStatus*> installed{nullptr};

}  // namespace

IMemoryStatus& memoryStatus()
{
    IMemoryStatus* status = installed.load(std::memory_order_acquire);
    return status ? *status : systemStatus;
}

void setMemoryStatus(IMemoryStatus* status)
{
    installed.store(status, std::memory_order_release);
}
