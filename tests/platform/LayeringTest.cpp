// The platform layer is the bottom one: its sources include nothing of src/
// outside platform/, so anything above may use it without a cycle.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

TEST(PlatformLayeringTest, PlatformSourcesIncludeOnlyPlatformHeaders)
{
    const std::filesystem::path folder = std::filesystem::path(VELK_SOURCE_DIR) / "platform";
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string extension = entry.path().extension().string();
        if (extension != ".h" && extension != ".cpp" && extension != ".cu") continue;
        ++files;
        std::ifstream in(entry.path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            const auto include = line.find("#include \"");
            if (include == std::string::npos) continue;
            const bool platformHeader = line.compare(include + 10, 9, "platform/") == 0;
            EXPECT_TRUE(platformHeader) << entry.path().filename().string() << ":" << number << " " << line;
        }
    }
    EXPECT_GT(files, 10u);
}

}  // namespace
