#pragma once
// The file dialogs the views and the builders open, behind a replaceable chooser so that tests
// answer them without a modal run. GUI thread only.

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

using OpenFilesChooser =
    std::function<QStringList(QWidget* parent, const QString& title, const QString& folder, const QString& filter)>;

// The paths chosen in the system's multiple-file open dialog, or what the
// installed chooser returns; empty when the user cancels.
QStringList chooseFilesToOpen(QWidget* parent, const QString& title, const QString& folder, const QString& filter);
// Installs chooser and returns the one it replaces; an empty chooser brings
// back the system's dialog.
OpenFilesChooser setOpenFilesChooser(OpenFilesChooser chooser);

using FolderChooser = std::function<QString(QWidget* parent, const QString& title, const QString& folder)>;

// The folder chosen in the system's folder dialog (folders only), or what
// the installed chooser returns; empty when the user cancels.
QString chooseExistingFolder(QWidget* parent, const QString& title, const QString& folder);
// Installs chooser and returns the one it replaces; an empty chooser brings
// back the system's dialog.
FolderChooser setFolderChooser(FolderChooser chooser);
