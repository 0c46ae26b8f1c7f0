// The built VelkaroEdit started as a child, as a host application starts it:
// a fresh profile (HOME, APPDATA, XDG_*), the offscreen platform, LC_ALL=C,
// the input named relative to the working folder. The case is read from the
// user-interface log, then the child is ended.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <filesystem>
#include <map>

#include "support/ProgramEnvironment.h"

namespace {

QString editorProgram()
{
    // This test program sits in a folder beside bin/.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    return QString::fromStdString((self.parent_path().parent_path() / "bin" / "VelkaroEdit").string());
}

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList errorLines(const QString& log)
{
    QStringList found;
    for (const QString& line : log.split('\n'))
        if (line.contains("ERROR: ")) found << line;
    return found;
}

class EditorRun {
public:
    EditorRun()
    {
        for (const char* sub : {"appdata", "config/Deblur", "data", "cache", "runtime", "work"})
            QDir(home.path()).mkpath(sub);
        QFile::setPermissions(path("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // A fresh profile would first ask about participation, and the
        // input is checked only after the start-up dialogs.
        QFile store(path("config/Deblur/Velkaro+.conf"));
        store.open(QIODevice::WriteOnly);
        store.write("[ParticipateDialog]\nshouldBeShown=false\n");
    }

    QString path(const QString& name) const { return home.filePath(name); }
    QString log() const { return QString::fromUtf8(bytesOf(path("appdata/Velkaro+/Logs/Log.txt"))); }

    // Starts the editor on the argument and ends it once the log holds an
    // error line, or after 60 s. False when it ended on its own or never started.
    bool runUntilError(const QString& argument)
    {
        QProcessEnvironment environment = isolatedProgramEnvironment(QDir(home.path()));
        environment.insert("TMPDIR", path("work"));
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setWorkingDirectory(path("work"));
        child.start(editorProgram(), {argument});
        if (!child.waitForStarted()) return false;
        const qint64 deadline = QDateTime::currentMSecsSinceEpoch() + 60000;
        while (errorLines(log()).isEmpty() && QDateTime::currentMSecsSinceEpoch() < deadline &&
               child.state() == QProcess::Running)
            child.waitForFinished(100);
        const bool stillRunning = child.state() == QProcess::Running;
        output = QString::fromUtf8(child.readAllStandardError());
        child.terminate();
        if (!child.waitForFinished(20000)) {
            child.kill();
            child.waitForFinished();
        }
        return stillRunning;
    }

    QString output;

private:
    QTemporaryDir home;
};

struct RefusalCase {
    const char* argument;
    const char* message;
};

const char* const rawMessage =
    "RAW files cannot be exported directly from external applications to velkaro+. To edit RAW files with "
    "velkaro+, please use the Standalone version. To export from an external software, convert the file to TIF, "
    "PNG or JPG (ideal: 16-bit TIF).";

class EditorProgramRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(EditorProgramRefusal, OneErrorLineNothingLoadedEveryFileUntouched)
{
    const RefusalCase c = GetParam();
    EditorRun editor;
    // Every file of the folder, the refused one among them.
    const std::map<QString, QByteArray> files = {
        {"x.xyz", "not an image"}, {"a.NEF", "raw bytes A"}, {"b.nef", "raw bytes b"}, {"other.tif", "other"}};
    for (const auto& [name, bytes] : files) {
        QFile file(editor.path("work/" + name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    ASSERT_TRUE(editor.runUntilError(c.argument)) << editor.output.toStdString();

    const QString log = editor.log();
    const QStringList errors = errorLines(log);
    ASSERT_EQ(errors.size(), 1) << log.toStdString();
    EXPECT_TRUE(errors.front().endsWith(QString("ERROR: ") + c.message)) << errors.front().toStdString();
    // Nothing but the two header lines and the refusal: no loading ran.
    EXPECT_EQ(log.split('\n', Qt::SkipEmptyParts).size(), 3) << log.toStdString();
    for (const auto& [name, bytes] : files)
        EXPECT_EQ(bytesOf(editor.path("work/" + name)), bytes) << name.toStdString();
    EXPECT_FALSE(QFile::exists(editor.path("work/gone.tif")));
    EXPECT_EQ(QDir(editor.path("work")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), int(files.size()));
}

INSTANTIATE_TEST_SUITE_P(Inputs, EditorProgramRefusal,
                         ::testing::Values(RefusalCase{"gone.tif", "Image file gone.tif doesn't exist."},
                                           RefusalCase{"x.xyz", "xyz image format is not supported."},
                                           RefusalCase{"a.NEF", rawMessage}, RefusalCase{"b.nef", rawMessage}),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) {
                             std::string name = info.param.argument;
                             for (char& ch : name)
                                 if (ch == '.') ch = '_';
                             return name;
                         });

}  // namespace
