#include "platform/UserPaths.h"

#include <cstdlib>

namespace {

std::string withSlash(std::string path)
{
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

// A relative value would make the folder depend on the current folder, so it
// counts as unset (as XDG asks for its variables).
const char* absoluteVariable(const char* name)
{
    const char* value = std::getenv(name);
    return value && value[0] == '/' ? value : nullptr;
}

}  // namespace

std::string userDataBase()
{
    if (const char* appData = absoluteVariable("APPDATA")) return withSlash(appData);
    if (const char* xdg = absoluteVariable("XDG_DATA_HOME")) return withSlash(xdg);
    if (const char* home = absoluteVariable("HOME")) return withSlash(std::string(home) + "/.local/share");
    return {};
}

std::string logFolderPath()
{
    std::string base = userDataBase();
    return base.empty() ? std::string() : base + "Velkaro+/Logs/";
}
