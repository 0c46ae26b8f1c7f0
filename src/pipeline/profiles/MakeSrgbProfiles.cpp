// Writes the two working-space profiles the image loader converts to:
// "sRGB.icc" (version 2) and "sRGBv4.icc" (version 4), into the folder given.
// The loader takes a file's profile for sRGB by its description, D50 white
// and intent, so these profiles carry exactly those.

#include <lcms2.h>

#include <cstdio>
#include <string>

namespace {

bool writeProfile(const std::string& path, double version)
{
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    if (!profile) return false;
    cmsSetProfileVersion(profile, version);
    cmsSetHeaderRenderingIntent(profile, INTENT_PERCEPTUAL);
    cmsMLU* description = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(description, "en", "US", "sRGB IEC61966-2.1");
    bool ok = cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
    cmsMLUfree(description);
    ok = ok && cmsSaveProfileToFile(profile, path.c_str());
    cmsCloseProfile(profile);
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    if (!writeProfile(folder + "/sRGB.icc", 2.1) || !writeProfile(folder + "/sRGBv4.icc", 4.3)) {
        std::fprintf(stderr, "could not write the sRGB profiles into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
