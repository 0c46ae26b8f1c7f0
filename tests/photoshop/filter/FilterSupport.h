#pragma once
// The filter module as a host sees it: loaded by file from the build, called
// through PluginMain only. Every test program run gets a fresh home and a
// shared folder with the build's files and FakeWorkflowWrapper in place of
// the compute plug-in.

#include <cstdint>
#include <string>
#include <vector>

#include "FakePlugins.h"
#include "photoshop/host/HostDriver.h"
#include "photoshop/host/TestHost.h"

namespace filtertest {

std::string modulePath();
PluginMainProc entry();
// The fresh run folder (home and shared folder inside).
std::string runFolder();
FakePluginState& fake();
// Clears the fake's failure and hold switches.
void resetFake();

// One selector; the result the host sees.
std::int16_t call(std::int16_t selector, testhost::TestHost& host, std::intptr_t* data = nullptr);
std::int16_t callAbout(testhost::TestHost& host);

// A 16-bit RGB host image of w x h with a pattern of mid values.
testhost::ImageShape rgb16(int width = 24, int height = 16);
void fillSmooth(testhost::TestHost& host);

// The parameter block in the host's handle (prepare makes it).
struct Block {
    std::int16_t psfSizeIndex;
    std::int16_t algorithm;
    std::int16_t quality;
    std::uint8_t reserved0[2];
    double sharpness;
    std::uint8_t chromaticAberrations;
    std::uint8_t denoise;
    std::int16_t denoiseIntensity;
    std::uint8_t reserved1[4];
};
static_assert(sizeof(Block) == 24);
Block readBlock(testhost::TestHost& host);
void writeBlock(testhost::TestHost& host, const Block& block);

// Every output sample of the three planes equals value.
bool outputAll(testhost::TestHost& host, double value);
// The output equals the input everywhere.
bool outputUnchanged(testhost::TestHost& host);
// What the fake's mark becomes in the host's 16-bit range.
double markIn16BitHost();

// Descriptor items of the filter's keys, as a recorded action holds them.
constexpr std::uint32_t code(const char (&text)[5])
{
    return fourCharCode(text);
}
testhost::DescriptorItem psfSizeItem(int level);
testhost::DescriptorItem algorithmItem(int mode);
// The level an enumerated psfS value names; -1 for none.
int levelOf(std::uint32_t value);

// A scripted start: the descriptor and play information of a replay.
void prepareReplay(testhost::TestHost& host, const std::vector<testhost::DescriptorItem>& items);

// Threads of this process now.
int threadCount();

}  // namespace filtertest
