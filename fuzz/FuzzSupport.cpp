/*
 * Keeps one temporary folder for the process in a string that setUp fills and that scratch and the
 * exit handler read. setUp redirects the environment first and builds the Qt application last, so
 * Qt starts with the new locations in place. writeFile and fileCount work on the path they are
 * given and do not depend on setUp.
 */
#include "FuzzSupport.h"

#include <sys/stat.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace fuzz {

namespace {

std::string folder;

void removeFolder()
{
    if (!folder.empty()) QDir(QString::fromStdString(folder)).removeRecursively();
}

}  // namespace

void setUp()
{
    // A repeated call keeps the first folder and application.
    if (!folder.empty()) return;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/velkaro-fuzz-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so it needs a writable buffer ending in a zero byte.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data())) std::abort();
    folder.assign(name.data());
    // Registered before the application so that it runs after Qt's own clean-up.
    std::atexit(removeFolder);
    for (const char* variable : {"APPDATA", "HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
        const std::string path = folder + "/" + variable;
        ::mkdir(path.c_str(), 0700);
        ::setenv(variable, path.c_str(), 1);
    }
    const std::string temporary = folder + "/tmp";
    ::mkdir(temporary.c_str(), 0700);
    ::setenv("TMPDIR", temporary.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);

    // Static because QCoreApplication keeps referring to argc and argv for as long as it lives.
    static int argc = 1;
    static char arg0[] = "fuzz";
    static char* argv[] = {arg0, nullptr};
    static QCoreApplication application(argc, argv);
}

QString scratch()
{
    return QString::fromStdString(folder);
}

bool writeFile(const QString& path, const char* data, std::size_t size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    // An empty input succeeds without touching data, which may then be null; a short write counts
    // as failure.
    const bool written = size == 0 || file.write(data, qint64(size)) == qint64(size);
    file.close();
    return written;
}

int fileCount(const QString& path)
{
    return int(QDir(path).entryList(QDir::Files | QDir::Hidden | QDir::System).size());
}

}  // namespace fuzz
