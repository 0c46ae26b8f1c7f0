#include "ui/FileDialogs.h"

#include <QFileDialog>
#include <utility>

namespace {

OpenFilesChooser& openFilesChooser()
{
    static OpenFilesChooser chooser;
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
    return std::exchange(openFilesChooser(), std::move(chooser));
}
