/*
 * Registers the shared test environment before main() runs and hands it the string that root()
 * later returns to the tests.
 */
#include "PipelineEnvironment.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QGuiApplication>
#include <filesystem>
#include <memory>

#include "support/FreshHomeApplication.h"

namespace pipelinetest {

namespace fs = std::filesystem;

namespace {

// A function-local static exists from its first use, so the registration below can bind to it
// during start-up.
std::string& rootSlot()
{
    static std::string path;
    return path;
}

const auto* environment = ::testing::AddGlobalTestEnvironment(
    new FreshHomeWithApplication<QGuiApplication>("velk-pipeline", "test_pipeline", rootSlot()));

}  // namespace

const std::string& root()
{
    return rootSlot();
}

}  // namespace pipelinetest
