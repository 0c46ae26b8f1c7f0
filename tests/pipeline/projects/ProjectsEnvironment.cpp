#include "ProjectsEnvironment.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "core/Paths.h"
#include "core/UILog.h"
#include "pipeline/ProjectsModel.h"

namespace projectstest {

namespace {

QString& rootSlot()
{
    static QString path;
    return path;
}

class FreshHomeWithApplication : public ::testing::Environment {
public:
    void SetUp() override
    {
        folder = std::make_unique<QTemporaryDir>(QDir::temp().filePath("velk-projects-XXXXXX"));
        ASSERT_TRUE(folder->isValid());
        rootSlot() = folder->path();
        for (const char* sub : {"home", "appdata", "xdg-data", "xdg-config", "xdg-cache", "xdg-runtime"})
            QDir(rootSlot()).mkpath(sub);
        QFile::setPermissions(rootSlot() + "/xdg-runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        auto set = [&](const char* name, const char* sub) {
            setenv(name, QFile::encodeName(rootSlot() + "/" + sub).constData(), 1);
        };
        set("HOME", "home");
        set("APPDATA", "appdata");
        set("XDG_DATA_HOME", "xdg-data");
        set("XDG_CONFIG_HOME", "xdg-config");
        set("XDG_CACHE_HOME", "xdg-cache");
        set("XDG_RUNTIME_DIR", "xdg-runtime");
        for (const char* name : {"PROGRAMFILES", "COMMONPROGRAMFILES"}) unsetenv(name);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "test_pipeline_projects";
        static char* argv[] = {name, nullptr};
        application = std::make_unique<QApplication>(argc, argv);
        // The log sink is made once per process, in the fresh home.
        UILog() << "projects tests start";
    }
    void TearDown() override
    {
        application.reset();
        folder.reset();
    }

private:
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<QApplication> application;
};

const auto* environment = ::testing::AddGlobalTestEnvironment(new FreshHomeWithApplication);

}  // namespace

QString root()
{
    return rootSlot();
}

void resetProjects()
{
    for (const QString& path : {projectsFolder(), profilesFolder(), documentsFolder()}) {
        QDir(path).removeRecursively();
        QDir().mkpath(path);
    }
    // An empty name is what no current project looks like.
    ProjectsModel model;
    model.appendProject(QString());
    model.setCurrentProject(model.index(0, 0));
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

QByteArray uiLog()
{
    return readBytes(root() + "/appdata/Velkaro+/Logs/Log.txt");
}

}  // namespace projectstest

#if defined(__SANITIZE_THREAD__)
// Qt 5 and GLib as Debian ships them are not built for ThreadSanitizer: the
// hand-over of queued and blocking-queued calls to the saver's thread (event
// queue, futexes, eventfd wake-ups, shared-string reference counts) is outside
// the sanitizer's view and would show as races with the thread that posted it.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions()
{
    return "called_from_lib:libQt5Core.so.5\n"
           "called_from_lib:libglib-2.0.so.0\n"
           "race:QObject::event\n";
}
#endif
