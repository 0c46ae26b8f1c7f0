// Velkaro+'s start-up and close, run as children of this program (see
// ProgramCases.h): each child gets a fresh temporary home, the offscreen
// platform and LC_ALL=C. Fake runs find FakeWorkflowWrapper in the shared
// folder named by COMMONPROGRAMFILES; real runs leave it unset, so the
// build's "plugins" folder with ComputeWrapper is used.

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <filesystem>

#include "FakePlugins.h"
#include "ProgramCases.h"
#include "support/Locations.h"
#include "support/Photos.h"
#include "support/ProgramEnvironment.h"

namespace {

namespace fs = std::filesystem;

// What one child left behind, copied out after it has ended, so it stays readable whatever happens
// to the process object. A child killed for running too long also counts as crashed.
struct ChildRun {
    int exitCode = -1;
    bool crashed = false;
    QString output;
    QString errors;

    // The values of the "KEY value" lines with this key, in order.
    QStringList values(const QString& key) const
    {
        // The key is matched together with the space behind it, so a longer key with the same
        // beginning is not taken for it. For the key "MESSAGE", the line "MESSAGE none Build
        // failed: status" gives "none Build failed: status". No matching line gives an empty list.
        QStringList found;
        for (const QString& line : output.split('\n'))
            if (line.startsWith(key + ' ')) found << line.mid(key.size() + 1);
        return found;
    }
    // The first line with the key wins. When the child never printed it, the text "(missing)"
    // takes its place, so a comparison with an expected value fails with a readable reason.
    QString value(const QString& key) const { return values(key).value(0, "(missing)"); }
};

// Set by main before the tests run, and absolute: each child starts with its temporary home as
// working directory, where a relative path would no longer lead to this binary.
QString programPath;

// One temporary home and the children run in it. Fill variables and call useFakePlugin before run,
// as the environment is put together when the child starts. Check the files the child wrote while
// this object lives, since the folder goes with it.
class ProgramRun {
public:
    ProgramRun()
    {
        QDir(home.path()).mkpath("appdata");
        QDir(home.path()).mkpath("destination");
        QDir(home.path()).mkpath("runtime");
        // The runtime folder is open to its owner alone, mode 0700, as the XDG convention asks of
        // a runtime directory.
        QFile::setPermissions(path("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString path(const QString& name) const { return home.filePath(name); }

    // Puts the fake workflow plug-in into a shared folder of this home.
    void useFakePlugin()
    {
        // The link leads to the built library, so nothing is copied and this folder offers no
        // other plug-in. Call this once per object: create_symlink throws when the link already
        // exists.
        const fs::path folder = fs::path(path("common").toStdString()) / "TVN shared" / "Velkaro+";
        fs::create_directories(folder);
        fs::create_symlink(fakePluginPath("FakeWorkflowWrapper"), folder / "FakeWorkflowWrapper.so");
        variables["COMMONPROGRAMFILES"] = path("common");
    }

    // Starts this same binary as a child and blocks until it has ended or been killed. The case
    // name in the environment is what makes main take the child's branch instead of running the
    // tests again.
    ChildRun run(const QString& caseName)
    {
        QProcessEnvironment environment = isolatedProgramEnvironment(QDir(home.path()));
        environment.insert("VELK_PROGRAM_CASE", caseName);
        environment.insert("VELK_PROGRAM_DESTINATION", path("destination"));
        // Inserted last, so a test's own variable replaces one of the same name from the isolated
        // environment.
        for (auto it = variables.cbegin(); it != variables.cend(); ++it) environment.insert(it.key(), it.value());

        QProcess child;
        child.setProcessEnvironment(environment);
        child.setWorkingDirectory(home.path());
        child.start(programPath, QStringList());
        ChildRun result;
        // A child that hangs gets two minutes. After the kill a second wait is needed, because the
        // exit status and the remaining output are settled once the process has really gone.
        if (!child.waitForFinished(120000)) {
            child.kill();
            child.waitForFinished();
        }
        result.crashed = child.exitStatus() != QProcess::NormalExit;
        result.exitCode = child.exitCode();
        // Read after the wait: QProcess gathers both channels while it waits, so a talkative child
        // does not block on a full pipe.
        result.output = QString::fromUtf8(child.readAllStandardOutput());
        result.errors = QString::fromUtf8(child.readAllStandardError());
        return result;
    }

    QStringList filesBelow(const QString& folder, const QStringList& patterns) const
    {
        // Patterns are matched against file names, not whole paths, and hidden files count too.
        // The order is that of the directory, so callers look at the number of hits or at a single
        // one.
        QStringList found;
        QDirIterator it(folder, patterns, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) found << it.next();
        return found;
    }

    QString readText(const QString& name) const
    {
        // A file that cannot be opened reads as empty text, so a check that the log contains
        // something fails there instead of stopping the test.
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QMap<QString, QString> variables;

private:
    QTemporaryDir home;
};

QString describe(const ChildRun& run)
{
    // Added to the checks so that a failure shows the child's whole story. Of the error channel
    // the last 4000 characters are kept, where the reason for an early end is most likely to
    // stand.
    return QString("exit %1%2\n--- stdout\n%3--- stderr\n%4")
        .arg(run.exitCode)
        .arg(run.crashed ? " (crashed)" : "")
        .arg(run.output)
        .arg(run.errors.right(4000));
}

// A 64 x 48 colour picture.
QString writeColourJpeg(const QString& path)
{
    // Red climbs with x to 63 * 4 = 252 and green with y to 47 * 5 = 235, so no sample leaves the
    // range 0 to 255.
    QImage image(64, 48, QImage::Format_RGB888);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) image.setPixelColor(x, y, QColor(x * 4, y * 5, 128));
    image.save(path, "JPEG", 95);
    return path;
}

const QString logHeader1 = "=========== Velkaro+ log ===========";
const QString logHeader2 = "=========64bit application=========";
const QString libraryHeader = "=========== Velkaro+ library log ===========";

TEST(ProgramStart, IdleStartAndCloseEndsCleanlyWithTheContextFilled)
{
    ProgramRun program;
    const ChildRun run = program.run("idle");
    const QString about = describe(run);
    ASSERT_FALSE(run.crashed) << qPrintable(about);
    EXPECT_EQ(run.exitCode, 0) << qPrintable(about);
    EXPECT_EQ(run.value("EXIT"), "0") << qPrintable(about);
    // The three counts have to fit together: 15 after the core, 1 extra, and 15 + 1 = 16 after the
    // builder. Whoever adds a slot must change the matching count and the sum.
    EXPECT_EQ(run.value("SLOTS_AFTER_CORE"), "15") << qPrintable(about);
    EXPECT_EQ(run.value("EXTRA_SLOTS"), "1") << qPrintable(about);
    EXPECT_EQ(run.value("SLOTS_AFTER_BUILDER"), "16") << qPrintable(about);
    EXPECT_EQ(run.value("UNREGISTERED_TYPES"), "none") << qPrintable(about);
    EXPECT_EQ(run.value("WORKERS_RUNNING"), "1") << qPrintable(about);
    EXPECT_TRUE(run.values("MESSAGE").isEmpty()) << qPrintable(about);
    // One stop report per worker, each leaving its loop once.
    EXPECT_EQ(run.value("STOP_REPORTS"), "1 1") << qPrintable(about);
    // Qt writes this text when a QThread object is destroyed before its thread has ended, so its
    // absence shows that the close waited for the workers.
    EXPECT_FALSE(run.errors.contains("QThread: Destroyed while thread is still running")) << qPrintable(about);
    EXPECT_FALSE(run.errors.contains("ERROR")) << qPrintable(about);
    const QString log = program.readText("appdata/Velkaro+/Logs/Log.txt");
    EXPECT_TRUE(log.contains(logHeader1) && log.contains(logHeader2)) << qPrintable(log);
}

TEST(ProgramStart, GpuFlagFollowsWhetherTheDriverLibraryLoads)
{
    {
        // The braces end the first program's life, and with it its home, before the second starts;
        // the two runs share no profile.
        ProgramRun program;
        const ChildRun run = program.run("idle");
        EXPECT_EQ(run.value("GPU_AVAILABLE"), "0") << qPrintable(describe(run));
    }
    ProgramRun program;
    // The stub's folder goes in front, so the dynamic loader looks there first, and the inherited
    // folders stay behind it. The loader reads this variable when a process starts, which is why
    // it is set for a new child and not in this process.
    program.variables["LD_LIBRARY_PATH"] =
        QString::fromStdString(locations::cudaStub()) + ":" + qEnvironmentVariable("LD_LIBRARY_PATH");
    const ChildRun run = program.run("idle");
    EXPECT_EQ(run.value("GPU_AVAILABLE"), "1") << qPrintable(describe(run));
    EXPECT_EQ(run.exitCode, 0) << qPrintable(describe(run));
}

// What build throws, what reaches the log and the seam, and over whose window.
struct ThrowCase {
    // The owner is the word the child prints between MESSAGE and the text, either "active" or
    // "none". Text is expected both there and in the log.
    const char* caseName;
    const char* text;
    const char* owner;
};

class BuildThrows : public ::testing::TestWithParam<ThrowCase> {};

TEST_P(BuildThrows, IsReportedOnceAndEndsWithOneWithoutAbort)
{
    const ThrowCase c = GetParam();
    ProgramRun program;
    const ChildRun run = program.run(c.caseName);
    const QString about = describe(run);
    ASSERT_FALSE(run.crashed) << qPrintable(about);
    EXPECT_EQ(run.exitCode, 1) << qPrintable(about);
    EXPECT_EQ(run.value("WORKERS_RUNNING"), "1") << qPrintable(about);
    // The whole list is compared, so a second message fails as surely as a wrong one. For the
    // first case the single entry must be "active Build failed: runtime error".
    EXPECT_EQ(run.values("MESSAGE"), QStringList{QString("%1 %2").arg(c.owner).arg(c.text)}) << qPrintable(about);
    const QString log = program.readText("appdata/Velkaro+/Logs/Log.txt");
    // Exactly one error line: an exception logged where it is caught and again further out would
    // count as 2.
    EXPECT_EQ(log.count("ERROR: "), 1) << qPrintable(log);
    EXPECT_TRUE(log.contains(QString("ERROR: %1").arg(c.text))) << qPrintable(log);
}

// One case per kind of thrown value. An int carries no text, so a fixed sentence stands in for it,
// and the status is the one case reported with the owner "none".
INSTANTIATE_TEST_SUITE_P(EveryHandler, BuildThrows,
                         ::testing::Values(ThrowCase{"throw-runtime-error", "Build failed: runtime error", "active"},
                                           ThrowCase{"throw-status", "Build failed: status", "none"},
                                           ThrowCase{"throw-c-string", "Build failed: C string", "active"},
                                           ThrowCase{"throw-int", "Unknown error occurred", "active"}),
                         [](const ::testing::TestParamInfo<ThrowCase>& info) {
                             // GoogleTest accepts no dashes in a parameter's name, so
                             // "throw-c-string" becomes "throwcstring".
                             return QString(info.param.caseName).remove('-').toStdString();
                         });

TEST(ProgramStart, ABuilderThatCannotBeMadeEndsWithOne)
{
    ProgramRun program;
    const ChildRun run = program.run("throw-in-constructor");
    const QString about = describe(run);
    ASSERT_FALSE(run.crashed) << qPrintable(about);
    EXPECT_EQ(run.exitCode, 1) << qPrintable(about);
    // Here the constructor throws, before there is a builder whose build could be called, and
    // still the error must arrive as one message and exit code 1.
    EXPECT_EQ(run.values("MESSAGE"), QStringList{"active Builder could not be made"}) << qPrintable(about);
}

TEST(ProgramFakeRoad, BatchImageIsProcessedIntoTheDestinationAndTheProgramCloses)
{
    ProgramRun program;
    program.useFakePlugin();
    program.variables["VELK_PROGRAM_IMAGE"] = writeColourJpeg(program.path("sunset.jpg"));
    const ChildRun run = program.run("road");
    const QString about = describe(run);
    ASSERT_FALSE(run.crashed) << qPrintable(about);
    EXPECT_EQ(run.exitCode, 0) << qPrintable(about);
    EXPECT_EQ(run.value("THUMBNAIL").isEmpty(), false) << qPrintable(about);
    EXPECT_NE(run.value("THUMBNAIL"), "0x0") << qPrintable(about);
    // A completed run ends in state 3, while the cancelled run in the next test ends in state 2.
    EXPECT_EQ(run.value("STATE"), "3") << qPrintable(about);
    EXPECT_EQ(run.value("FINISHED_BEFORE_CLOSE"), "1") << qPrintable(about);
    EXPECT_EQ(run.value("STATUS_BEFORE_CLOSE"), "0") << qPrintable(about);
    EXPECT_EQ(run.values("PROCESS").size(), 1) << qPrintable(about);
    EXPECT_TRUE(run.values("MESSAGE").isEmpty()) << qPrintable(about);

    // The result keeps the input's base name and type with "_velk" added: sunset.jpg becomes
    // sunset_velk.jpg in the destination folder that run handed to the child.
    const QImage result(program.path("destination/sunset_velk.jpg"));
    ASSERT_FALSE(result.isNull()) << qPrintable(about);
    EXPECT_EQ(result.size(), QSize(64, 48));
    // The fake's deconvolution sets every sample to its mark (JPEG keeps it near).
    const QColor centre = result.pixelColor(32, 24);
    EXPECT_NEAR(centre.red(), int(FakePluginState::kDeconvolvedMark), 3);
    EXPECT_NEAR(centre.green(), int(FakePluginState::kDeconvolvedMark), 3);
    EXPECT_NEAR(centre.blue(), int(FakePluginState::kDeconvolvedMark), 3);

    const QString log = program.readText("appdata/Velkaro+/Logs/Log.txt");
    EXPECT_TRUE(log.contains(logHeader1) && log.contains(logHeader2)) << qPrintable(log);
    EXPECT_TRUE(program.readText("appdata/Velkaro+/Logs/ERROR.log").contains(libraryHeader));
    EXPECT_TRUE(program.readText("appdata/Velkaro+/Logs/MESSAGES.log").contains(libraryHeader));
    // A fresh profile shares nothing and keeps no statistics file.
    const QStringList stores = program.filesBelow(program.path("config"), {"*.conf"});
    // An assertion rather than an expectation, because front() on an empty list below would be
    // undefined.
    ASSERT_EQ(stores.size(), 1) << qPrintable(stores.join(' '));
    const QSettings stored(stores.front(), QSettings::IniFormat);
    EXPECT_EQ(stored.value("ServerParameters/sendPSFstoServer").toString(), "false");
    EXPECT_TRUE(program.filesBelow(program.path(""), {"*.sts"}).isEmpty());
}

TEST(ProgramFakeRoad, ClosingWhileTheFakeEstimatesCancelsTheTaskAndCloses)
{
    ProgramRun program;
    program.useFakePlugin();
    program.variables["VELK_PROGRAM_IMAGE"] = writeColourJpeg(program.path("sunset.jpg"));
    // Makes the fake hold its estimate, so the close is certain to meet a running task and not one
    // that has already finished.
    program.variables["VELK_PROGRAM_FAKE_WAITS"] = "1";
    const ChildRun run = program.run("close-while-estimating");
    const QString about = describe(run);
    ASSERT_FALSE(run.crashed) << qPrintable(about);
    EXPECT_EQ(run.exitCode, 0) << qPrintable(about);
    EXPECT_EQ(run.value("STATE"), "2") << qPrintable(about);
    EXPECT_EQ(run.value("CANCELLED_REPORTS"), "1") << qPrintable(about);
    // The task was started once; the cancel neither kept it from starting nor led to a second
    // attempt.
    EXPECT_EQ(run.values("PROCESS").size(), 1) << qPrintable(about);
    EXPECT_FALSE(QFile::exists(program.path("destination/sunset_velk.jpg")));
}

#ifdef VELK_REAL_ROAD
// A tinted RGB copy of a sample photograph, shaken in linear light.
TEST(ProgramRealRoad, ComputePluginDeblursAShakenPhotographIntoTheDestination)
{
    // One channel of the photograph is spread over three with different factors, so a result with
    // swapped or merged colours would score worse than a grey picture could show.
    const Photo sharp = tintedRgb(channelOf(loadPhoto("coins.png"), 0), {0.95, 0.8, 0.65});
    const Photo blurred = shakenInLinearLight(sharp, 31, 0.01, 7);

    ProgramRun program;
    QImage input(int(sharp.width), int(sharp.height), QImage::Format_RGB888);
    for (std::size_t y = 0; y < sharp.height; ++y)
        for (std::size_t x = 0; x < sharp.width; ++x)
            input.setPixelColor(int(x), int(y),
                                QColor::fromRgbF(blurred.at(x, y, 0), blurred.at(x, y, 1), blurred.at(x, y, 2)));
    // PNG loses nothing, so the child reads exactly the 8-bit samples that the comparison below
    // takes as its starting point.
    ASSERT_TRUE(input.save(program.path("coins_shaken.png"), "PNG"));
    program.variables["VELK_PROGRAM_IMAGE"] = program.path("coins_shaken.png");
    program.variables["VELK_PROGRAM_STORE_MOTION"] = "1";
    const ChildRun run = program.run("road");
    const QString about = describe(run);
    ASSERT_FALSE(run.crashed) << qPrintable(about);
    EXPECT_EQ(run.exitCode, 0) << qPrintable(about);
    EXPECT_EQ(run.value("STATE"), "3") << qPrintable(about);

    QImage result(program.path("destination/coins_shaken_velk.png"));
    ASSERT_FALSE(result.isNull()) << qPrintable(about);
    // The saved file may load in another pixel format; after this both pictures are read in the
    // same one.
    result = result.convertToFormat(QImage::Format_RGB888);
    ASSERT_EQ(result.size(), input.size());
    Photo deblurred{sharp.width, sharp.height, 3, std::vector<double>(sharp.values.size())};
    Photo saved = deblurred;
    for (std::size_t y = 0; y < sharp.height; ++y)
        for (std::size_t x = 0; x < sharp.width; ++x) {
            const QColor out = result.pixelColor(int(x), int(y));
            const QColor in = input.pixelColor(int(x), int(y));
            deblurred.at(x, y, 0) = out.redF(), deblurred.at(x, y, 1) = out.greenF(),
                               deblurred.at(x, y, 2) = out.blueF();
            // The starting point is the 8-bit input and not the blurred samples in memory, so
            // rounding to 8 bits weighs on both sides of the comparison.
            saved.at(x, y, 0) = in.redF(), saved.at(x, y, 1) = in.greenF(), saved.at(x, y, 2) = in.blueF();
        }
    const double before = registeredPsnr(saved, sharp, 32);
    const double after = registeredPsnr(deblurred, sharp, 32);
    // A gain of 2 dB means the mean squared error fell by a factor of about 1.58. An input at 24
    // dB would have to come out at 26 dB or better.
    EXPECT_GE(after - before, 2.0) << before << " -> " << after;
    std::printf("PSNR %.2f dB -> %.2f dB\n", before, after);

    const QStringList kernels = program.filesBelow(program.path("appdata/Velkaro+/Profiles"), {"*.psf"});
    // With storing switched on, one run leaves one kernel, and its text file has the same name
    // with ".txt" added, as in name.psf.txt.
    ASSERT_EQ(kernels.size(), 1) << qPrintable(about);
    EXPECT_TRUE(QFile::exists(kernels.front() + ".txt"));
}
#endif

}  // namespace

int main(int argc, char** argv)
{
    // Decided before GoogleTest sees the arguments: a child runs its one case and returns that
    // case's exit code, and no test starts in it.
    if (qEnvironmentVariableIsSet("VELK_PROGRAM_CASE")) return runProgramCase(argc, argv);
    programPath = QString::fromLocal8Bit(argv[0]);
    // Started as build/tests from /work, the path becomes /work/build/tests.
    if (!programPath.startsWith('/')) programPath = QDir::current().absoluteFilePath(programPath);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#if defined(__SANITIZE_THREAD__)
// Qt 5 as Debian ships it is not built for ThreadSanitizer: a queued call's
// arguments are made on the emitting thread and handed to the receiver's
// event loop through Qt's own locks, so the slot that QObject::event runs
// would show as racing with the emitter. Children run this same binary.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions()
{
    // One suppression per line. The first ignores calls that the Qt core library itself makes into
    // intercepted functions, the second drops race reports with QObject::event in their stack.
    return "called_from_lib:libQt5Core.so.5\n"
           "race:QObject::event\n";
}
#endif
