#pragma once
// The programs' test programs run in a fresh temporary home, so that no test
// reads or writes the user's settings, logs or caches.

#include <stdlib.h>

#include <filesystem>
#include <string>

// Makes a new folder under the temporary folder, named from prefix, with
// home, xdg-data, xdg-config and xdg-cache in it; points HOME and XDG_*_HOME
// there and unsets the Windows location variables. Returns the folder, or an
// empty string when it cannot be made.
inline std::string makeFreshHome(const char* prefix)
{
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) return {};
    for (const char* sub : {"home", "xdg-data", "xdg-config", "xdg-cache"})
        fs::create_directories(fs::path(pattern) / sub);
    setenv("HOME", (pattern + "/home").c_str(), 1);
    setenv("XDG_DATA_HOME", (pattern + "/xdg-data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (pattern + "/xdg-config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (pattern + "/xdg-cache").c_str(), 1);
    for (const char* name : {"APPDATA", "PROGRAMFILES", "COMMONPROGRAMFILES"}) unsetenv(name);
    return pattern;
}
