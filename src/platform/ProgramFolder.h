#pragma once
// Where the running program lies, for the folders a build or an install puts
// beside it.

#include <string>

// The absolute folder of the module this code is linked into: a plug-in's
// own file when a host loaded it, else the running executable. Without a
// trailing '/'; "" when the system does not tell.
std::string programFolder();
