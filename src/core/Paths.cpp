#include "core/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdlib>

#include "core/UIStatus.h"
#include "platform/ProgramFolder.h"
#include "platform/UserPaths.h"

namespace {

// Its callers mark their texts with QT_TRANSLATE_NOOP("Paths", ...), so lupdate finds them.
QString translated(const char* text)
{
    return QCoreApplication::translate("Paths", text);
}

// The variable's value when it names an absolute folder; a relative value
// would depend on the current folder, so it counts as unset.
QString absoluteVariable(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || value[0] != '/') return {};
    return QDir::cleanPath(QString::fromUtf8(value));
}

// The build puts the compute plug-in and the colour profiles in "plugins",
// beside the folder that holds the programs.
QString buildSharedFolder()
{
    std::string folder = programFolder();
    if (folder.empty()) return {};
    return QDir::cleanPath(QFile::decodeName(folder.c_str()) + "/../plugins");
}

QString withSeparator(const QString& folder, const QString& name)
{
    return QString("%1%2%3").arg(folder).arg(pathSeparator()).arg(name);
}

QString ensureFolder(const QString& path)
{
    if (!QFileInfo(path).isDir()) createFolder(path);
    return path;
}

QString sharedFolderPath()
{
    QString common = absoluteVariable("COMMONPROGRAMFILES");
    return common.isEmpty() ? buildSharedFolder() : common + "/TVN shared/Velkaro+";
}

}  // namespace

QChar pathSeparator()
{
    return QDir::separator();
}

QString installFolder()
{
    QString programFiles = absoluteVariable("PROGRAMFILES");
    return programFiles.isEmpty() ? buildSharedFolder() : programFiles + "/Velkaro+";
}

QString dcrawPath()
{
    return QStandardPaths::findExecutable("dcraw");
}

QString exiftoolPath()
{
    return QStandardPaths::findExecutable("exiftool");
}

QString manualPath()
{
    return withSeparator(installFolder(), translated(QT_TRANSLATE_NOOP("Paths", "Manual_velkaroplus_EN.pdf")));
}

QString qtFolder()
{
    return installFolder() + "/Common/Qt";
}

QString qtPluginsFolder()
{
    return qtFolder() + "/plugins";
}

std::string sharedFolder()
{
    return QFile::encodeName(sharedFolderPath()).toStdString() + "/";
}

std::string pluginFolder()
{
    return QFile::encodeName(sharedFolderPath()).toStdString();
}

QString userDataFolder()
{
    std::string base = userDataBase();
    if (base.empty())
        throw UIStatus(translated(QT_TRANSLATE_NOOP("Paths", "Error")),
                       translated(QT_TRANSLATE_NOOP(
                           "Paths", "There is no folder for user data: neither APPDATA nor HOME names one.")),
                       0);
    return ensureFolder(QFile::decodeName(base.c_str()) + "Velkaro+");
}

QString logsFolder()
{
    return ensureFolder(userDataFolder() + "/Logs");
}

QString profilesFolder()
{
    return ensureFolder(withSeparator(userDataFolder(), "Profiles"));
}

QString projectsFolder()
{
    return ensureFolder(withSeparator(userDataFolder(), "Projects"));
}

QString projectFolder(const QString& projectName)
{
    return withSeparator(projectsFolder(), projectName);
}

QString projectFilePath(const QString& projectName)
{
    return withSeparator(projectsFolder(), projectName + ".xml");
}

QString documentsFolder()
{
    QStringList locations = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation);
    QString documents = locations.isEmpty() ? QString() : locations.first();
    if (!QDir::isAbsolutePath(documents))
        throw UIStatus(translated(QT_TRANSLATE_NOOP("Paths", "Error")),
                       translated(QT_TRANSLATE_NOOP("Paths", "Could not create '%1' folder.")).arg("Velkaro"), 0);
    // A fresh account may have no Documents folder yet.
    return ensureFolder(withSeparator(ensureFolder(documents), "Velkaro"));
}

void createFolder(const QString& path)
{
    QDir::current().mkdir(path);
    if (!QFileInfo(path).isDir())
        throw UIStatus(
            translated(QT_TRANSLATE_NOOP("Paths", "Error")),
            translated(QT_TRANSLATE_NOOP("Paths", "Could not create '%1' folder.")).arg(QDir::toNativeSeparators(path)),
            0);
}

bool removeFolderFiles(const QString& path)
{
    QDir folder(path);
    // Hidden files too, or the folder never empties.
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        folder.remove(name);
    return QDir().rmdir(path);
}

QString escapeFileName(const QString& text)
{
    QString escaped = text;
    escaped.replace('/', '_').replace('\\', '_').replace('.', '_');
    return escaped;
}

bool canCreateFile(const QString& path)
{
    QFile file(path);
    // NewOnly: an existing file answers false and is left as it is.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return false;
    file.close();
    file.remove();
    return true;
}

bool isValidFolderName(const QString& name)
{
    // The name is tried inside a new private folder of the system's temporary
    // folder, so nothing that existed before is touched and the current folder
    // plays no part; the folder goes with everything in it. A separator would
    // reach outside it, and is no part of one level's name.
    if (name.contains('/')) return false;
    QTemporaryDir scratch;
    if (!scratch.isValid()) return false;
    QDir folder(scratch.path());
    return folder.mkdir(name) && QFileInfo(folder.filePath(name)).isDir();
}
