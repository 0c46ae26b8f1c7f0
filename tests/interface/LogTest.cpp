/*
 * Drives the log streams through recording, file and fallback delegates and checks the text that
 * arrives. Each MessageLog or ErrorLog statement collects its pieces and hands them to the current
 * delegate as one write. The delegates are global and held by pointer, so a test that installs a
 * local sink must reset it to null before the sink goes out of scope. Tests of the fallback run in
 * a child process, because the fallback is made once per process.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "interface/GpuCalls.h"
#include "interface/ILogDelegate.h"
#include "interface/Log.h"
#include "support/FakeCudaRuntime.h"
#include "support/StatusMatchers.h"

namespace {

namespace fs = std::filesystem;

// Per process, so concurrent runs of this program never share a folder.
fs::path scratchDir(const std::string& name)
{
    return fs::temp_directory_path() / (name + "-" + std::to_string(getpid()));
}

// A file that cannot be opened reads as an empty string, so a missing log shows up as a failed
// search for its text.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// "YYYY-MM-DD HH:MM:SS " followed by rest.
bool looksStamped(const std::string& line, const std::string& rest)
{
    const std::string shape = "dddd-dd-dd dd:dd:dd ";
    // The exact length is checked first, which keeps the indexing below inside the line.
    if (line.size() != shape.size() + rest.size()) return false;
    // A 'd' in the shape accepts one digit; other characters must match as they are. The cast is
    // needed because isdigit is undefined for negative char values.
    for (std::size_t i = 0; i < shape.size(); ++i)
        if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(line[i])) : line[i] != shape[i]) return false;
    return line.substr(shape.size()) == rest;
}

// Copies each text into a string, so the caller's pointer need not outlive the call. It has no
// lock, so it suits single-threaded tests only.
class RecordingDelegate : public ILogDelegate {
public:
    std::vector<std::pair<std::string, int>> lines;
    bool write(const char* text, int level) override
    {
        lines.emplace_back(text, level);
        return true;
    }
};

TEST(Log, AppendRuleAddsOneBlank)
{
    RecordingDelegate sink;
    setMessageLogDelegate(&sink);
    {
        // "a" gains a blank, "b " already ends in one, the empty piece adds nothing and 7 gains
        // one, which gives "a b 7 ".
        MessageLog(0) << "a"
                      << "b "
                      << "" << 7;
    }
    {
        MessageLog(1) << "x";
    }
    setMessageLogDelegate(nullptr);
    ASSERT_EQ(sink.lines.size(), 2u);
    EXPECT_EQ(sink.lines[0].first, "a b 7 ");
    EXPECT_EQ(sink.lines[0].second, 0);
    // Level 1 adds the time stamp and the newline; the level 0 line above has neither.
    EXPECT_TRUE(looksStamped(sink.lines[1].first, "x \n")) << sink.lines[1].first;
}

TEST(Log, FailedCudaCallWritesTheErrorLine)
{
    FakeCudaRuntime device;
    RecordingDelegate sink;
    setErrorLogDelegate(&sink);
    EXPECT_STATUS(checkCudaStatus(2), "CUDA error", "fake CUDA status 2", 2);
    // Status 0 must neither throw nor log: the single recorded line below comes from status 2.
    EXPECT_NO_THROW(checkCudaStatus(0));
    setErrorLogDelegate(nullptr);
    ASSERT_EQ(sink.lines.size(), 1u);
    const std::string& line = sink.lines[0].first;
    std::string tail = "fake CUDA status 2 . Status code: 2 \n";
    // Without this check, a shorter line would make the subtraction below wrap and substr throw.
    ASSERT_GE(line.size(), tail.size());
    EXPECT_EQ(line.substr(line.size() - tail.size()), tail);
    EXPECT_EQ(sink.lines[0].second, 1);
}

TEST(Log, FileSinkDropsFragmentsConsoleSinkEchoesThem)
{
    fs::path dir = scratchDir("velk-log-sink");
    fs::create_directories(dir);
    fs::path file = dir / "x.log";
    fs::remove(file);
    FileAndConsoleLogDelegate sink(file.string());
    testing::internal::CaptureStdout();
    // The level 0 fragment has no newline: it reaches stdout but not the file, and the result is
    // false.
    EXPECT_FALSE(sink.write("fragment", 0));
    EXPECT_TRUE(sink.write("line\n", 1));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("fragment"), std::string::npos);
    EXPECT_EQ(readFile(file), "line\n");
    // The folder does not exist. Construction still succeeds, and the failure only shows as false
    // from write.
    FileLogDelegate missing((dir / "no" / "such" / "file").string());
    EXPECT_FALSE(missing.write("line\n", 1));
    fs::remove_all(dir);
}

// Runs in a child so the plug-in-wide fallback is made fresh under a chosen APPDATA.
TEST(LogDeathTest, FallbackWritesErrorLogUnderAppData)
{
    fs::path base = scratchDir("velk-appdata");
    fs::remove_all(base);
    // A fresh profile: the fallback makes the log folder itself.
    fs::create_directories(base);
    // The environment and delegate changes end with the child, while its files remain for the
    // parent to read. The child must leave through exit, since returning from the statement would
    // fail the death test.
    EXPECT_EXIT(
        {
            setenv("APPDATA", base.c_str(), 1);
            setErrorLogDelegate(nullptr);
            setMessageLogDelegate(nullptr);
            ErrorLog(1) << "first";
            ErrorLog(1) << "second";
            MessageLog(0) << "console only";
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    std::string errors = readFile(base / "Velkaro+" / "Logs" / "ERROR.log");
    EXPECT_NE(errors.find("first \n"), std::string::npos);
    EXPECT_NE(errors.find("second \n"), std::string::npos);
    // A missing file and an empty one both pass; only logged content in it fails.
    EXPECT_FALSE(fs::exists(base / "Velkaro+" / "Logs" / "MESSAGES.log") &&
                 !readFile(base / "Velkaro+" / "Logs" / "MESSAGES.log").empty());
    fs::remove_all(base);
}

// The host may set the delegates to null again (initializePlugin with null
// logs) while another thread still writes through the fallback it took: the
// fallback is made once and never replaced or destroyed.
TEST(LogDeathTest, FallbackOutlivesTheHostResettingTheDelegate)
{
    fs::path base = scratchDir("velk-appdata-reset");
    fs::remove_all(base);
    // The exit code names the failed step: 2 means no fallback was made, 3 means the reset
    // replaced it.
    EXPECT_EXIT(
        {
            setenv("APPDATA", base.c_str(), 1);
            setErrorLogDelegate(nullptr);
            ErrorLog(1) << "first";
            ILogDelegate* taken = errorLogDelegate();
            if (!taken) std::exit(2);
            setErrorLogDelegate(nullptr);
            ErrorLog(1) << "second";
            if (errorLogDelegate() != taken) std::exit(3);
            taken->write("third\n", 1);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    std::string errors = readFile(base / "Velkaro+" / "Logs" / "ERROR.log");
    EXPECT_NE(errors.find("first \n"), std::string::npos);
    EXPECT_NE(errors.find("second \n"), std::string::npos);
    // No blank before the newline here: this text went straight to the delegate, past the stream's
    // append rule.
    EXPECT_NE(errors.find("third\n"), std::string::npos);
    fs::remove_all(base);
}

TEST(Log, ConcurrentLinesAllArriveWhole)
{
    fs::path dir = scratchDir("velk-log-threads");
    fs::create_directories(dir);
    fs::path file = dir / "t.log";
    fs::remove(file);
    FileLogDelegate sink(file.string());
    setMessageLogDelegate(&sink);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 50; ++i) MessageLog(1) << "line";
        });
    // The join must come before the reset, or a running thread could lose the sink halfway through
    // its lines.
    for (auto& thread : threads) thread.join();
    setMessageLogDelegate(nullptr);
    std::istringstream lines(readFile(file));
    int count = 0;
    // Two lines run together could still end in "line ", so the count of 8 * 50 = 400 is needed as
    // well as this check.
    for (std::string line; std::getline(lines, line); ++count) ASSERT_EQ(line.substr(line.size() - 5), "line ");
    EXPECT_EQ(count, 400);
    fs::remove_all(dir);
}

}  // namespace
