#pragma once
// Where per-user data lives: APPDATA when it is set, else the XDG data folder.
// A variable holding a relative path counts as unset.

#include <string>

// The per-user data base folder with a trailing '/', or "" when none is known.
std::string userDataBase();
// "<base>/Velkaro+/Logs/", or "" when there is no base folder.
std::string logFolderPath();
