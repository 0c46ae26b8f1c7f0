// The module's export and resources, and the selectors' frame: handles,
// results and the host window, driven as a host drives them.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>

#include "FilterSupport.h"
#include "ResourceDecoder.h"

namespace {

using namespace filtertest;
using testhost::TestHost;

// Runs nm on the file and keeps the last field of each line, so "0000000000001130 T PluginMain"
// gives "PluginMain". If the pipe can't be opened the set is empty, which the caller's comparison
// reports as a mismatch.
std::set<std::string> definedDynamicSymbols(const std::string& path)
{
    std::set<std::string> names;
    // The single quotes keep a path with spaces together as one shell argument.
    const std::string command = "nm -D --defined-only '" + path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return names;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        const std::size_t space = text.rfind(' ');
        names.insert(space == std::string::npos ? text : text.substr(space + 1));
    }
    pclose(pipe);
    return names;
}

// A section's bytes from a 64-bit little-endian ELF file, read by hand.
std::vector<std::uint8_t> elfSection(const std::string& path, const std::string& name)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Both readers put the bytes together from the low end up, so they don't depend on the
    // machine's byte order. They use at(), so an offset outside the file throws instead of reading
    // past the buffer.
    auto u16 = [&](std::size_t at) { return std::uint16_t(file.at(at) | file.at(at + 1) << 8); };
    auto u64 = [&](std::size_t at) {
        std::uint64_t v = 0;
        for (int i = 7; i >= 0; --i) v = v << 8 | file.at(at + std::size_t(i));
        return v;
    };
    // An ELF64 header is 64 bytes long; byte 4 is 2 for the 64-bit class and byte 5 is 1 for
    // little-endian. A file that can't be opened leaves the vector empty and ends here too.
    if (file.size() < 64 || file[4] != 2 || file[5] != 1) return {};
    const std::uint64_t sectionTable = u64(0x28);
    // Header fields: size of a section entry, number of entries, and the index of the section that
    // holds the names. That last one has to be located first, since entries carry only an offset
    // into it.
    const std::size_t entrySize = u16(0x3a), count = u16(0x3c), namesIndex = u16(0x3e);
    const std::uint64_t namesOffset = u64(sectionTable + namesIndex * entrySize + 0x18);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = sectionTable + i * entrySize;
        // Only the top byte needs the cast: shifted by 24 as a plain int, a value of 128 or more
        // would not fit.
        const std::uint32_t nameAt = file.at(entry) | file.at(entry + 1) << 8 | file.at(entry + 2) << 16 |
                                     std::uint32_t(file.at(entry + 3)) << 24;
        const std::string sectionName(reinterpret_cast<const char*>(&file.at(namesOffset + nameAt)));
        if (sectionName != name) continue;
        // Within an entry, 0x18 holds the section's file offset and 0x20 its size.
        const std::uint64_t offset = u64(entry + 0x18), size = u64(entry + 0x20);
        return {file.begin() + std::ptrdiff_t(offset), file.begin() + std::ptrdiff_t(offset + size)};
    }
    return {};
}

TEST(FilterModule, ExportsPluginMainAlone)
{
    // Compares whole sets, so an additional exported symbol fails the test just as a missing
    // PluginMain does.
    EXPECT_EQ(definedDynamicSymbols(modulePath()), std::set<std::string>{"PluginMain"});
}

TEST(FilterModule, HostDecodesItsResourceSections)
{
    const testhost::Pipl pipl = testhost::decodePipl(elfSection(modulePath(), ".pipl"));
    EXPECT_EQ(pipl.header.type, "PIPL");
    EXPECT_EQ(pipl.header.id, 16000);
    bool named = false;
    for (const auto& property : pipl.properties) named = named || (property.key == "name" && !property.text().empty());
    EXPECT_TRUE(named);
    const testhost::Aete aete = testhost::decodeAete(elfSection(modulePath(), ".aete"));
    EXPECT_EQ(aete.header.type, "AETE");
    // An ASSERT, because the next line indexes the first suite and must not run on an empty list.
    ASSERT_EQ(aete.suites.size(), 1u);
    EXPECT_EQ(aete.suites[0].events.at(0).parameters.size(), 7u);
}

TEST(FilterSelectors, AboutWithoutFilterRecordShowsAboutAndTouchesNoHandle)
{
    // callAbout hands over the host's about record in place of a filter record, so the module must
    // not use the handle procedures here; the call counts below check that.
    TestHost host(rgb16());
    testhost::installDriver({});
    EXPECT_EQ(callAbout(host), 0);
    EXPECT_EQ(testhost::driverLog().aboutBoxes, 1);
    for (const char* procedure : {"newProc", "lockProc", "unlockProc", "disposeProc"})
        EXPECT_EQ(host.calls(procedure), 0) << procedure;
    EXPECT_TRUE(host.windowCalls.empty());
}

// Prepare first creates a block, which is then changed to size 4 and sharpness -2.5. Parameters
// must bring back 2 and -0.95, while a second prepare must leave the changed values.
TEST(FilterSelectors, ParametersResetsAnExistingBlockPrepareKeepsIt)
{
    struct Case {
        std::int16_t selector;
        bool reset;
    };
    for (const Case& c : {Case{hostSelectorParameters, true}, Case{hostSelectorPrepare, false}}) {
        SCOPED_TRACE(c.selector);
        TestHost host(rgb16());
        ASSERT_EQ(call(hostSelectorPrepare, host), 0);
        Block changed = readBlock(host);
        EXPECT_EQ(changed.psfSizeIndex, 2);
        EXPECT_EQ(changed.denoiseIntensity, 25);
        changed.psfSizeIndex = 4;
        changed.sharpness = -2.5;
        writeBlock(host, changed);
        const HostHandle handle = host.record().parameters;
        EXPECT_EQ(call(c.selector, host), 0);
        // The same handle has to be reused in both cases, and its lock count must be back at 0
        // afterwards.
        EXPECT_EQ(host.record().parameters, handle);
        const Block after = readBlock(host);
        EXPECT_EQ(after.psfSizeIndex, c.reset ? 2 : 4);
        EXPECT_EQ(after.sharpness, c.reset ? -0.95 : -2.5);
        EXPECT_EQ(host.handles().lockCount(handle), 0);
    }
}

TEST(FilterSelectors, MissingOrUnobtainableHandleFails)
{
    {
        // No prepare ran on this host, so there is no parameter handle; start must give up before
        // it disables the host window or opens its own.
        TestHost host(rgb16());
        testhost::installDriver({});
        EXPECT_EQ(call(hostSelectorStart, host), -1);
        EXPECT_EQ(call(hostSelectorFinish, host), -1);
        EXPECT_TRUE(host.windowCalls.empty());
        EXPECT_EQ(testhost::driverLog().mainWindows, 0);
    }
    {
        TestHost host(rgb16());
        host.handles().failNew = true;
        EXPECT_EQ(call(hostSelectorParameters, host), -1);
        EXPECT_EQ(call(hostSelectorPrepare, host), -1);
        EXPECT_EQ(host.record().parameters, nullptr);
    }
    {
        TestHost host(rgb16());
        ASSERT_EQ(call(hostSelectorPrepare, host), 0);
        // Set only after prepare has succeeded, so that start is the first to meet the failing
        // lock. It must stop before it opens the descriptor.
        host.handles().failLock = true;
        EXPECT_EQ(call(hostSelectorStart, host), -1);
        EXPECT_EQ(host.calls("openReadDescriptorProc"), 0);
    }
}

TEST(FilterSelectors, UnsupportedDepthIsRefusedWithoutTouchingTheHostWindow)
{
    for (bool scripted : {false, true}) {
        SCOPED_TRACE(scripted);
        TestHost host(rgb16());
        ASSERT_EQ(call(hostSelectorPrepare, host), 0);
        if (scripted) prepareReplay(host, {});
        // Changed after prepare, so the refusal has to come from start, in the scripted run as
        // well as the interactive one.
        host.record().depth = 24;
        testhost::installDriver({});
        EXPECT_EQ(call(hostSelectorStart, host), -1);
        EXPECT_EQ(testhost::driverLog().messages,
                  std::vector<std::string>{"Only 8, 16 and 32 bits per channel images are supported."});
        // The depth is checked before the host window is disabled, so there is nothing to give
        // back.
        EXPECT_TRUE(host.windowCalls.empty());
        EXPECT_TRUE(outputUnchanged(host));
    }
}

TEST(FilterSelectors, UnreadableHostImageReportsAndGivesTheWindowBack)
{
    for (bool scripted : {false, true}) {
        SCOPED_TRACE(scripted);
        TestHost host(rgb16());
        fillSmooth(host);
        ASSERT_EQ(call(hostSelectorPrepare, host), 0);
        if (scripted) prepareReplay(host, {});
        host.failAdvanceStateAt(1, -50);
        testhost::installDriver({});
        EXPECT_EQ(call(hostSelectorStart, host), -1);
        EXPECT_EQ(testhost::driverLog().messages, std::vector<std::string>{"Can't read image data from Photoshop."});
        // Unlike a refused depth, this failure comes after the window was disabled, so the
        // enabling and foreground calls must still follow.
        EXPECT_EQ(host.windowCalls, (std::vector<std::string>{"disable", "enable", "foreground"}));
        EXPECT_TRUE(outputUnchanged(host));
        // The parameter handle must not stay locked on the failure path either.
        EXPECT_EQ(host.handles().lockCount(host.record().parameters), 0);
    }
}

}  // namespace
