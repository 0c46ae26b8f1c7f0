#pragma once
// A Qt test program runs a case that needs other variables (a locale, a
// shared folder) as a child: a new run of itself with one disabled test
// enabled. The child prints marked lines; the parent reads them back.
// Header only, for the test programs that link Qt.

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "support/FreshHome.h"

namespace childrun {

struct ChildRun {
    int exitCode = -1;
    QString output;
};

// Lines a child prints for its parent start with this mark.
inline constexpr const char* mark = "@@ ";

// Runs the disabled test `test` with `marker` set to root (the child's sign
// and the home it shares) and the variables changed (an empty value unsets
// one); its standard output is returned.
inline ChildRun runChild(const char* marker, const std::string& root, const QString& test,
                         const std::map<QString, QString>& variables)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(marker, QString::fromStdString(root));
    for (const auto& [name, value] : variables) {
        if (value.isEmpty())
            environment.remove(name);
        else
            environment.insert(name, value);
    }
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_also_run_disabled_tests", "--gtest_filter=" + test});
    ChildRun run;
    if (!child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished();
        return run;
    }
    run.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    run.output = QString::fromUtf8(child.readAllStandardOutput());
    return run;
}

// The home of this run: the parent's when this is a child (marker set),
// else a fresh one with a private runtime folder and LC_ALL=C, which the
// caller then owns and removes. Offscreen either way. Empty on failure.
inline std::string homeForRun(const char* marker, const char* prefix, bool& owner)
{
    namespace fs = std::filesystem;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (const char* inherited = std::getenv(marker)) {
        owner = false;
        return inherited;
    }
    owner = true;
    const std::string home = makeFreshHome(prefix);
    if (home.empty()) return home;
    fs::create_directories(fs::path(home) / "xdg-runtime");
    fs::permissions(fs::path(home) / "xdg-runtime", fs::perms::owner_all, fs::perm_options::replace);
    setenv("XDG_RUNTIME_DIR", (home + "/xdg-runtime").c_str(), 1);
    setenv("LC_ALL", "C", 1);
    return home;
}

inline void report(const QString& line)
{
    std::printf("%s%s\n", mark, line.toUtf8().constData());
    std::fflush(stdout);
}

inline QStringList reported(const QString& output)
{
    QStringList lines;
    for (const QString& line : output.split('\n'))
        if (line.startsWith(mark)) lines << line.mid(int(qstrlen(mark)));
    return lines;
}

}  // namespace childrun
