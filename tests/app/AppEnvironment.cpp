/*
 * Registers a googletest environment while statics are built and lets the cases reach its
 * application and folder through plain functions. Googletest sets it up when the run starts, so
 * application() belongs in test bodies, not in another static's initialiser.
 */
#include "AppEnvironment.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "app/Application.h"
#include "core/Paths.h"
#include "support/ChildRun.h"
#include "support/FreshHomeApplication.h"

namespace apptest {

namespace fs = std::filesystem;

namespace {

constexpr const char* childVariable = "VELK_APP_TEST_CHILD";

// A function-local static exists from its first use, so the reference passed to AppHome during
// static initialisation is already valid.
std::string& rootSlot()
{
    static std::string path;
    return path;
}

class AppHome : public FreshHomeWithApplication<Application> {
public:
    AppHome() : FreshHomeWithApplication("velk-app", "test_app", rootSlot()) {}

protected:
    std::string makeHome(bool& owner) override { return childrun::homeForRun(childVariable, "velk-app", owner); }
};

// Googletest takes ownership and deletes it, so it must be on the heap.
AppHome* const home = new AppHome;
const auto* environment = ::testing::AddGlobalTestEnvironment(home);

}  // namespace

Application& application()
{
    return home->app();
}

const std::string& root()
{
    return rootSlot();
}

std::string uiLog()
{
    std::ifstream in((logsFolder() + "/Log.txt").toStdString(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool isChild()
{
    return std::getenv(childVariable) != nullptr;
}

ChildRun runChild(const QString& test, const std::map<QString, QString>& variables)
{
    return childrun::runChild(childVariable, root(), test, variables);
}

MessageRecorder::MessageRecorder()
{
    // The sink holds this object's address, so recorders must be destroyed in the reverse order of
    // their making.
    previous =
        setUserMessageSink([this](const QString& text, MessageOwner owner) { messages.emplace_back(text, owner); });
}

MessageRecorder::~MessageRecorder()
{
    setUserMessageSink(previous);
}

}  // namespace apptest
