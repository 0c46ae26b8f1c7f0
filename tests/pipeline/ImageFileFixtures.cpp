/*
 * Builds the test data for the pipeline tests: ICC profiles made in memory with Little CMS,
 * patterned pictures written through Magick++, and reference pixels worked out apart from the code
 * under test. The profile builders fill in a profile handle and pass it to one helper that turns
 * it into bytes and closes it. Other helpers run exiftool by its absolute path, read the log file,
 * and replace PATH or write stub scripts, so a test decides which exiftool the tested code finds
 * while its own checks use the real one.
 */
#include "ImageFileFixtures.h"

#include <Magick++.h>
#include <gtest/gtest.h>
#include <lcms2.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/Paths.h"
#include "pipeline/MagickPixels.h"

namespace imagefiles {

namespace {

// Takes over the profile: it is closed here and the caller must not use the handle again.
QByteArray saved(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    // With a null buffer Little CMS only reports the size needed; the second call fills the
    // buffer.
    cmsSaveProfileToMem(profile, nullptr, &size);
    QByteArray bytes(static_cast<int>(size), '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

// Replaces a description the profile already has. The tag keeps its own copy, so the text object
// can be freed at once.
void describe(cmsHPROFILE profile, const char* text)
{
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(mlu, "en", "US", text);
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, mlu);
    cmsMLUfree(mlu);
}

}  // namespace

QByteArray adobeLikeProfile(double version)
{
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    // 2.19921875 is 563/256. One curve serves all three channels and is therefore freed just once,
    // after the profile has been made.
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.19921875);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(gamma);
    // Comes before the description, because Little CMS picks the tag's type by the version set at
    // that moment.
    cmsSetProfileVersion(profile, version);
    describe(profile, "Adobe-like RGB");
    return saved(profile);
}

// The intent is the ICC header number: 0 perceptual, 1 relative colorimetric, 2 saturation, 3
// absolute colorimetric.
QByteArray srgbProfile(double version, int intent, const char* description)
{
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    cmsSetProfileVersion(profile, version);
    cmsSetHeaderRenderingIntent(profile, intent);
    describe(profile, description);
    return saved(profile);
}

QByteArray srgbWithTwoLanguages()
{
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    cmsSetProfileVersion(profile, 4.3);
    cmsSetHeaderRenderingIntent(profile, 0);
    cmsMLU* mlu = cmsMLUalloc(nullptr, 2);
    // The German text is added first, so a reader that looks at one entry only can miss the sRGB
    // name.
    cmsMLUsetASCII(mlu, "de", "DE", "Arbeitsfarbraum");
    cmsMLUsetASCII(mlu, "en", "US", "sRGB IEC61966-2.1");
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, mlu);
    cmsMLUfree(mlu);
    return saved(profile);
}

namespace {

// CLUT sampler of cmykProfile: the inks' colour as an sRGB value, in Lab.
int inkSampler(const cmsUInt16Number in[], cmsUInt16Number out[], void* toLab)
{
    const double black = 1.0 - in[3] / 65535.0;
    double rgb[3];
    // Each ink takes away its opposite colour and black dims all three. No ink gives 1.0; half
    // black alone gives 0.5 to the power 0.8, about 0.57, in each channel.
    for (int c = 0; c < 3; ++c) rgb[c] = std::pow((1.0 - in[c] / 65535.0) * black, 0.8);
    cmsCIELab lab;
    cmsDoTransform(static_cast<cmsHTRANSFORM>(toLab), rgb, &lab, 1);
    cmsFloat2LabEncoded(out, &lab);
    // A zero here would make Little CMS stop the sampling.
    return TRUE;
}

}  // namespace

QByteArray cmykProfile()
{
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM toLab = cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    // Nine grid points for each of four inks make 9^4 = 6561 nodes with three Lab values each.
    cmsStage* clut = cmsStageAllocCLut16bit(nullptr, 9, 4, 3, nullptr);
    cmsStageSampleCLut16bit(clut, inkSampler, toLab, 0);
    // The sampler uses this transform through its cargo pointer, so it may go only after the table
    // is filled.
    cmsDeleteTransform(toLab);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
    // A lutAToB tag holds "A" curves, the table and "B" curves (here identities).
    cmsPipeline* aToB = cmsPipelineAlloc(nullptr, 4, 3);
    cmsPipelineInsertStage(aToB, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
    // The pipeline now owns the table; freeing the pipeline below frees it too, and a separate
    // free would be a second one.
    cmsPipelineInsertStage(aToB, cmsAT_END, clut);
    cmsPipelineInsertStage(aToB, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));

    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 4.3);
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetColorSpace(profile, cmsSigCmykData);
    cmsSetPCS(profile, cmsSigLabData);
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsWriteTag(profile, cmsSigAToB0Tag, aToB);
    cmsPipelineFree(aToB);
    describe(profile, "Ink gamma 0.8 CMYK");
    return saved(profile);
}

// Gives an empty array both for an empty file and for one that cannot be opened.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Red runs with x, green with y and blue in diagonal steps of seven, all between 0.35 and 0.70 of
// full scale. With width 40, x = 20 gives red 0.5, stored as 32767. Mirrored or turned pictures
// therefore differ from the original.
std::vector<std::uint16_t> pattern16(int width, int height)
{
    std::vector<std::uint16_t> samples(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint16_t* p = samples.data() + (static_cast<std::size_t>(y) * width + x) * 3;
            p[0] = static_cast<std::uint16_t>(65535 * (0.35 + 0.3 * x / width));
            p[1] = static_cast<std::uint16_t>(65535 * (0.40 + 0.2 * y / height));
            p[2] = static_cast<std::uint16_t>(65535 * (0.45 + 0.25 * ((x + y) % 7) / 6.0));
        }
    return samples;
}

void writeImage16(const QString& path, int width, int height, const std::vector<std::uint16_t>& samples,
                  const QByteArray& profile)
{
    ensureMagickStarted();
    Magick::Image image(width, height, "RGB", Magick::ShortPixel, samples.data());
    image.depth(16);
    // An empty array means a picture without an embedded profile.
    if (!profile.isEmpty()) image.profile("ICC", Magick::Blob(profile.constData(), profile.size()));
    image.write(path.toStdString());
}

void writeImage8(const QString& path, int width, int height, bool grayscale)
{
    ensureMagickStarted();
    std::vector<std::uint8_t> samples(static_cast<std::size_t>(width) * height * 3);
    // In the grey case i / 3 is the same for the three samples of a pixel, so they are equal, from
    // 40 to 189. In colour they differ: the first pixel is 30, 67, 104.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::uint8_t>(grayscale ? 40 + (i / 3) % 150 : 30 + (i * 37) % 190);
    Magick::Image image(width, height, "RGB", Magick::CharPixel, samples.data());
    image.depth(8);
    if (grayscale) image.type(Magick::GrayscaleType);
    image.write(path.toStdString());
}

std::vector<std::uint16_t> convert16(const std::vector<std::uint16_t>& samples, const QByteArray& from,
                                     const QByteArray& to)
{
    cmsHPROFILE source = cmsOpenProfileFromMem(from.constData(), from.size());
    cmsHPROFILE target = cmsOpenProfileFromMem(to.constData(), to.size());
    cmsHTRANSFORM transform =
        cmsCreateTransform(source, TYPE_RGB_16, target, TYPE_RGB_16, INTENT_PERCEPTUAL, cmsFLAGS_NOOPTIMIZE);
    // Unoptimised: the optimised 16-bit pipeline strays by more than 1 % in the shadows.
    std::vector<std::uint16_t> result(samples.size());
    // Little CMS counts pixels, not samples, hence the division by three.
    cmsDoTransform(transform, samples.data(), result.data(), static_cast<cmsUInt32Number>(samples.size() / 3));
    cmsDeleteTransform(transform);
    cmsCloseProfile(source);
    cmsCloseProfile(target);
    return result;
}

std::vector<std::uint16_t> turnedForOrientation6(const std::vector<std::uint16_t>& samples, int width, int height)
{
    // Orientation 6 shows the stored picture turned a quarter clockwise:
    // upright (x, y) is stored (y, height - 1 - x), the upright width being height.
    std::vector<std::uint16_t> upright(samples.size());
    // The loops run over the upright picture, which has width rows and height columns. For 40 x
    // 30, upright (0, 0) is taken from stored (0, 29), the bottom left corner.
    for (int y = 0; y < width; ++y)
        for (int x = 0; x < height; ++x)
            for (int c = 0; c < 3; ++c)
                upright[(static_cast<std::size_t>(y) * height + x) * 3 + c] =
                    samples[(static_cast<std::size_t>(height - 1 - x) * width + y) * 3 + c];
    return upright;
}

int maxDifference(const std::vector<std::uint16_t>& a, const std::uint16_t* b, std::size_t count)
{
    // 1 << 20 is above the largest possible difference of 65535, so a wrong count or a null
    // pointer exceeds any tolerance in use.
    if (a.size() != count || !b) return 1 << 20;
    int worst = 0;
    for (std::size_t i = 0; i < count; ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

bool exiftool(const QStringList& arguments)
{
    QProcess process;
    process.start("/usr/bin/exiftool", arguments);
    // False if the tool cannot start, runs longer than 30 seconds or reports an error.
    return process.waitForFinished(30000) && process.exitCode() == 0;
}

QString exiftoolValue(const QString& path, const QString& tag)
{
    QProcess process;
    // -s3 prints the bare value and -n leaves it unconverted, so orientation comes back as "6". A
    // missing tag gives an empty string.
    process.start("/usr/bin/exiftool", {"-s3", "-n", "-" + tag, path});
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString logText()
{
    return QString::fromUtf8(fileBytes(logsFolder() + "/Log.txt"));
}

// The environment belongs to the whole process, so the new PATH holds for all its threads while
// the guard lives.
PathGuard::PathGuard(const QString& path) : saved(qgetenv("PATH"))
{
    qputenv("PATH", path.toUtf8());
}

// Also runs when a failed assertion leaves the scope early, so later tests get the old PATH back.
PathGuard::~PathGuard()
{
    qputenv("PATH", saved);
}

void writeScript(const QString& folder, const QString& name, const QString& body)
{
    QFile file(folder + "/" + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(("#!/bin/sh\n" + body + "\n").toUtf8());
    // Closed before anyone runs it, as Linux refuses to execute a file that is still open for
    // writing.
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

}  // namespace imagefiles
