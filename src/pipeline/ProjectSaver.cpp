/*
 * Turns a snapshot of the project into a folder holding thumbnails and one project document. Each
 * slot runs its whole body inside logExceptions and makes the folder first, since both the
 * thumbnails and the document need it. During a full save, writeProjectDocument gets a callback
 * that writes thumbnails, so both come from the same snapshot.
 */
#include "pipeline/ProjectSaver.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamWriter>
#include <exception>

#include "core/Paths.h"
#include "core/UILog.h"
#include "core/UIStatus.h"
#include "pipeline/ProjectFile.h"

namespace {

void logFailure(const QString& text)
{
    UILog(UILog::Error) << text;
}

// The folder exists afterwards, or createFolder has thrown.
QString makeProjectFolder(const QString& projectName)
{
    QString folder = projectFolder(projectName);
    if (!QFileInfo(folder).isDir()) createFolder(folder);
    return folder;
}

// A slot on the saver's thread has no handler above it: what it throws ends
// here, logged.
template <typename Work>
void logExceptions(Work work)
{
    try {
        work();
    } catch (const Status& status) {
        logFailure(QString::fromStdString(status.message));
    } catch (const std::exception& error) {
        logFailure(QString::fromUtf8(error.what()));
    }
}

}  // namespace

ProjectSaver::ProjectSaver(QObject* parent) : QObject(parent) {}

void ProjectSaver::saveThumbnail(const QString& folder, const ImageData& entry)
{
    // An image not yet decoded far enough to have a thumbnail leaves no file.
    if (entry.thumbnail.isNull()) return;
    const QString path =
        QString("%1%2%3.jpg").arg(folder).arg(pathSeparator()).arg(QFileInfo(entry.inputPath).completeBaseName());
    if (QFileInfo::exists(path) && !entry.highQualityImage) return;
    if (!entry.thumbnail.save(path)) logFailure(QString("Unable to save thumbnail to %1").arg(path));
}

void ProjectSaver::saveProject(QString projectName, ImageDataStorage storage, ProcessingSettings uiSettings,
                               OutputSettings outputSettings)
{
    logExceptions([&] {
        const QString folder = makeProjectFolder(projectName);
        auto saveThumbnailOf = [&](const ImageData& entry) { saveThumbnail(folder, entry); };

        QSaveFile file(projectFilePath(projectName));
        if (!file.open(QIODevice::WriteOnly)) {
            // The thumbnails are still refreshed, as a full save would.
            logFailure("Unable to open project file for writing");
            for (int i = 0; i < storage.count(); ++i) saveThumbnailOf(storage.item(i));
        } else {
            QXmlStreamWriter writer(&file);
            writeProjectDocument(writer, storage, uiSettings, outputSettings, saveThumbnailOf);
            // A writer error skips the commit, and a QSaveFile destroyed without one discards its
            // temporary file, so the previous document survives.
            if (writer.hasError() || !file.commit())
                logFailure(QString("Unable to write project file %1").arg(file.fileName()));
        }
        // Also reached after a failed open or commit, which are only logged; an exception skips
        // it. A receiver can take it as the end of an attempt, not as proof of a written document.
        emit projectSaved();
    });
}

void ProjectSaver::saveThumbnails(QString projectName, ImageDataStorage storage)
{
    logExceptions([&] {
        const QString folder = makeProjectFolder(projectName);
        for (int i = 0; i < storage.count(); ++i) saveThumbnail(folder, storage.item(i));
    });
}
