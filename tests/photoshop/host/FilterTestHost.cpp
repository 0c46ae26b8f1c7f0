// A host program for the filter plug-in: loads the module by file, puts a
// picture into a test host, runs prepare, start and finish as a host does
// (the user's clicks come from the host driver) and writes the host's pixels
// after the run. Prints one "key value" line per fact:
//   FilterTestHost --input in.ppm --output out.ppm [--module file.so]
//     [--depth 8|16] [--clicks PREVIEW,PROCESS,SAVE] [--answer yes|no]
//     [--screenshot file.png] [--scripted] [--icc profile.icc]

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

#include "photoshop/host/HostDriver.h"
#include "photoshop/host/PictureFiles.h"
#include "photoshop/host/TestHost.h"
#include "platform/ProgramFolder.h"

namespace {

std::vector<std::string> split(const std::string& text)
{
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, ',');)
        if (!part.empty()) parts.push_back(part);
    return parts;
}

int run(const std::map<std::string, std::string>& options)
{
    auto option = [&](const std::string& key, const std::string& fallback = {}) {
        auto it = options.find(key);
        return it == options.end() ? fallback : it->second;
    };
    const std::string modulePath = option("--module", programFolder() + "/../../filter/VelkaroFilter.so");
    const int depth = std::stoi(option("--depth", "16"));
    const int hostMax = depth == 8 ? 255 : 32768;
    testhost::Picture picture = testhost::readPicture(option("--input"), hostMax);

    void* module = dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) throw std::runtime_error(std::string("cannot load the plug-in: ") + dlerror());
    auto pluginMain = reinterpret_cast<PluginMainProc>(dlsym(module, pluginMainName));
    if (!pluginMain) throw std::runtime_error("the plug-in has no entry");

    testhost::ImageShape shape;
    shape.depth = depth;
    shape.width = picture.width;
    shape.height = picture.height;
    testhost::TestHost host(shape);
    for (int r = 0; r < picture.height; ++r)
        for (int c = 0; c < picture.width; ++c)
            for (int p = 0; p < 3; ++p) host.setSample(p, r, c, picture.at(r, c, p));
    if (!option("--icc").empty()) {
        std::ifstream in(option("--icc"), std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        host.setIccProfile(bytes, static_cast<std::int32_t>(bytes.size()));
    }

    testhost::DriverScript script;
    script.clicks = split(option("--clicks"));
    script.answerYes = option("--answer") == "yes";
    script.screenshot = option("--screenshot");
    testhost::installDriver(script);

    FilterRecord& record = host.record();
    std::intptr_t data = 0;
    std::int16_t result = 0;
    pluginMain(hostSelectorPrepare, &record, &data, &result);
    std::printf("prepare %d\n", result);
    if (options.count("--scripted")) {
        // A replayed action: a descriptor and no dialog.
        record.descriptorParameters->descriptor = host.makeDescriptor({});
        record.descriptorParameters->playInfo = 0;
    }
    pluginMain(hostSelectorStart, &record, &data, &result);
    const int started = result;
    std::printf("start %d\n", result);
    pluginMain(hostSelectorFinish, &record, &data, &result);
    std::printf("finish %d\n", result);

    const testhost::DriverLog& log = testhost::driverLog();
    for (const std::string& message : log.messages) std::printf("message %s\n", message.c_str());
    for (const std::string& click : log.clicked) std::printf("clicked %s\n", click.c_str());
    std::printf("screenshot %s\n", log.screenshotWritten ? "yes" : "no");
    std::printf("stalled %s\n", log.stalled ? "yes" : "no");

    testhost::Picture written = picture;
    for (int r = 0; r < picture.height; ++r)
        for (int c = 0; c < picture.width; ++c)
            for (int p = 0; p < 3; ++p)
                written.samples[(static_cast<std::size_t>(r) * picture.width + c) * 3 + p] =
                    static_cast<std::uint16_t>(host.outputSample(p, r, c));
    std::printf("pixels %s\n", testhost::pictureDigest(written).c_str());
    testhost::writePicture(option("--output"), written);
    // The module stays loaded: Qt may still hold its objects' types.
    return started == 0 ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv)
{
    std::map<std::string, std::string> options;
    for (int i = 1; i < argc; ++i) {
        std::string key = argv[i];
        if (key == "--scripted")
            options[key] = "1";
        else if (i + 1 < argc)
            options[key] = argv[++i];
    }
    if (!options.count("--input") || !options.count("--output")) {
        std::fprintf(stderr, "usage: FilterTestHost --input in.ppm --output out.ppm [options]\n");
        return 2;
    }
    try {
        return run(options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "FilterTestHost: %s\n", error.what());
        return 2;
    }
}
