#pragma once
// Fixtures of the image file tests: colour profiles made with Little CMS 2,
// small images written with Magick++ and tagged with the real exiftool, stub
// tools on PATH, and the user-interface log as text.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <vector>

#include "backend/ProcessingImage.h"

namespace imagefiles {

// Matrix-shaper profiles with Adobe RGB primaries, D65 white and gamma 2.2.
QByteArray adobeLikeProfile(double version);
// lcms2's sRGB with the given version, intent and description.
QByteArray srgbProfile(double version, int intent, const char* description);
// A version 4 sRGB whose first localised description says something else.
QByteArray srgbWithTwoLanguages();
// A version 4 CMYK profile whose inks give sRGB ((1 - ink) (1 - black))^0.8
// per channel: unlike the image library's plain formula.
QByteArray cmykProfile();
QByteArray fileBytes(const QString& path);

// w x h RGB 16-bit samples, colourful but well inside the sRGB gamut.
std::vector<std::uint16_t> pattern16(int width, int height);
// Writes the samples with the profile attached (no conversion).
void writeImage16(const QString& path, int width, int height, const std::vector<std::uint16_t>& samples,
                  const QByteArray& profile);
void writeImage8(const QString& path, int width, int height, bool grayscale);
// The samples converted between the profiles by Little CMS 2 itself.
std::vector<std::uint16_t> convert16(const std::vector<std::uint16_t>& samples, const QByteArray& from,
                                     const QByteArray& to);
// The loader's upright picture of samples stored with orientation 6.
std::vector<std::uint16_t> turnedForOrientation6(const std::vector<std::uint16_t>& samples, int width, int height);
// Largest sample difference.
int maxDifference(const std::vector<std::uint16_t>& a, const std::uint16_t* b, std::size_t count);

// Runs the real exiftool with the arguments; true when it exits with 0.
bool exiftool(const QStringList& arguments);
// exiftool's value of one tag ("-n"), or an empty text.
QString exiftoolValue(const QString& path, const QString& tag);

// The whole user-interface log so far.
QString logText();

// Sets PATH for the guard's life.
class PathGuard {
public:
    explicit PathGuard(const QString& path);
    ~PathGuard();

private:
    QByteArray saved;
};

// An executable shell script named name in folder.
void writeScript(const QString& folder, const QString& name, const QString& body);

// 0.5 % of full scale of 16-bit samples.
constexpr int tolerance16 = 328;

}  // namespace imagefiles
