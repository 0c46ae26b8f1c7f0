/*
 * Compares what a log record leaves in the log file with what it echoes to standard output. Most
 * tests pass a small writing function to one helper, which returns just the text added by that
 * call, and then match it against a pattern or strip its time stamp. The tests of first use run in
 * a child process, because the log sinks are made once per process and would otherwise already
 * point to the usual folder. The parent then reads the files that the child left behind.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <QRegularExpression>

#include "TestEnvironment.h"
#include "core/Paths.h"
#include "core/UILog.h"

namespace {

namespace fs = std::filesystem;

// What one record leaves in Log.txt and on standard output.
struct Written {
    std::string file;
    std::string console;
};

// The file is read before and after the call, and the part beyond the old length is the new
// record. Standard output is captured only around the call itself.
template <typename Write>
Written record(Write write)
{
    std::string before = testenv::readFile(testenv::uiLogPath());
    ::testing::internal::CaptureStdout();
    // The UILog temporary inside the passed function is destroyed at the end of its statement, so
    // the record is complete before the output is collected.
    write();
    Written out;
    out.console = ::testing::internal::GetCapturedStdout();
    std::string after = testenv::readFile(testenv::uiLogPath());
    // If the file has become shorter, the smaller length is used, since substr throws when the
    // start lies past the end.
    out.file = after.substr(std::min(before.size(), after.size()));
    return out;
}

// The whole text matches the pattern; "%X" is "HH:MM:SS" under LC_ALL=C.
bool matches(const std::string& text, const char* pattern)
{
    // The group makes the anchors apply to the whole pattern. "\z" accepts only the very end,
    // whereas "$" would also match before a final line break.
    return QRegularExpression(QString("\\A(?:%1)\\z").arg(pattern)).match(QString::fromStdString(text)).hasMatch();
}

// The text after its "YYYY-MM-DD HH:MM:SS " stamp, or "no stamp".
std::string afterStamp(const std::string& text)
{
    // The stamp is 20 characters long, with its trailing blank. Text without one comes back as "no
    // stamp", so a comparison with the expected pieces fails instead of passing on unstamped text.
    static const QRegularExpression stamp(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d )");
    QString line = QString::fromStdString(text);
    QRegularExpressionMatch m = stamp.match(line);
    return m.hasMatch() ? line.mid(m.capturedLength()).toStdString() : "no stamp";
}

TEST(UILog, TypesPrefixTheStampedLine)
{
    Written info = record([] { UILog(UILog::Information) << "loaded"; });
    // One blank follows the piece "loaded", then the line ends. The console gets the same text and
    // one more line break.
    EXPECT_TRUE(matches(info.file, (R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d loaded \n$)"))) << info.file;
    EXPECT_EQ(info.console, info.file + "\n");

    Written error = record([] { UILog(UILog::Error) << "Unknown error occurred"; });
    EXPECT_TRUE(matches(error.file, (R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d ERROR: Unknown error occurred \n$)")))
        << error.file;

    // A Debug record reaches neither the file nor the console.
    Written debug = record([] { UILog(UILog::Debug) << "never"; });
    EXPECT_EQ(debug.file, "");
    EXPECT_EQ(debug.console, "");
}

TEST(UILog, PiecesAreSeparatedByOneBlank)
{
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table must not capture anything.
        void (*write)();
        const char* expected;  // after the time stamp
    };
    // A C or standard string gets a blank unless it already ends with one, so "abc" and "def "
    // give "abc def ". A QString is written as it is and runs into the next piece. The expected
    // text for it is split in two literals because a hex escape would otherwise take the following
    // digit 2 into itself.
    const Case cases[] = {
        {"blank after abc, none doubled after def ",
         [] {
             UILog() << "abc"
                     << "def ";
         },
         "abc def \n"},
        {"empty piece adds nothing",
         [] {
             UILog() << "a"
                     << "" << std::string() << "b";
         },
         "a b \n"},
        {"standard string like a C string", [] { UILog() << std::string("x") << "y"; }, "x y \n"},
        {"QString raw, runs into the next", [] { UILog() << QString::fromUtf8("size\xc3\x97") << "2"; },
         "size\xc3\x97"
         "2 \n"},
        {"QString last: no blank", [] { UILog() << "to" << QString("end"); }, "to end\n"},
    };
    for (const Case& c : cases) {
        Written w = record(c.write);
        EXPECT_EQ(afterStamp(w.file), c.expected) << c.name;
    }
}

TEST(UILog, OtherLevelsAreOnlyEchoed)
{
    // With 0 as the second argument nothing is added to the file, and the echo carries no time
    // stamp and no extra line break.
    Written w = record([] { UILog(UILog::Information, 0) << "fragment"; });
    EXPECT_EQ(w.file, "");
    EXPECT_EQ(w.console, "fragment \n");
}

TEST(UILog, DeletedFileReturnsWithTheNextLine)
{
    // The removal returns false when there was no file, so the log must already exist when this
    // test runs.
    ASSERT_TRUE(fs::remove(testenv::uiLogPath()));
    UILog() << "after delete";
    // The whole file is read here: it has to hold the new line alone, with nothing of the removed
    // content.
    std::string text = testenv::readFile(testenv::uiLogPath());
    EXPECT_TRUE(matches(text, (R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d after delete \n$)"))) << text;
}

TEST(UILog, SharesTheFolderOfTheCoreLogs)
{
    EXPECT_EQ(fs::path(testenv::uiLogPath()).parent_path(), fs::path(logsFolder().toStdString()));
}

// A fresh process: the sinks are made once per process.
class UILogFirstUse : public ::testing::Test {
protected:
    void SetUp() override { testenv::useFreshProcesses(); }
};

TEST_F(UILogFirstUse, HeadersLandInAllThreeLogs)
{
    // The folder is made by the parent, while the variable is set only in the child, so the parent
    // keeps its own environment. In the child it must be set before the first log call, because
    // that call fixes where the files go.
    fs::path appData = fs::path(testenv::root()) / "headers-appdata";
    fs::create_directories(appData);
    EXPECT_EXIT(
        {
            setenv("APPDATA", appData.c_str(), 1);
            writeLogHeaders();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    fs::path logs = appData / "Velkaro+" / "Logs";
    std::string ui = testenv::readFile((logs / "Log.txt").string());
    EXPECT_TRUE(matches(ui, (R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d =========== Velkaro\+ log =========== \n)"
                             R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d =========64bit application========= \n$)")))
        << ui;
    // The two core logs each hold a single header line. Log.txt, checked above, has two, the
    // second naming the kind of application.
    const char* core = R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d =========== Velkaro\+ library log =========== \n$)";
    std::string messages = testenv::readFile((logs / "MESSAGES.log").string());
    std::string errors = testenv::readFile((logs / "ERROR.log").string());
    EXPECT_TRUE(matches(messages, core)) << messages;
    EXPECT_TRUE(matches(errors, core)) << errors;
}

TEST_F(UILogFirstUse, UncreatableFolderKeepsTheEcho)
{
    // A plain file takes the place of the data folder, so no folder can be made below it. The
    // record must still be echoed, and the file must keep its content.
    fs::path file = fs::path(testenv::root()) / "appdata-is-a-file";
    {
        std::ofstream(file) << "x";
    }
    // The echo goes to stderr in the child so that the parent can match it.
    EXPECT_EXIT(
        {
            setenv("APPDATA", file.c_str(), 1);
            dup2(2, 1);
            UILog(UILog::Error) << "still echoed";
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "ERROR: still echoed");
    EXPECT_EQ(testenv::readFile(file.string()), "x");
}

}  // namespace
