/*
 * Runs PluginManager on folders of fake compute modules and checks what it loads, which device it
 * picks and what it throws or logs. The folder tests link fakes into a TemporaryFolder, construct
 * a manager on it and read the counters and arguments that the fakes recorded. Those records live
 * in the loaded modules and keep counting from test to test, so the fixture copies them in SetUp
 * and the tests compare differences. Failures are seen either as a Status caught by thrownStatus
 * or as lines caught by CapturedErrors, which installs itself as the error log.
 */
#include "backend/PluginManager.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "FakePlugins.h"
#include "backend/Transmitter.h"
#include "interface/ILogDelegate.h"
#include "interface/Log.h"

namespace fs = std::filesystem;

namespace {

FakePluginState& fake(const std::string& name)
{
    return fakePluginState(name);
}

// Gives the Status the call threw, or nothing if it returned. Other exception types pass through
// and fail the test. A UIStatus is cut down to its Status part by the copy.
std::optional<Status> thrownStatus(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Status& status) {
        return status;
    }
    return std::nullopt;
}

// A folder of its own for each case; removed with everything in it.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "velk-plugins-XXXXXX").string();
        // mkdtemp writes the chosen name over the six X characters, so it needs the string's own
        // buffer, and path is taken only afterwards.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path = pattern;
    }
    ~TemporaryFolder()
    {
        std::error_code ignored;
        // The overload with an error code is used because a destructor must not throw. Links are
        // removed as links, so the built modules they name stay.
        fs::remove_all(path, ignored);
    }
    // A copy would delete the same folder a second time.
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    // linkName in this folder names the built fake.
    void link(const std::string& linkName, const std::string& fakeName) const
    {
        // The manager sees and sorts by the link's name, while the code and the record behind it
        // are the fake's.
        fs::create_symlink(fakePluginPath(fakeName), path / linkName);
    }
    std::string str() const { return path.string(); }

    fs::path path;
};

class RecordingLog : public ILogDelegate {
public:
    bool write(const char* text, int level) override
    {
        // Lines of other levels are dropped, though the caller is still told the write succeeded.
        if (level == 1) lines.emplace_back(text);
        return true;
    }
    int count(const std::string& part) const
    {
        int n = 0;
        // The comparison adds 0 or 1, so a line counts once however often it contains the part.
        for (const std::string& line : lines) n += line.find(part) != std::string::npos;
        return n;
    }
    std::vector<std::string> lines;
};

// The core error log's lines while it lives.
class CapturedErrors : public RecordingLog {
public:
    // The initializer runs before the body, so previous holds the old sink and not this object.
    CapturedErrors() : previous(errorLogDelegate()) { setErrorLogDelegate(this); }
    // The log holds a plain pointer to this object, so the old sink must be back before it dies.
    ~CapturedErrors() override { setErrorLogDelegate(previous); }
    CapturedErrors(const CapturedErrors&) = delete;
    CapturedErrors& operator=(const CapturedErrors&) = delete;

private:
    ILogDelegate* previous;
};

const std::vector<std::string> allFakes{"FastAWrapper",    "SlowBWrapper",        "FailingWrapper",
                                        "NoExportWrapper", "NullHardwareWrapper", "TwoPluginsWrapper"};

class PluginManagerTest : public ::testing::Test {
protected:
    // Puts the rates back to known values and then takes the baseline. FastAWrapper and the other
    // fakes get 300 and SlowBWrapper 100; no fake supports double. A test that wants other rates
    // sets them after this.
    void SetUp() override
    {
        for (const std::string& name : allFakes) {
            FakePluginState& state = fake(name);
            state.singlePrecisionFlops = name == "FastAWrapper" ? 300 : name == "SlowBWrapper" ? 100 : 300;
            state.doublePrecisionFlops = 0;
            state.supportsDouble = false;
            before[name] = state;
        }
    }

    // Calls since the last SetUp, as the fake's own counter is not reset.
    int created(const std::string& name) { return fake(name).createCalls - before[name].createCalls; }
    int initialized(const std::string& name) { return fake(name).initializeCalls - before[name].initializeCalls; }

    std::vector<int> warnings;
    // Only warning codes are kept. The callback writes to warnings, which is declared first and so
    // outlives the transmitter.
    Transmitter transmitter{[](int, const QString&) {}, [this](int code) { warnings.push_back(code); }};
    std::map<std::string, FakePluginState> before;
};

struct FolderCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link name, fake
    // Runs after the reset, so its rates hold for one row; it may be empty.
    std::function<void()> setUp;
    bool useDouble;
    // Either the fake that creates the workflow and the collected plug-in ids,
    std::string creator;
    std::vector<int> pluginIds;
    // or the Status thrown by the construction or the creation ("%F" is the folder).
    std::string title;
    std::string message;
};

// The highest rate wins, and on a tie the first in name order: SlowBWrapper raised to 300 and
// linked as aWrapper.so beats FastAWrapper as bWrapper.so. An id is the position among the loaded
// modules. A module whose query fails still takes one, so FastAWrapper behind it gets 1, while a
// module without the export takes none. Names must end in exactly "Wrapper.so", case included.
TEST_F(PluginManagerTest, FolderContentsDecideTheDevice)
{
    const std::vector<FolderCase> cases{
        {"fastest wins",
         {{"FastAWrapper.so", "FastAWrapper"}, {"SlowBWrapper.so", "SlowBWrapper"}},
         {},
         false,
         "FastAWrapper",
         {0, 1},
         "",
         ""},
        {"slower one named first",
         {{"bWrapper.so", "FastAWrapper"}, {"aWrapper.so", "SlowBWrapper"}},
         {},
         false,
         "FastAWrapper",
         {0, 1},
         "",
         ""},
        {"equal rates: first by name",
         {{"bWrapper.so", "FastAWrapper"}, {"aWrapper.so", "SlowBWrapper"}},
         [] { fake("SlowBWrapper").singlePrecisionFlops = 300; },
         false,
         "SlowBWrapper",
         {0, 1},
         "",
         ""},
        {"failing query keeps its index",
         {{"FailingWrapper.so", "FailingWrapper"}, {"FastAWrapper.so", "FastAWrapper"}},
         {},
         false,
         "FastAWrapper",
         {1},
         "",
         ""},
        {"no export skipped",
         {{"NoExportWrapper.so", "NoExportWrapper"}, {"SlowBWrapper.so", "SlowBWrapper"}},
         {},
         false,
         "SlowBWrapper",
         {0},
         "",
         ""},
        {"null device object",
         {{"FastAWrapper.so", "FastAWrapper"}, {"NullHardwareWrapper.so", "NullHardwareWrapper"}},
         {},
         false,
         "",
         {},
         "Internal error occurred",
         "Cannot obtain IHardware object from %F/NullHardwareWrapper.so"},
        {"two plug-ins in one module",
         {{"TwoPluginsWrapper.so", "TwoPluginsWrapper"}},
         {},
         false,
         "",
         {},
         "Invalid plugin found",
         "Plugin module must have only one active plugin"},
        {"other names ignored",
         {{"x.Wrapper.so.bak", "FastAWrapper"},
          {"xwrapper.so", "FastAWrapper"},
          {"FastWrapper.SO", "FastAWrapper"},
          {"Wrapper.s", "FastAWrapper"}},
         {},
         false,
         "",
         {},
         "There is no active plugins",
         "No plugins were loaded"},
        {"bare suffix loaded", {{"Wrapper.so", "FastAWrapper"}}, {}, false, "FastAWrapper", {0}, "", ""},
        {"double without a double device",
         {{"FastAWrapper.so", "FastAWrapper"}, {"SlowBWrapper.so", "SlowBWrapper"}},
         {},
         true,
         "",
         {},
         "There is no compatible plugin",
         "No plugins found to use for specified image size"},
        {"double picks the double device",
         {{"FastAWrapper.so", "FastAWrapper"}, {"SlowBWrapper.so", "SlowBWrapper"}},
         [] {
             // The higher double rate must not win, since FastAWrapper still does not support
             // double: SlowBWrapper is chosen with 50 against 900.
             fake("FastAWrapper").doublePrecisionFlops = 900;
             fake("SlowBWrapper").supportsDouble = true;
             fake("SlowBWrapper").doublePrecisionFlops = 50;
         },
         true,
         "SlowBWrapper",
         {0, 1},
         "",
         ""},
        {"empty folder", {}, {}, false, "", {}, "There is no active plugins", "No plugins were loaded"},
    };

    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // GoogleTest calls SetUp once per test, not per row. Calling it here undoes the rates of
        // the previous row and takes a new baseline, so created() counts this row alone.
        SetUp();
        TemporaryFolder folder;
        for (const auto& [linkName, fakeName] : c.links) folder.link(linkName, fakeName);
        if (c.setUp) c.setUp();

        // Kept outside the lambda so that its plug-in list can be read after the creation. It is
        // declared after the folder and so is destroyed before the folder is removed.
        std::optional<PluginManager> manager;
        std::optional<Status> thrown = thrownStatus([&] {
            // The constructor itself throws in some rows, which leaves the optional empty; the
            // failure branch below therefore does not touch the manager.
            manager.emplace(&transmitter, std::vector<std::string>{folder.str()});
            if (c.useDouble)
                manager->createBestWorkflow<double, unsigned short>();
            else
                manager->createBestWorkflow<float, unsigned short>();
        });
        if (!c.creator.empty()) {
            // Fatal, because manager is dereferenced next.
            ASSERT_FALSE(thrown) << thrown->title << ": " << thrown->message;
            std::vector<int> ids;
            for (const PluginInfo& info : manager->pluginInfos()) ids.push_back(info.id);
            EXPECT_EQ(ids, c.pluginIds);
            // Exactly one creation, on the expected fake; the others must not even be tried.
            for (const std::string& name : allFakes) EXPECT_EQ(created(name), name == c.creator ? 1 : 0) << name;
            EXPECT_EQ(fake(c.creator).vendorId, 0);
            EXPECT_EQ(fake(c.creator).deviceId, 0);
            EXPECT_EQ(fake(c.creator).useDouble, c.useDouble);
            // An unsigned short image reaches the plug-in as 1.
            EXPECT_EQ(fake(c.creator).pixelType, 1);
        } else {
            ASSERT_TRUE(thrown);
            std::string message = c.message;
            // The folder name is only known at run time, so the two characters of the placeholder
            // are replaced here.
            if (auto at = message.find("%F"); at != std::string::npos) message.replace(at, 2, folder.str());
            EXPECT_TRUE(thrown->isError);
            EXPECT_EQ(thrown->title, c.title);
            EXPECT_EQ(thrown->message, message);
            EXPECT_EQ(thrown->code, 0);
            // The error has to come before any plug-in is asked for a workflow.
            for (const std::string& name : allFakes) EXPECT_EQ(created(name), 0) << name;
        }
    }
}

// The name order loads FastAWrapper first, so its device exists when the null object of the second
// module stops the construction. An object whose constructor throws gets no destructor call, so
// the device must be freed while the constructor unwinds.
TEST_F(PluginManagerTest, FailedConstructionDeletesTheDevicesMadeSoFar)
{
    TemporaryFolder folder;
    folder.link("aWrapper.so", "FastAWrapper");
    folder.link("bWrapper.so", "NullHardwareWrapper");
    EXPECT_TRUE(thrownStatus([&] { PluginManager(&transmitter, {folder.str()}); }));
    EXPECT_EQ(initialized("FastAWrapper"), 1);
    EXPECT_EQ(fake("FastAWrapper").hardwareDeleted - before["FastAWrapper"].hardwareDeleted, 1);
}

TEST_F(PluginManagerTest, UnloadableModuleStopsTheConstruction)
{
    TemporaryFolder folder;
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is scanned. Unlike a module without the export, one that cannot be loaded is not skipped.
    std::ofstream(folder.path / "BrokenWrapper.so") << "not a module";
    const std::optional<Status> thrown = thrownStatus([&] { PluginManager(&transmitter, {folder.str()}); });
    ASSERT_TRUE(thrown);
    EXPECT_EQ(thrown->title, "Internal error occurred");
    EXPECT_EQ(thrown->message, "Cannot load plugin " + folder.str() + "/BrokenWrapper.so");
}

TEST_F(PluginManagerTest, FoldersAreScannedInOrderAndMissingOnesAddNothing)
{
    TemporaryFolder first;
    TemporaryFolder second;
    first.link("zWrapper.so", "SlowBWrapper");
    second.link("aWrapper.so", "FastAWrapper");
    // Makes the two rates equal at 100, so only the order can decide. SlowBWrapper wins by its
    // folder coming first, although aWrapper.so sorts before zWrapper.so.
    fake("FastAWrapper").singlePrecisionFlops = 100;
    PluginManager manager(&transmitter, {first.str() + "/missing", first.str(), second.str()});
    ASSERT_EQ(manager.pluginInfos().size(), 2u);
    EXPECT_EQ(manager.pluginInfos()[0].name, "SlowBWrapper");
    EXPECT_EQ(manager.pluginInfos()[1].name, "FastAWrapper");
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's arguments.
    EXPECT_NE((manager.createBestWorkflow<float, unsigned char>()), nullptr);
    EXPECT_EQ(created("SlowBWrapper"), 1);
}

// A program started from a photo folder must not run what lies there: a
// relative folder is that folder, or one below it.
TEST_F(PluginManagerTest, CurrentFolderIsNotScanned)
{
    TemporaryFolder current;
    current.link("FastAWrapper.so", "FastAWrapper");
    fs::create_directory(current.path / "plugins");
    // With a module at both levels, each of ".", "plugins" and "./plugins" names a folder that
    // would give a plug-in if it were scanned.
    current.link("plugins/FastAWrapper.so", "FastAWrapper");
    const fs::path previous = fs::current_path();
    // The working folder belongs to the whole process, hence the saved path.
    fs::current_path(current.path);
    CapturedErrors errors;
    for (const std::string folder : {".", "plugins", "./plugins", ""}) {
        SCOPED_TRACE("folder '" + folder + "'");
        // A local count that hides the fixture's map of the same name; each folder must add
        // exactly one line.
        const std::size_t before = errors.lines.size();
        std::optional<Status> thrown =
            thrownStatus([&] { PluginManager(&transmitter, {folder}).createBestWorkflow<float, unsigned char>(); });
        ASSERT_TRUE(thrown);
        EXPECT_EQ(thrown->title, "There is no active plugins");
        ASSERT_EQ(errors.lines.size(), before + 1);
        EXPECT_NE(errors.lines.back().find("Plugin folder is not an absolute path, not scanned: " + folder),
                  std::string::npos)
            << errors.lines.back();
    }
    // Goes back before TemporaryFolder removes the folder the process is standing in.
    fs::current_path(previous);
    // The fake's counter shows that its code was not called at all, which the thrown error alone
    // would not prove.
    EXPECT_EQ(initialized("FastAWrapper"), 0);
    EXPECT_EQ(errors.count("not scanned"), 4);
}

// What group or others may write, or another user owns, could hold anyone's
// code: each such folder or module is skipped with one log line.
TEST_F(PluginManagerTest, FoldersAndModulesOthersControlAreSkipped)
{
    // chown accepts a number with no account behind it, so no such user has to exist.
    constexpr uid_t stranger = 12345;
    const struct {
        const char* name;
        // Each row after the first breaks one rule. The rows with another owner use mode 0755,
        // which neither group nor others may write, so the owner alone must cause the refusal.
        mode_t folderMode;
        uid_t folderOwner;  // 0: left as made
        mode_t moduleMode;
        uid_t moduleOwner;
        const char* logged;  // null: the module is loaded
    } cases[] = {
        {"private folder and module", 0700, 0, 0755, 0, nullptr},
        {"folder others may write", 0777, 0, 0755, 0, "Plugin folder is writable by others"},
        {"folder the group may write", 0770, 0, 0755, 0, "Plugin folder is writable by others"},
        {"folder of another user", 0755, stranger, 0755, 0, "Plugin folder is writable by others"},
        {"module others may write", 0700, 0, 0757, 0, "Plugin module is writable by others"},
        {"module the group may write", 0700, 0, 0775, 0, "Plugin module is writable by others"},
        {"module of another user", 0700, 0, 0755, stranger, "Plugin module is writable by others"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        // A copy of its own, so that its mode and owner can be set; a link
        // beside it is judged by the file it names.
        const fs::path module = folder.path / "CopyAWrapper.so";
        fs::copy_file(std::string(FAKE_PLUGIN_FOLDER) + "/FastAWrapper.so", module);
        // Gives the module a second name, so an accepted folder counts two loaded modules and a
        // refused module logs two lines.
        fs::create_symlink(module, folder.path / "LinkAWrapper.so");
        // chmod sets the mode exactly, since the umask does not apply to it.
        ASSERT_EQ(::chmod(module.c_str(), c.moduleMode), 0);
        ASSERT_EQ(::chmod(folder.path.c_str(), c.folderMode), 0);
        if ((c.moduleOwner || c.folderOwner) && ::geteuid() != 0) {
            std::printf("[  SKIPPED ] %s: giving a file away needs root\n", c.name);
            // Goes on with the next row, where GTEST_SKIP would end the whole test.
            continue;
        }
        // A group of -1 leaves the group as it is.
        if (c.moduleOwner) ASSERT_EQ(::chown(module.c_str(), c.moduleOwner, -1), 0);
        if (c.folderOwner) ASSERT_EQ(::chown(folder.path.c_str(), c.folderOwner, -1), 0);
        // Installed before the manager is made, because the refusals are logged during its
        // construction, and destroyed after it.
        CapturedErrors errors;
        PluginManager manager(&transmitter, {folder.str()});
        if (!c.logged) {
            EXPECT_EQ(manager.loadedCount(), 2u);
            EXPECT_TRUE(errors.lines.empty());
        } else {
            EXPECT_EQ(manager.loadedCount(), 0u);
            // The folder once, or each of the two names of the module once.
            const std::string what = std::string(c.logged).find("folder") != std::string::npos ? "folder" : "module";
            EXPECT_EQ(errors.count(c.logged), what == "folder" ? 1 : 2);
            // The total rules out lines of any other kind: a refused folder is reported once and
            // its modules are not judged as well.
            EXPECT_EQ(errors.lines.size(), what == "folder" ? 1u : 2u);
        }
    }
}

// With no device query answered (no usable GPU) the first plug-in's CPU
// engines still run; the warning reaches the transmitter all the same.
TEST_F(PluginManagerTest, FailingAloneStillGivesAWorkflow)
{
    TemporaryFolder folder;
    folder.link("FailingWrapper.so", "FailingWrapper");
    folder.link("NoExportWrapper.so", "NoExportWrapper");
    PluginManager manager(&transmitter, {folder.str()});
    EXPECT_TRUE(manager.pluginInfos().empty());
    // Checked before any workflow is created, so the warning must come from the construction.
    EXPECT_EQ(warnings, std::vector<int>{GpuWarning::NoGpu});
    EXPECT_NE((manager.createBestWorkflow<float, unsigned int>()), nullptr);
    // With no device to score, the creation falls to the loaded FailingWrapper, asked for vendor 0
    // and device 0.
    EXPECT_EQ(created("FailingWrapper"), 1);
    EXPECT_EQ(fake("FailingWrapper").vendorId, 0);
    EXPECT_EQ(fake("FailingWrapper").deviceId, 0);
    EXPECT_FALSE(fake("FailingWrapper").useDouble);
    // An unsigned int image reaches the plug-in as 2, where unsigned short gave 1.
    EXPECT_EQ(fake("FailingWrapper").pixelType, 2);
}

TEST_F(PluginManagerTest, PluginsGetTheTransmitterThenTheMessageThenTheErrorSink)
{
    RecordingLog messages;
    RecordingLog errors;
    ILogDelegate* previousMessages = messageLogDelegate();
    ILogDelegate* previousErrors = errorLogDelegate();
    setMessageLogDelegate(&messages);
    // Both sinks must be in place before the manager exists, as the plug-ins are given them during
    // its construction. Two separate objects let the checks below notice a swap.
    setErrorLogDelegate(&errors);
    TemporaryFolder folder;
    folder.link("FastAWrapper.so", "FastAWrapper");
    {
        // The inner block ends the manager while both sinks are still installed, so the device
        // count below includes its destruction.
        PluginManager manager(&transmitter, {folder.str()});
    }
    setMessageLogDelegate(previousMessages);
    setErrorLogDelegate(previousErrors);
    // The record can still be read after the manager is gone, because fakePluginState opened the
    // module itself and does not close it.
    const FakePluginState& state = fake("FastAWrapper");
    EXPECT_EQ(state.transmitter, &transmitter);
    EXPECT_EQ(state.messageLog, &messages);
    EXPECT_EQ(state.errorLog, &errors);
    EXPECT_EQ(state.hardwareDeleted - before["FastAWrapper"].hardwareDeleted, 1);
}

TEST_F(PluginManagerTest, DirectCreationChecksThePluginIndex)
{
    TemporaryFolder empty;
    PluginManager none(&transmitter, {empty.str()});
    std::optional<Status> thrown = thrownStatus([&] { none.createWorkflow<float, unsigned char>(0, 0, 0); });
    ASSERT_TRUE(thrown);
    EXPECT_EQ(thrown->title, "There is no active plugins");
    EXPECT_EQ(thrown->message, "");
    // Allowed although nothing was created.
    none.releaseDevice();

    TemporaryFolder folder;
    folder.link("FailingWrapper.so", "FailingWrapper");
    folder.link("FastAWrapper.so", "FastAWrapper");
    PluginManager manager(&transmitter, {folder.str()});
    // Ids 0 and 1 are valid here, so 2 is just past the end and -1 below the start.
    for (int pluginId : {2, -1}) {
        thrown = thrownStatus([&] { manager.createWorkflow<float, unsigned char>(pluginId, 0, 0); });
        ASSERT_TRUE(thrown);
        EXPECT_EQ(thrown->title, "Cannot initialize selected device, because it doosn't exists");
        EXPECT_EQ(thrown->message, "Device with specified plugin id, vendor id and device id not found");
    }
    // A bad index fails before a device is chosen, so there is nothing to release and the count
    // stays the same.
    manager.releaseDevice();
    EXPECT_EQ(fake("FastAWrapper").releaseCalls, before["FastAWrapper"].releaseCalls);

    // The plug-in's own refusal comes back as it gave it, and the device it
    // was asked on is the one released.
    thrown = thrownStatus([&] { manager.createWorkflow<float, unsigned char>(1, 0, 3); });
    ASSERT_TRUE(thrown);
    EXPECT_EQ(thrown->title, "Refused");
    EXPECT_EQ(thrown->message, "The fake has no such device");
    manager.releaseDevice();
    EXPECT_EQ(fake("FastAWrapper").releaseCalls - before["FastAWrapper"].releaseCalls, 1);

    // Id 0 is the module whose device query fails. Direct creation accepts it all the same, and
    // accepts double, since it names the plug-in instead of scoring devices.
    EXPECT_NE((manager.createWorkflow<double, unsigned char>(0, 0, 0)), nullptr);
    EXPECT_TRUE(fake("FailingWrapper").useDouble);
    manager.releaseDevice();
    EXPECT_EQ(fake("FailingWrapper").releaseCalls - before["FailingWrapper"].releaseCalls, 1);
    // Still 1 from the refusal above: a release goes only to the device last asked.
    EXPECT_EQ(fake("FastAWrapper").releaseCalls - before["FastAWrapper"].releaseCalls, 1);
}

TEST(DeviceScoreTest, PeakRateOfTheAskedPrecision)
{
    DeviceInfo device;
    device.singlePrecisionFlops = 1000;
    device.doublePrecisionFlops = 250;
    EXPECT_EQ(deviceScore(device, false), 1000u);
    // The double rate of 250 is ignored until the device says it supports double.
    EXPECT_EQ(deviceScore(device, true), 0u);
    device.supportsDouble = true;
    EXPECT_EQ(deviceScore(device, true), 250u);
}

#ifdef COMPUTE_WRAPPER_PATH
// The built plug-in on this machine, which has no GPU driver.
TEST_F(PluginManagerTest, ComputePluginRunsOnItsCpuEngines)
{
    // A precondition: with a driver present, the warnings and the empty device list expected below
    // need not hold.
    EXPECT_FALSE(isCudaDriverInstalled());

    TemporaryFolder folder;
    // Linked directly, because link() only finds modules in the folder of the fakes.
    fs::create_symlink(COMPUTE_WRAPPER_PATH, folder.path / "ComputeWrapper.so");
    PluginManager manager(&transmitter, {folder.str()});
    EXPECT_EQ(manager.loadedCount(), 1u);
    // The module counts as loaded although it reports no device, the same state as FailingWrapper
    // on its own.
    EXPECT_TRUE(manager.pluginInfos().empty());
#ifdef VELK_HAVE_CUDA
    // Which warning is due depends on how the program was built; either way there is exactly one.
    EXPECT_EQ(warnings, std::vector<int>{GpuWarning::OutdatedDriver});
#else
    EXPECT_EQ(warnings, std::vector<int>{GpuWarning::NoGpu});
#endif
    // The three pixel types are created one after another on the same device, with no release
    // between them.
    EXPECT_NE((manager.createBestWorkflow<float, unsigned char>()), nullptr);
    EXPECT_NE((manager.createBestWorkflow<float, unsigned short>()), nullptr);
    EXPECT_NE((manager.createBestWorkflow<float, unsigned int>()), nullptr);
    manager.releaseDevice();
    // A release leaves the device ready for the next creation.
    EXPECT_NE((manager.createBestWorkflow<float, unsigned char>()), nullptr);
    manager.releaseDevice();
}
#endif

}  // namespace
