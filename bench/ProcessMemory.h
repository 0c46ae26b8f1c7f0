#pragma once
// Memory of this process, for the benches that print what a run needs.

#include <cstring>
#include <fstream>
#include <string>

// A field of /proc/self/status in MiB ("VmRSS:" resident, "VmHWM:" peak
// resident); 0 where the field is missing.
inline double statusMiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stod(line.substr(std::strlen(field))) / 1024.0;
    return 0;
}
