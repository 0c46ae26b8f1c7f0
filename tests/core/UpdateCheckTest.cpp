/*
 * Runs the update check and the updater start against shell scripts put in the updater's place.
 * The fixture points COMMONPROGRAMFILES at a folder of its own, a script is written where the
 * launcher will look, and the script's log then tells how often it ran and with which arguments.
 * Starts may go on in the background, so logs and markers are polled with a time limit. The
 * scripts need /bin/sh, and the check for zombies reads /proc.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QSignalSpy>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "TestEnvironment.h"
#include "core/AutoUpdate.h"
#include "core/UpdaterLauncher.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// An updater stand-in: logs "<its path>|<its arguments>" as one line and ends
// with a chosen exit code; with a delay, it writes its pid first and a marker
// file after the delay.
void writeStub(const fs::path& path, const fs::path& log, int exitCode, int delaySeconds = 0)
{
    fs::create_directories(path.parent_path());
    std::ofstream script(path);
    script << "#!/bin/sh\n"
           << "echo \"$0|$*\" >> '" << log.string() << "'\n";
    // $$ is the pid of the shell running the script. The sleep happens only when arguments are
    // given, so it delays a check but not a plain start, and the marker appears only after the
    // full sleep.
    if (delaySeconds > 0)
        script << "echo $$ > '" << log.string() << ".pid'\n"
               << "[ $# -gt 0 ] && sleep " << delaySeconds << " && echo done > '" << log.string() << ".marker'\n";
    // A start without arguments ends with 0 whatever exitCode is; the chosen code answers the
    // check only.
    script << "[ $# -eq 0 ] && exit 0\n"
           << "exit " << exitCode << "\n";
    // The text must be flushed and the file closed before it is started: Linux refuses to execute
    // a file that is still open for writing.
    script.close();
    // A newly written file has no execute permission, and without it the start would fail.
    fs::permissions(path, fs::perms::owner_all);
}

std::vector<std::string> readLines(const fs::path& path)
{
    // A file that does not exist gives an empty list, so callers can poll before the first start
    // has written anything.
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

template <class Condition>
bool waitFor(Condition condition, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    // The condition is tried before the clock is read, so it runs at least once even with a zero
    // timeout.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// COMMONPROGRAMFILES points into a folder of its own per test, with a blank
// in the updater's folder ("TVN shared").
class UpdateCheck : public ::testing::Test {
protected:
    UpdateCheck()
        : common(fs::path(testenv::root()) /
                 ("common-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()))),
          variable("COMMONPROGRAMFILES", common.c_str()),
          updater(common / "TVN shared" / "Velkaro+" / "wyUpdate"),
          log(common / "updater.log")
    {
    }

    std::vector<std::string> startsAfterAWhile(std::size_t expected)
    {
        // A time-out is not reported here; the caller's comparison then fails and shows the lines
        // that did arrive.
        waitFor([&] { return readLines(log).size() >= expected; }, 5000ms);
        // A start that should not happen would come within this time.
        std::this_thread::sleep_for(300ms);
        return readLines(log);
    }

    // Members are initialised in the order of their declaration, and the three below are built
    // from this one, so it has to stay first.
    const fs::path common;
    testenv::ScopedVariable variable;
    const fs::path updater;
    const fs::path log;
};

const std::string silentArguments = "/quickcheck /justcheck /noerr";

TEST_F(UpdateCheck, UpdaterIsInTheSharedFolderWithItsBlank)
{
    // No script exists at this point: the path is worked out from the variable alone.
    EXPECT_EQ(UpdaterLauncher().path(), updater.string());
}

TEST_F(UpdateCheck, AvailableUpdateStartsTheUpdaterAgainWithoutArguments)
{
    // Exit code 2 means that an update is available. The second start has no arguments, so its log
    // line ends at the bar.
    writeStub(updater, log, 2);
    AutoUpdate update;
    QSignalSpy finished(&update, &AutoUpdate::finishedUpdating);
    update.update();
    // No event loop runs in this test, so the signal has to arrive before update() returns.
    EXPECT_EQ(finished.count(), 1);
    const std::vector<std::string> expected = {updater.string() + "|" + silentArguments, updater.string() + "|"};
    EXPECT_EQ(startsAfterAWhile(2), expected);
}

TEST_F(UpdateCheck, NoUpdateStartsNothingMoreAndSignalsNothing)
{
    for (int code : {0, 1, 3}) {
        SCOPED_TRACE(code);
        // The rounds share one folder; without this the log would keep the line of the round
        // before.
        fs::remove(log);
        writeStub(updater, log, code);
        AutoUpdate update;
        QSignalSpy finished(&update, &AutoUpdate::finishedUpdating);
        update.update();
        EXPECT_EQ(finished.count(), 0);
        EXPECT_EQ(startsAfterAWhile(1), std::vector<std::string>{updater.string() + "|" + silentArguments});
    }
}

TEST_F(UpdateCheck, InstallUpdatesStartsTheUpdaterOnceWithoutArguments)
{
    writeStub(updater, log, 2);
    AutoUpdate update;
    QSignalSpy finished(&update, &AutoUpdate::finishedUpdating);
    // This skips the check, so the log holds a single line with nothing after the bar.
    update.installUpdates();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(startsAfterAWhile(1), std::vector<std::string>{updater.string() + "|"});
}

TEST_F(UpdateCheck, NormalStartDoesNotWaitForTheUpdater)
{
    // Written by hand because writeStub delays only starts with arguments. The script takes three
    // seconds, so returning in under two proves that nobody waited, and the marker proves that it
    // ran.
    fs::create_directories(updater.parent_path());
    {
        std::ofstream script(updater);
        script << "#!/bin/sh\nsleep 3\necho done > '" << log.string() << ".marker'\n";
    }
    fs::permissions(updater, fs::perms::owner_all);
    AutoUpdate update;
    const auto start = std::chrono::steady_clock::now();
    update.installUpdates();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2000ms);
    EXPECT_TRUE(waitFor([&] { return fs::exists(log.string() + ".marker"); }, 10000ms));
}

TEST_F(UpdateCheck, MissingUpdaterAnswersNoAndSignalsNothing)
{
    EXPECT_FALSE(UpdaterLauncher().checkForUpdates());
    AutoUpdate update;
    QSignalSpy finished(&update, &AutoUpdate::finishedUpdating);
    update.update();
    EXPECT_EQ(finished.count(), 0);
}

bool isZombieOrGone(pid_t pid, bool* zombie)
{
    // The line reads "123 (sh) Z ...". The name may itself hold blanks and brackets, so the state
    // is found two characters after the last closing bracket. When the process is gone *zombie is
    // left as it was, so callers set it to false first.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return true;
    const auto close = text.rfind(')');
    *zombie = close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
    return *zombie;
}

TEST_F(UpdateCheck, SlowCheckAnswersNoInTimeAndIsLeftRunningThenReaped)
{
    // The script sleeps for 8 seconds while the launcher gives up after about 5, so the marker
    // cannot exist yet when the answer comes.
    writeStub(updater, log, 2, 8);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(UpdaterLauncher().checkForUpdates());
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, 4900ms);
    EXPECT_LT(waited, 7000ms);
    EXPECT_FALSE(fs::exists(log.string() + ".marker"));

    // Not killed: it finishes its sleep and writes the marker.
    ASSERT_TRUE(waitFor([&] { return fs::exists(log.string() + ".marker"); }, 10000ms));
    // The pid is written before the sleep starts, so once the marker exists this file has its
    // line.
    const pid_t pid = std::stoi(readLines(log.string() + ".pid").at(0));
    // Once it has ended it is reaped: no zombie stays.
    bool zombie = false;
    // True only when the process is gone, since a zombie sets z.
    waitFor(
        [&] {
            bool z = false;
            return isZombieOrGone(pid, &z) && !z;
        },
        3000ms);
    isZombieOrGone(pid, &zombie);
    EXPECT_FALSE(zombie);
    EXPECT_FALSE(fs::exists("/proc/" + std::to_string(pid)));
}

TEST(UpdateCheckUnset, UpdaterInTheCurrentFolderIsNeverStarted)
{
    testenv::ScopedVariable unset("COMMONPROGRAMFILES", nullptr);
    const fs::path folder = fs::path(testenv::root()) / "current-folder";
    const fs::path log = folder / "planted.log";
    // Scripts wait at both places that a relative path could reach from the current folder.
    writeStub(folder / "wyUpdate", log, 2);
    writeStub(folder / "TVN shared" / "Velkaro+" / "wyUpdate", log, 2);
    const fs::path previous = fs::current_path();
    fs::current_path(folder);

    UpdaterLauncher launcher;
    EXPECT_EQ(launcher.path().front(), '/');
    EXPECT_FALSE(launcher.checkForUpdates());
    AutoUpdate update;
    update.installUpdates();
    // installUpdates does not wait for the updater, so a wrong start needs this time to write its
    // log.
    std::this_thread::sleep_for(300ms);

    // The current folder belongs to the whole process, so it is put back for the tests that
    // follow.
    fs::current_path(previous);
    EXPECT_FALSE(fs::exists(log));
}

}  // namespace
