// FilterTestHost with the real compute plug-in: the standalone program's
// sample photograph, shaken, as a 16-bit RGB host image; PREVIEW, PROCESS
// and SAVE clicked in motion mode. The host runs as a child in a fresh home
// from a folder of its own, with no install variables, so the plug-in finds
// ComputeWrapper beside its own file.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "FilterSupport.h"
#include "photoshop/host/PictureFiles.h"
#include "support/Locations.h"
#include "support/Photos.h"

namespace {

namespace fs = std::filesystem;

#ifdef VELK_REAL_ROAD
std::string readText(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The value of a "key value" line of the host's output.
std::string valueOf(const std::string& output, const std::string& key)
{
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(key + " ", 0) == 0) return line.substr(key.size() + 1);
    return "(missing)";
}

Photo photoOf(const testhost::Picture& picture)
{
    Photo photo{std::size_t(picture.width), std::size_t(picture.height), 3, {}};
    for (std::uint16_t v : picture.samples) photo.values.push_back(double(v) / picture.maxValue);
    return photo;
}

TEST(FilterEndToEnd, ComputePluginDeblursAShakenPhotographInTheHost)
{
    const Photo sharp = tintedRgb(channelOf(loadPhoto("coins.png"), 0), {0.95, 0.8, 0.65});
    const Photo blurred = shakenInLinearLight(sharp, 31, 0.01, 7);

    const fs::path folder = fs::path(filtertest::runFolder()) / "end-to-end";
    for (const char* sub : {"home", "config", "data", "cache", "runtime", "work"}) fs::create_directories(folder / sub);
    fs::permissions(folder / "runtime", fs::perms::owner_all);
    testhost::Picture input{int(sharp.width), int(sharp.height), 65535, {}};
    for (double v : blurred.values) input.samples.push_back(std::uint16_t(std::lround(v * 65535)));
    testhost::writePicture((folder / "work" / "shaken.ppm").string(), input);

    fs::create_directories(locations::screenshots());
    const std::string screenshot = locations::screenshots() + "/filter-plugin-window.png";
    fs::remove(screenshot);
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::ostringstream command;
    command << "cd '" << (folder / "work").string() << "' && env -i PATH=/usr/bin:/bin"
            << " HOME='" << (folder / "home").string() << "' XDG_CONFIG_HOME='" << (folder / "config").string()
            << "' XDG_DATA_HOME='" << (folder / "data").string() << "' XDG_CACHE_HOME='" << (folder / "cache").string()
            << "' XDG_RUNTIME_DIR='" << (folder / "runtime").string()
            << "' QT_QPA_PLATFORM=offscreen LC_ALL=C ASAN_OPTIONS='" << (asan ? asan : "detect_leaks=0") << "' '"
            << locations::builtShared() << "/../hosttests/bin/FilterTestHost' --input shaken.ppm --output result.ppm"
            << " --clicks SET:algorithmBox=1,PREVIEW,PROCESS,SAVE --screenshot '" << screenshot << "' > host.txt 2>&1";
    const int status = std::system(command.str().c_str());
    const std::string output = readText(folder / "work" / "host.txt");
    ASSERT_EQ(status, 0) << output.substr(output.size() > 6000 ? output.size() - 6000 : 0);
    EXPECT_EQ(valueOf(output, "start"), "0");
    EXPECT_EQ(valueOf(output, "stalled"), "no");
    EXPECT_EQ(valueOf(output, "screenshot"), "yes");

    // The file holds the host's pixels exactly, in the host's range.
    const testhost::Picture result = testhost::readPicture((folder / "work" / "result.ppm").string(), 32768);
    EXPECT_EQ(valueOf(output, "pixels"), testhost::pictureDigest(result));
    const testhost::Picture hostInput = testhost::readPicture((folder / "work" / "shaken.ppm").string(), 32768);
    const double before = registeredPsnr(photoOf(hostInput), sharp, 32);
    const double after = registeredPsnr(photoOf(result), sharp, 32);
    EXPECT_GE(after - before, 1.0) << before << " -> " << after;
    std::printf("PSNR %.2f dB -> %.2f dB\n", before, after);

    EXPECT_FALSE(testhost::isBlankPicture(screenshot)) << screenshot;
}
#endif

}  // namespace
