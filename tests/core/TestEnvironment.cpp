#include "TestEnvironment.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/UILog.h"
#include "support/FreshHome.h"

namespace testenv {

namespace fs = std::filesystem;

namespace {

std::string& rootSlot()
{
    static std::string path;
    return path;
}

class FreshHome : public ::testing::Environment {
public:
    void SetUp() override
    {
        // A death-test child (a new run of this program) inherits the
        // variables and the folder, and makes no sink: its first record is
        // its first use.
        if (const char* inherited = std::getenv("VELK_CORE_TEST_ROOT")) {
            rootSlot() = inherited;
            return;
        }
        owner = true;
        const std::string pattern = makeFreshHome("velk-core");
        ASSERT_FALSE(pattern.empty());
        rootSlot() = pattern;
        fs::create_directories(fs::path(pattern) / "xdg-runtime");
        fs::permissions(fs::path(pattern) / "xdg-runtime", fs::perms::owner_all, fs::perm_options::replace);
        setenv("XDG_RUNTIME_DIR", (pattern + "/xdg-runtime").c_str(), 1);
        unsetenv("XDG_DATA_DIRS");
        setenv("LC_ALL", "C", 1);
        std::setlocale(LC_ALL, "C");
        // The user-interface sink is made once per process: make it here, in
        // the fresh home, before any test changes the variables.
        UILog(UILog::Information) << "core tests start";
    }
    void TearDown() override
    {
        if (!owner) return;
        std::error_code ignored;
        fs::remove_all(rootSlot(), ignored);
    }

private:
    bool owner = false;
};

const auto* freshHome = ::testing::AddGlobalTestEnvironment(new FreshHome);

}  // namespace

const std::string& root()
{
    return rootSlot();
}

std::string uiLogPath()
{
    return root() + "/xdg-data/Velkaro+/Logs/Log.txt";
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void useFreshProcesses()
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv("VELK_CORE_TEST_ROOT", root().c_str(), 1);
}

ScopedVariable::ScopedVariable(const char* name, const char* value) : name(name)
{
    const char* old = std::getenv(name);
    hadValue = old != nullptr;
    if (old) oldValue = old;
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

ScopedVariable::~ScopedVariable()
{
    if (hadValue)
        setenv(name.c_str(), oldValue.c_str(), 1);
    else
        unsetenv(name.c_str());
}

}  // namespace testenv
