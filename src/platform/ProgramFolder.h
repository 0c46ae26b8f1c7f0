#pragma once
// Where the running program lies, for the folders a build or an install puts
// beside it.

#include <string>

// The absolute folder of the running executable, without a trailing '/';
// "" when the system does not tell.
std::string programFolder();
