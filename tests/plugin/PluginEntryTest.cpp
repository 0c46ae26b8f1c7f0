// Loads the built plug-in as a program would and drives it through its
// exported entry only. The plug-in has its own copy of every library, so the
// tests' fake CUDA runtime does not reach it: it meets this machine's runtime.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "LoadedPluginTest.h"
#include "interface/ICalculationWorkflow.h"
#include "interface/IHardware.h"
#include "interface/ILogDelegate.h"
#include "plugin/RecordingTransmitter.h"
#include "support/Locations.h"
#include "support/LogCapture.h"

namespace {

class PluginEntryTest : public LoadedPluginTest {
protected:
    RecordingTransmitter transmitter;
    RecordingLog messages;
    RecordingLog errors;
};

TEST_F(PluginEntryTest, ExportsTheOptimusWord)
{
    auto* word = static_cast<const std::uint32_t*>(dlsym(module, "NvOptimusEnablementCuda"));
    ASSERT_NE(word, nullptr);
    EXPECT_EQ(*word, 1u);
    // The engines stay private to the plug-in.
    EXPECT_EQ(dlsym(module, "_Z22launchInitializeKernelPfmf"), nullptr);
    EXPECT_EQ(dlsym(module, "_Z15checkCudaStatusi"), nullptr);
}

// The module once also exported weak standard-library template symbols,
// which a host's own copies of those templates would bind to.
TEST(PluginModuleTest, ExportsExactlyTheTwoEntrySymbols)
{
    const std::string command = "nm -D --defined-only '" + locations::computeWrapper() + "'";
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> names;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
        std::istringstream fields(line);
        std::string address, kind, name;
        if (fields >> address >> kind >> name) names.insert(name);
    }
    ASSERT_EQ(pclose(pipe), 0) << command;
    EXPECT_EQ(names, (std::set<std::string>{"NvOptimusEnablementCuda", "initializePlugin"}));
}

TEST_F(PluginEntryTest, WithoutUsableDeviceStillCreatesWorkflows)
{
    IHardware* hardware = initialize(&transmitter, &messages, &errors);
    ASSERT_NE(hardware, nullptr);

    Status err;
    EXPECT_TRUE(hardware->devices(err).empty());
    EXPECT_TRUE(err.isError);
    EXPECT_FALSE(err.isCancelled);
    EXPECT_EQ(err.title, "No CUDA-capable GPU is detected or GPU is running on Compute Mode prohibited");
    EXPECT_EQ(err.message, "");
    EXPECT_EQ(err.code, 0);
#ifdef VELK_HAVE_CUDA
    // The real runtime without a GPU driver: the driver is older than it.
    EXPECT_EQ(transmitter.warnings, std::vector<int>{2});
#else
    EXPECT_EQ(transmitter.warnings, std::vector<int>{4});
#endif

    void* raw = hardware->createWorkflow(0, 0, false, 0, err);
    ASSERT_NE(raw, nullptr);
    EXPECT_FALSE(err.isError);
    EXPECT_EQ(err.title, "");
    EXPECT_EQ(err.message, "");
    EXPECT_EQ(err.code, 0);
    auto* workflow = static_cast<ICalculationWorkflow<float, unsigned char>*>(raw);
    IntImage<unsigned char> input;
    IntImage<unsigned char> output;
    CalculationParameters<float> parameters;
    EXPECT_TRUE(workflow->deblur(input, parameters, output).isError);
    delete workflow;

    EXPECT_EQ(hardware->createWorkflow(0, 0, true, 7, err), nullptr);
    EXPECT_TRUE(err.isError);
    EXPECT_EQ(err.title, "CalculationDelegate was not initialized");
    EXPECT_EQ(err.message, "CalculationDelegate was not initialized");
    EXPECT_EQ(err.code, 0);

    hardware->releaseDevice();
    delete hardware;
    EXPECT_TRUE(errors.lines.empty());
}

// A small three-channel ramp the workflow accepts, and one 3 x 3 kernel.
IntImage<unsigned char> rampImage()
{
    const GeneralSize<std::size_t> size{24, 16};
    IntImage<unsigned char> image(size, 3, 8, true);
    for (std::size_t i = 0; i < image.elementCount; ++i) image.data()[i] = static_cast<unsigned char>((i * 37) % 200);
    return image;
}

Status deconvolve(ICalculationWorkflow<float, unsigned char>* workflow, IntImage<unsigned char>& output)
{
    RawImage<float> kernel(GeneralSize<std::size_t>{3, 3}, 0.05f);
    kernel.data()[4] = 0.6f;
    CalculationParameters<float> p;
    p.motionDefaults();
    p.bitsPerSample = 8;
    p.psfSize = {3, 3};
    p.deconvolutionMethod = 0;
    return workflow->deconvolveWithPsfs(rampImage(), {ImageGrid<float>(kernel, GeneralSize<std::size_t>{1, 1})}, p,
                                        output);
}

// Every call makes a device of its own: a second device made, used and
// released leaves the first device's workflow giving what it gave before.
TEST_F(PluginEntryTest, EveryCallMakesADeviceOfItsOwn)
{
    using Workflow = ICalculationWorkflow<float, unsigned char>;
    IHardware* first = initialize(&transmitter, nullptr, &errors);
    IHardware* second = initialize(&transmitter, &messages, &errors);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    Status err;
    auto* workflow = static_cast<Workflow*>(first->createWorkflow(0, 0, false, 0, err));
    ASSERT_NE(workflow, nullptr) << err.title;
    IntImage<unsigned char> before;
    Status status = deconvolve(workflow, before);
    ASSERT_FALSE(status.isError) << status.title << ": " << status.message;

    auto* other = static_cast<Workflow*>(second->createWorkflow(0, 0, false, 0, err));
    ASSERT_NE(other, nullptr) << err.title;
    IntImage<unsigned char> elsewhere;
    status = deconvolve(other, elsewhere);
    EXPECT_FALSE(status.isError) << status.title << ": " << status.message;
    delete other;
    second->releaseDevice();
    delete second;

    IntImage<unsigned char> after;
    status = deconvolve(workflow, after);
    ASSERT_FALSE(status.isError) << status.title << ": " << status.message;
    ASSERT_EQ(after.elementCount, before.elementCount);
    for (std::size_t i = 0; i < before.elementCount; ++i) ASSERT_EQ(after.data()[i], before.data()[i]) << i;
    delete workflow;
    first->releaseDevice();
    delete first;
    EXPECT_TRUE(errors.lines.empty());
}

// Threads of this process now, from its status file.
int processThreads()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
    return -1;
}

// The module is unloaded right after computations that hand memory to its
// background thread: the thread must end with the module, not be left to run
// on in unmapped code (nor pile up, one a load).
TEST(PluginUnloadTest, UnloadingRightAfterComputationsIsSafe)
{
    using Workflow = ICalculationWorkflow<float, unsigned char>;
    int threadsAfterFirst = 0;
    for (int round = 0; round < 30; ++round) {
        void* module = dlopen(locations::computeWrapper().c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module, nullptr) << dlerror();
        auto initialize = reinterpret_cast<InitializePlugin>(dlsym(module, "initializePlugin"));
        ASSERT_NE(initialize, nullptr);
        RecordingTransmitter transmitter;
        RecordingLog errors;
        IHardware* hardware = initialize(&transmitter, nullptr, &errors);
        ASSERT_NE(hardware, nullptr);
        Status err;
        auto* workflow = static_cast<Workflow*>(hardware->createWorkflow(0, 0, false, 0, err));
        ASSERT_NE(workflow, nullptr) << err.title;
        for (int call = 0; call < 3; ++call) {
            IntImage<unsigned char> output;
            const Status status = deconvolve(workflow, output);
            ASSERT_FALSE(status.isError) << status.title << ": " << status.message;
        }
        delete workflow;
        hardware->releaseDevice();
        delete hardware;
        dlclose(module);
        if (round == 0) threadsAfterFirst = processThreads();
    }
    EXPECT_EQ(processThreads(), threadsAfterFirst);
}

}  // namespace
