#pragma once
// Where the program's files live, and the folder helpers every part uses.
//
// PROGRAMFILES, COMMONPROGRAMFILES and APPDATA are used when they hold an
// absolute folder. Otherwise user data goes below the per-user data base
// (the same base as the core logs), and the install and shared folders are
// the build's "plugins" folder, a sibling of the running program's folder
// (the plug-in's own folder when a host loaded VelkaroFilter):
// every program and test program is built one folder below the build folder.
// No location is ever relative.
//
// The functions keep no state and may be called from any thread.

#include <QChar>
#include <QString>
#include <string>

QString installFolder();
// dcraw and exiftool as found on PATH; empty when they are not installed.
QString dcrawPath();
QString exiftoolPath();
QString manualPath();
QString qtFolder();
QString qtPluginsFolder();
// Holds "sRGB.icc" and "sRGBv4.icc"; ends in a separator.
std::string sharedFolder();
// Searched for compute plug-ins; no trailing separator.
std::string pluginFolder();

// These create their folder when it is missing and throw the UIStatus of
// createFolder when they cannot.
QString userDataFolder();
QString logsFolder();
QString profilesFolder();
QString projectsFolder();
QString documentsFolder();

QString projectFolder(const QString& projectName);
QString projectFilePath(const QString& projectName);

// Makes one level; throws UIStatus "Could not create '%1' folder." when the
// folder does not exist afterwards.
void createFolder(const QString& path);
// Deletes the files directly inside the folder (hidden ones too), then the
// folder; false when the folder remains.
bool removeFolderFiles(const QString& path);
// "/", "\" and "." become "_" (project names).
QString escapeFileName(const QString& text);
QChar pathSeparator();
// Whether a new file can be made at path. Never touches an existing file.
bool canCreateFile(const QString& path);
// Whether a folder of this name (one level) can be made. The check works in
// a private folder of its own in the system's temporary folder (never the
// current folder) and leaves nothing behind.
bool isValidFolderName(const QString& name);
