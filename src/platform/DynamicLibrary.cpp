/*
 * Wraps the POSIX loader and directory calls, turning failures into null or an empty list.
 */
#include "platform/DynamicLibrary.h"

#include <dirent.h>
#include <dlfcn.h>

#include <algorithm>

namespace dynamicLibrary {

void* open(const std::string& path, std::string* error)
{
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module && error) {
        // dlerror clears its message once read, so it is called a single time; a null result must
        // not reach std::string.
        const char* reason = dlerror();
        *error = reason ? reason : "";
    }
    return module;
}

void* symbol(void* module, const char* name)
{
    // dlsym may take a null handle as RTLD_DEFAULT and search the whole process.
    if (!module) return nullptr;
    return dlsym(module, name);
}

void close(void* module)
{
    if (module) dlclose(module);
}

std::vector<std::string> folderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return names;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace dynamicLibrary
