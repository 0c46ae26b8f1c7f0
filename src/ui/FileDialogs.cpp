/*
 * Each choosing function asks its stored std::function first and opens the Qt dialog only when
 * that is empty.
 */
#include "ui/FileDialogs.h"

#include <QFileDialog>
#include <utility>

namespace {

OpenFilesChooser& openFilesChooser()
{
    // Created empty on first use, so a chooser can be installed at any time, whatever the order of
    // static initialisation.
    static OpenFilesChooser chooser;
    return chooser;
}

FolderChooser& folderChooser()
{
    static FolderChooser chooser;
    return chooser;
}

}  // namespace

QStringList chooseFilesToOpen(QWidget* parent, const QString& title, const QString& folder, const QString& filter)
{
    if (openFilesChooser()) return openFilesChooser()(parent, title, folder, filter);
    return QFileDialog::getOpenFileNames(parent, title, folder, filter);
}

OpenFilesChooser setOpenFilesChooser(OpenFilesChooser chooser)
{
    // Handing back the old chooser lets the caller restore it afterwards.
    return std::exchange(openFilesChooser(), std::move(chooser));
}

QString chooseExistingFolder(QWidget* parent, const QString& title, const QString& folder)
{
    if (folderChooser()) return folderChooser()(parent, title, folder);
    return QFileDialog::getExistingDirectory(parent, title, folder, QFileDialog::ShowDirsOnly);
}

FolderChooser setFolderChooser(FolderChooser chooser)
{
    return std::exchange(folderChooser(), std::move(chooser));
}
