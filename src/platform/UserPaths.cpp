#include "platform/UserPaths.h"

#include <cstdlib>

namespace {

std::string withSlash(std::string path)
{
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

}  // namespace

std::string userDataBase()
{
    if (const char* appData = std::getenv("APPDATA"); appData && *appData) return withSlash(appData);
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return withSlash(xdg);
    if (const char* home = std::getenv("HOME"); home && *home) return withSlash(std::string(home) + "/.local/share");
    return {};
}

std::string logFolderPath()
{
    std::string base = userDataBase();
    return base.empty() ? std::string() : base + "Velkaro+/Logs/";
}
