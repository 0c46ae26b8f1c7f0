// The filter plug-in's host-side tests run in a fresh home (their log lines go
// to its Logs folder) with one offscreen application object.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <string>

#include "support/FreshHomeApplication.h"

namespace {

std::string root;

const auto* environment = ::testing::AddGlobalTestEnvironment(
    new FreshHomeWithApplication<QCoreApplication>("velk-photoshop", "test_photoshop", root));

}  // namespace
