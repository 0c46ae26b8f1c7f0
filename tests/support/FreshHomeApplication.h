#pragma once
// A test program's global environment: a fresh home (see FreshHome.h) and one
// Qt application object, offscreen, for the whole run. A program whose cases
// run again as children overrides makeHome (see ChildRun.h).

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>

#include "support/FreshHome.h"

template <typename App>
class FreshHomeWithApplication : public ::testing::Environment {
public:
    // root receives the home's folder; prepare runs in it before the application is made.
    FreshHomeWithApplication(const char* prefix, const char* program, std::string& root,
                             std::function<void(const std::string&)> prepare = {})
        : prefix(prefix),
          program(program),
          root(root),
          prepare(std::move(prepare))
    {
    }

    void SetUp() override
    {
        root = makeHome(owner);
        ASSERT_FALSE(root.empty());
        if (prepare) prepare(root);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // The application keeps argc and argv: they live as long as this environment.
        argv[0] = program.data();
        application = std::make_unique<App>(argc, argv);
    }
    void TearDown() override
    {
        application.reset();
        if (!owner) return;
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    App& app() const { return *application; }

protected:
    // Makes the home; owner is whether this run removes it at the end.
    virtual std::string makeHome(bool& owner)
    {
        owner = true;
        return makeFreshHome(prefix);
    }

private:
    const char* prefix;
    std::string program;
    std::string& root;
    std::function<void(const std::string&)> prepare;
    bool owner = false;
    int argc = 1;
    char* argv[2] = {nullptr, nullptr};
    std::unique_ptr<App> application;
};
