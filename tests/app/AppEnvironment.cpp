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
#include "support/FreshHome.h"

namespace apptest {

namespace fs = std::filesystem;

namespace {

constexpr const char* childVariable = "VELK_APP_TEST_CHILD";

std::string& rootSlot()
{
    static std::string path;
    return path;
}

std::unique_ptr<Application>& applicationSlot()
{
    static std::unique_ptr<Application> slot;
    return slot;
}

class FreshHomeWithApplication : public ::testing::Environment {
public:
    void SetUp() override
    {
        rootSlot() = childrun::homeForRun(childVariable, "velk-app", owner);
        ASSERT_FALSE(rootSlot().empty());
        static int argc = 1;
        static char name[] = "test_app";
        static char* argv[] = {name, nullptr};
        applicationSlot() = std::make_unique<Application>(argc, argv);
    }
    void TearDown() override
    {
        applicationSlot().reset();
        if (!owner) return;
        std::error_code ignored;
        fs::remove_all(rootSlot(), ignored);
    }

private:
    bool owner = false;
};

const auto* environment = ::testing::AddGlobalTestEnvironment(new FreshHomeWithApplication);

}  // namespace

Application& application()
{
    return *applicationSlot();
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
    previous =
        setUserMessageSink([this](const QString& text, MessageOwner owner) { messages.emplace_back(text, owner); });
}

MessageRecorder::~MessageRecorder()
{
    setUserMessageSink(previous);
}

}  // namespace apptest
