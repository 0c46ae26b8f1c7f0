/*
 * Loads the built filter module once, calls its entry point as a host would, and offers helpers to
 * fill pictures, set up replays and check results. A global test environment first builds a fresh
 * folder and points environment variables at it, so it must be in place before the first call into
 * the module. The module and the fake's state are shared by all tests of a program run, while
 * pictures, parameter block and descriptor belong to each TestHost. Helpers for the block go
 * through the host's handle and therefore need a successful prepare.
 */
#include "FilterSupport.h"

#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "support/FreshHome.h"
#include "support/Locations.h"

namespace filtertest {

namespace fs = std::filesystem;

namespace {

std::string folder;

// The position is the blur level, 0 to 4. psfSizeItem reads the table forwards and levelOf
// backwards, so the order here defines both directions.
constexpr std::uint32_t psfValues[] = {code("psFm"), code("psFs"), code("psfM"), code("psfB"), code("psfL")};

// The shared folder holds what the build's does, with the fake as the only
// compute plug-in; set before the module runs, read at each call.
class FilterEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        folder = makeFreshHome("velk-filter");
        ASSERT_FALSE(folder.empty());
        const fs::path shared = fs::path(folder) / "common" / "TVN shared" / "Velkaro+";
        fs::create_directories(shared);
        // Links every entry except the real compute plug-in, so that the fake linked below is the
        // one the module finds.
        for (const auto& entry : fs::directory_iterator(locations::builtShared()))
            if (entry.path().filename() != "ComputeWrapper.so")
                fs::create_symlink(entry.path(), shared / entry.path().filename());
        fs::create_symlink(fakePluginPath("FakeWorkflowWrapper"), shared / "FakeWorkflowWrapper.so");
        setenv("COMMONPROGRAMFILES", (folder + "/common").c_str(), 1);
        fs::create_directories(fs::path(folder) / "runtime");
        // A runtime directory is expected to be accessible to its owner alone; Qt complains about
        // wider permissions.
        fs::permissions(fs::path(folder) / "runtime", fs::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", (folder + "/runtime").c_str(), 1);
        // Lets the module's windows open on a machine without a display.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("LC_ALL", "C", 1);
        // Set once for the whole program run; resetFake doesn't touch it.
        fake().singlePrecisionFlops = 300;
    }
};

// Registered during static initialisation, so no main of its own is needed. GoogleTest takes
// ownership of the object and deletes it.
const auto* environment = ::testing::AddGlobalTestEnvironment(new FilterEnvironment);

}  // namespace

std::string modulePath()
{
    return locations::builtShared() + "/../filter/VelkaroFilter.so";
}

PluginMainProc entry()
{
    // The static makes the first call load the module and later calls reuse the pointer; the
    // module is never unloaded. If loading throws, the static stays uninitialised and the next
    // call tries again.
    static PluginMainProc proc = [] {
        void* module = dlopen(modulePath().c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) throw std::runtime_error(dlerror());
        auto found = reinterpret_cast<PluginMainProc>(dlsym(module, pluginMainName));
        if (!found) throw std::runtime_error("no PluginMain");
        return found;
    }();
    return proc;
}

std::string runFolder()
{
    return folder;
}

FakePluginState& fake()
{
    return fakePluginState("FakeWorkflowWrapper");
}

void resetFake()
{
    FakePluginState& state = fake();
    // Only switches are cleared. The counters keep running through the program, so a test has to
    // take differences.
    state.failAtCall = 0;
    state.cancelAtCall = 0;
    state.estimationWaitsForCancel = false;
    state.deconvolutionReturnsInput = false;
    state.gpuWarningCode = 0;
}

std::int16_t call(std::int16_t selector, testhost::TestHost& host, std::intptr_t* data)
{
    std::intptr_t none = 0;
    // A value no test expects: if the module returned without setting a result, comparisons with 0
    // or -1 would fail.
    std::int16_t result = 12345;
    entry()(selector, &host.record(), data ? data : &none, &result);
    return result;
}

std::int16_t callAbout(testhost::TestHost& host)
{
    std::intptr_t none = 0;
    std::int16_t result = 12345;
    entry()(hostSelectorAbout, reinterpret_cast<FilterRecord*>(&host.aboutRecord()), &none, &result);
    return result;
}

testhost::ImageShape rgb16(int width, int height)
{
    testhost::ImageShape shape;
    shape.depth = 16;
    shape.kind = testhost::ImageKind::Rgb;
    shape.width = width;
    shape.height = height;
    return shape;
}

void fillSmooth(testhost::TestHost& host)
{
    const testhost::ImageShape& shape = host.shape();
    // Values rise by plane, row and column. In the default 24 x 16 picture the largest is 6000 +
    // 10000 + 4500 + 4600 = 25100, below the 16-bit host's white of 32768.
    for (int p = 0; p < 3; ++p)
        for (int r = 0; r < shape.height; ++r)
            for (int c = 0; c < shape.width; ++c) host.setSample(p, r, c, 6000 + p * 5000 + r * 300 + c * 200);
}

Block readBlock(testhost::TestHost& host)
{
    // With no handle, or one that is too small, the caller gets a block of zeros, not an error.
    Block block{};
    const std::vector<char>* bytes = host.handles().bytes(host.record().parameters);
    if (bytes && bytes->size() >= sizeof block) std::memcpy(&block, bytes->data(), sizeof block);
    return block;
}

void writeBlock(testhost::TestHost& host, const Block& block)
{
    std::vector<char>* bytes = host.handles().bytes(host.record().parameters);
    // A failing ASSERT leaves only this helper; the calling test goes on with the block unchanged.
    ASSERT_TRUE(bytes && bytes->size() >= sizeof block);
    std::memcpy(bytes->data(), &block, sizeof block);
}

bool outputAll(testhost::TestHost& host, double value)
{
    const testhost::ImageShape& shape = host.shape();
    for (int p = 0; p < 3; ++p)
        for (int r = 0; r < shape.height; ++r)
            for (int c = 0; c < shape.width; ++c)
                if (host.outputSample(p, r, c) != value) return false;
    return true;
}

bool outputUnchanged(testhost::TestHost& host)
{
    const testhost::ImageShape& shape = host.shape();
    // Goes over all planes of the host, whereas outputAll looks at the first three.
    for (int p = 0; p < host.planes(); ++p)
        for (int r = 0; r < shape.height; ++r)
            for (int c = 0; c < shape.width; ++c)
                if (host.outputSample(p, r, c) != host.sample(p, r, c)) return false;
    return true;
}

double markIn16BitHost()
{
    // 16-bit units reach the host scaled to its white of 32768.
    return std::round(FakePluginState::kDeconvolvedMark * 32768.0 / 65535.0);
}

testhost::DescriptorItem psfSizeItem(int level)
{
    // The level is used as an index unchecked, so it must be from 0 to 4.
    return testhost::DescriptorItem::ofEnum(code("psfS"), code("psFt"), psfValues[level]);
}

testhost::DescriptorItem algorithmItem(int mode)
{
    return testhost::DescriptorItem::ofEnum(code("algR"), code("alGr"), mode == 0 ? code("algL") : code("algM"));
}

int levelOf(std::uint32_t value)
{
    for (int level = 0; level < 5; ++level)
        if (psfValues[level] == value) return level;
    return -1;
}

void prepareReplay(testhost::TestHost& host, const std::vector<testhost::DescriptorItem>& items)
{
    // An empty list still gives the record a descriptor, which is how tests start a scripted run
    // on the block's values alone.
    host.record().descriptorParameters->descriptor = host.makeDescriptor(items);
    host.record().descriptorParameters->playInfo = 0;
}

int threadCount()
{
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        // Linux lists one entry per thread here, next to "." and "..", which are skipped. If the
        // folder can't be opened the count is 0.
        while (dirent* entry = readdir(tasks))
            if (entry->d_name[0] != '.') ++count;
        closedir(tasks);
    }
    return count;
}

}  // namespace filtertest
