#pragma once
// The user-interface family "Clan" is an alias that fontconfig resolves to a
// free font. The alias file lies in the shared folder; it is added to this
// process's fontconfig set only, never to the user's configuration.

#include <string>

// The alias file in the shared folder.
std::string fontAliasPath();
// Loads the alias file into the current fontconfig set, unless that set has
// it already. Must run before the first font lookup of each application
// object: Qt destroys the set with the object, and the next one starts from a
// fresh set without the alias. A missing file leaves "Clan" unresolved (false).
bool loadFontAlias();
