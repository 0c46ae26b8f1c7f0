#pragma once
// Loading shared modules at run time, and listing a folder for them. Modules
// are opened with every symbol bound at once and their symbols kept private.
// The functions keep no state; call them from any thread.

#include <string>
#include <vector>

namespace dynamicLibrary {

// The module's handle, or null with the loader's reason in *error.
void* open(const std::string& path, std::string* error = nullptr);
// The address of an exported symbol; null when the module has none.
void* symbol(void* module, const char* name);
void close(void* module);

// The names in a folder ("." and ".." left out), sorted so that the order
// does not depend on the file system. Empty when the folder cannot be read.
std::vector<std::string> folderEntries(const std::string& folder);

}  // namespace dynamicLibrary
