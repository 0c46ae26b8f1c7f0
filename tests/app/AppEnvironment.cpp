#include "AppEnvironment.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "app/Application.h"
#include "core/Paths.h"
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
        if (const char* inherited = std::getenv(childVariable)) {
            rootSlot() = inherited;
        } else {
            owner = true;
            const std::string pattern = makeFreshHome("velk-app");
            ASSERT_FALSE(pattern.empty());
            rootSlot() = pattern;
            fs::create_directories(fs::path(pattern) / "xdg-runtime");
            fs::permissions(fs::path(pattern) / "xdg-runtime", fs::perms::owner_all, fs::perm_options::replace);
            setenv("XDG_RUNTIME_DIR", (pattern + "/xdg-runtime").c_str(), 1);
            setenv("LC_ALL", "C", 1);
        }
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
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
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(childVariable, QString::fromStdString(root()));
    for (const auto& [name, value] : variables) {
        if (value.isEmpty())
            environment.remove(name);
        else
            environment.insert(name, value);
    }
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_also_run_disabled_tests", "--gtest_filter=" + test});
    ChildRun run;
    if (!child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished();
        return run;
    }
    run.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    run.output = QString::fromUtf8(child.readAllStandardOutput());
    return run;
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
