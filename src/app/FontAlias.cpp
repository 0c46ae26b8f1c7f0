#include "app/FontAlias.h"

#include <fontconfig/fontconfig.h>

#include "core/Paths.h"

std::string fontAliasPath()
{
    return sharedFolder() + "fontconfig-clan.conf";
}

bool loadFontAlias()
{
    if (!FcInit()) return false;
    const std::string path = fontAliasPath();
    return FcConfigParseAndLoad(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(path.c_str()), FcFalse);
}
