/*
 * Builds result and temporary paths from a source path: a folder, a separator and a tagged file
 * name. Both kinds share fileName and differ in tag and folder, so they cannot be confused. Asking
 * for a result path may create a folder.
 */
#include "pipeline/TaskProvider.h"

#include <QDir>
#include <QFileInfo>

#include "core/OutputSettings.h"
#include "core/Paths.h"
#include "pipeline/ProjectsModel.h"
#include "pipeline/ResultFiles.h"

TaskProvider::TaskProvider(std::shared_ptr<ImageDataStorage> storage, std::shared_ptr<ProcessingSettings> uiSettings,
                           std::shared_ptr<OutputSettings> outputSettings)
    : BaseTaskProvider(std::move(storage), std::move(uiSettings), std::move(outputSettings)),
      formats(std::make_shared<SupportedFormats>())
{
}

QString TaskProvider::resultFilePath(const QString& sourcePath)
{
    return QString("%1%2%3").arg(destinationFolder(), QString(pathSeparator()), fileName(sourcePath, "velk"));
}

QString TaskProvider::temporaryFilePath(const QString& sourcePath)
{
    return QString("%1%2%3").arg(privateTemporaryFolder(), QString(pathSeparator()), fileName(sourcePath, "tmp"));
}

QString TaskProvider::currentResultFilePath()
{
    return resultFilePath(currentInputPath());
}

// The chosen folder wins, then the documents folder when no project is current, then the project's
// own folder inside it.
QString TaskProvider::destinationFolder() const
{
    const QString folder = outputSettings->destinationFolder();
    if (!folder.isEmpty()) return folder;
    // An empty folder would put results in the file-system root.
    const QString project = ProjectsModel::currentProjectName();
    if (project.isEmpty()) return documentsFolder();
    const QString fallback =
        QDir::toNativeSeparators(QString("%1%2%3").arg(documentsFolder(), QString(pathSeparator()), project));
    if (!QFileInfo::exists(fallback)) createFolder(fallback);
    return fallback;
}

QString TaskProvider::fileName(const QString& sourcePath, const QString& tag) const
{
    const QFileInfo source(sourcePath);
    // "a.b.NEF" with the tag "velk" becomes "a.b_velk.TIFF". The three values go into one arg
    // call, which substitutes in a single pass, so a "%1" within a file name stays as it is.
    return QString("%1_%2.%3").arg(source.completeBaseName(), tag, formats->outputFormat(source.suffix()));
}
