#include "PipelineEnvironment.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QGuiApplication>
#include <filesystem>
#include <memory>

#include "support/FreshHome.h"

namespace pipelinetest {

namespace fs = std::filesystem;

namespace {

std::string& rootSlot()
{
    static std::string path;
    return path;
}

class FreshHomeWithApplication : public ::testing::Environment {
public:
    void SetUp() override
    {
        const std::string pattern = makeFreshHome("velk-pipeline");
        ASSERT_FALSE(pattern.empty());
        rootSlot() = pattern;
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "test_pipeline";
        static char* argv[] = {name, nullptr};
        application = std::make_unique<QGuiApplication>(argc, argv);
    }
    void TearDown() override
    {
        application.reset();
        std::error_code ignored;
        fs::remove_all(rootSlot(), ignored);
    }

private:
    std::unique_ptr<QGuiApplication> application;
};

const auto* environment = ::testing::AddGlobalTestEnvironment(new FreshHomeWithApplication);

}  // namespace

const std::string& root()
{
    return rootSlot();
}

}  // namespace pipelinetest
