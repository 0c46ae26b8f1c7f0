/*
 * Adds the interface font's alias file to fontconfig's current configuration, after looking
 * through the files already read so that a repeated call does not parse it twice.
 */
#include "app/FontAlias.h"

#include <fontconfig/fontconfig.h>

#include "core/Paths.h"

namespace {

bool holdsConfigFile(FcConfig* config, const std::string& path)
{
    FcStrList* files = FcConfigGetConfigFiles(config);
    // Without a list the file counts as not held, and loadFontAlias() goes on to load it.
    if (!files) return false;
    bool found = false;
    while (FcChar8* file = FcStrListNext(files))
        if (path == reinterpret_cast<const char*>(file)) found = true;
    FcStrListDone(files);
    return found;
}

}  // namespace

std::string fontAliasPath()
{
    return sharedFolder() + "fontconfig-clan.conf";
}

bool loadFontAlias()
{
    if (!FcInit()) return false;
    FcConfig* config = FcConfigGetCurrent();
    const std::string path = fontAliasPath();
    if (holdsConfigFile(config, path)) return true;
    return FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(path.c_str()), FcFalse);
}
