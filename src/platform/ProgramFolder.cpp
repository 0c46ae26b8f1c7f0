/*
 * Finds the folder of the module holding this code, asking the dynamic linker first and falling
 * back to the /proc/self/exe link when that gives no absolute path.
 */
#include "platform/ProgramFolder.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <vector>

namespace {

std::string folderOf(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    // The root keeps its slash: "/app" gives "/", while "/opt/x/app" gives "/opt/x".
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string executablePath()
{
    std::vector<char> buffer(4096);
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return {};
        // readlink cuts a long path without an error, so a completely filled buffer counts as cut
        // and is doubled, from 4096 to 8192 at first.
        if (static_cast<std::size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<std::size_t>(n));
        buffer.resize(buffer.size() * 2);
    }
}

// The shared object this function was linked into, or "" when it is the
// executable (whose link map has no name).
std::string sharedObjectPath()
{
    Dl_info info{};
    link_map* map = nullptr;
    if (!dladdr1(reinterpret_cast<void*>(&sharedObjectPath), &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) ||
        !map || !map->l_name || map->l_name[0] != '/')
        return {};
    return map->l_name;
}

}  // namespace

std::string programFolder()
{
    const std::string module = sharedObjectPath();
    return folderOf(module.empty() ? executablePath() : module);
}
