#pragma once
// The projects tests run with an offscreen QApplication in a fresh home:
// HOME, APPDATA and XDG_* point inside a temporary folder.

#include <QByteArray>
#include <QString>

namespace projectstest {

QString root();
// Empties the Projects, Profiles and documents folders, and leaves no
// project current.
void resetProjects();
QByteArray readBytes(const QString& path);
void writeBytes(const QString& path, const QByteArray& bytes);
// The user-interface log so far.
QByteArray uiLog();

}  // namespace projectstest
