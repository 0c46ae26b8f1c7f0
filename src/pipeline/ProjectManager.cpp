/*
 * Ties the list of projects to their files: it loads, saves, lists, names and removes them.
 * Reading and removing happen in the calling thread, while writing is handed to the saver, which
 * lives on a thread owned by this class. Calls to the saver go by name through its event loop,
 * queued for an ordinary save and blocking when a project is closed. saveRequested links the two:
 * it decides whether closing writes the whole project or just the thumbnails.
 */
#include "pipeline/ProjectManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include "core/ImageDataStorage.h"
#include "core/OutputSettings.h"
#include "core/Paths.h"
#include "core/ProcessingSettings.h"
#include "core/UILog.h"
#include "pipeline/ProjectDialogs.h"
#include "pipeline/ProjectFile.h"
#include "pipeline/ProjectSaver.h"
#include "pipeline/ProjectsModel.h"

namespace {

// A name that escaping changes is not one the program made: "trip.old.xml"
// would otherwise name trip's files, and ".xml" every project's.
bool isProjectName(const QString& name)
{
    return !name.isEmpty() && escapeFileName(name) == name;
}

}  // namespace

ProjectManager::ProjectManager(std::shared_ptr<ImageDataStorage> storage,
                               std::shared_ptr<ProcessingSettings> uiSettings,
                               std::shared_ptr<OutputSettings> outputSettings,
                               std::shared_ptr<ProjectsModel> projectsModel, std::shared_ptr<ProjectSaver> saver,
                               std::shared_ptr<IProjectDialogs> dialogs, QObject* parent)
    : QObject(parent),
      storage(std::move(storage)),
      uiSettings(std::move(uiSettings)),
      outputSettings(std::move(outputSettings)),
      projectsModel(std::move(projectsModel)),
      saver(std::move(saver)),
      dialogs(std::move(dialogs)),
      saverThread(new QThread)
{
    // Queued calls by name need the value types registered under their names.
    qRegisterMetaType<ImageDataStorage>("ImageDataStorage");
    qRegisterMetaType<ProcessingSettings>("ProcessingSettings");
    qRegisterMetaType<OutputSettings>("OutputSettings");
    qRegisterMetaType<QList<ImageInfoFromProject>>("QList<ImageInfoFromProject>");

    // This entry becomes row 0 of the list, which removeSelectedProject() and
    // createDefaultProjectIfNeeded() rely on. The constructor's parameters hide the members of the
    // same names and have been moved from, hence this-> here and below.
    this->projectsModel->insertCreateProjectRow();
    connect(this->projectsModel.get(), &ProjectsModel::currentProjectChanged, this, &ProjectManager::loadProject);
    connect(this->projectsModel.get(), &ProjectsModel::saveCurrentProject, this,
            &ProjectManager::saveCurrentProjectAndClose);
    connect(this, &ProjectManager::selectProject, this->projectsModel.get(), &ProjectsModel::selectProject);
    // From here on the saver's slots must be reached through queued or blocking queued calls,
    // which run them on saverThread; a direct call would run them on the caller's thread.
    this->saver->moveToThread(saverThread);
    saverThread->start(QThread::InheritPriority);
}

ProjectManager::~ProjectManager()
{
    // A QThread must not be destroyed while it runs, so its event loop is ended and a save in
    // progress is waited for. The saver member is released after this body, when its thread has
    // stopped.
    saverThread->quit();
    saverThread->wait();
    delete saverThread;
}

bool ProjectManager::isImageStorageEmpty() const
{
    return storage->count() == 0;
}

void ProjectManager::saveCurrentProject()
{
    // Set before the name is checked, so a request made while no project is current still leads to
    // a full save at the next close of a named one.
    saveRequested = true;
    const QString name = ProjectsModel::currentProjectName();
    if (name.isEmpty()) return;
    // A queued call copies its arguments, so the saver works on the stores as they are now and
    // later edits on this thread do not reach it.
    QMetaObject::invokeMethod(saver.get(), "saveProject", Qt::QueuedConnection, Q_ARG(QString, name),
                              Q_ARG(ImageDataStorage, *storage), Q_ARG(ProcessingSettings, *uiSettings),
                              Q_ARG(OutputSettings, *outputSettings));
}

void ProjectManager::saveCurrentProjectAndClose()
{
    const QString name = ProjectsModel::currentProjectName();
    if (name.isEmpty()) return;
    if (saveRequested) {
        // Blocks until the saver is done, so the project is written before the caller goes on to
        // change the stores. Calling this from saverThread itself would deadlock.
        QMetaObject::invokeMethod(saver.get(), "saveProject", Qt::BlockingQueuedConnection, Q_ARG(QString, name),
                                  Q_ARG(ImageDataStorage, *storage), Q_ARG(ProcessingSettings, *uiSettings),
                                  Q_ARG(OutputSettings, *outputSettings));
        saveRequested = false;
    } else {
        // With no save requested since the last full one, the document is left alone.
        QMetaObject::invokeMethod(saver.get(), "saveThumbnails", Qt::BlockingQueuedConnection, Q_ARG(QString, name),
                                  Q_ARG(ImageDataStorage, *storage));
    }
}

void ProjectManager::loadProject(const QString& projectName)
{
    QFile file(projectFilePath(projectName));
    ProjectDocument document;
    // The reader only keeps the device; reading starts with read(), after the file has been
    // opened.
    ProjectFileReader reader(&file);
    // An unopened document has nothing to read: the project loads empty.
    if (!file.open(QIODevice::ReadOnly))
        UILog(UILog::Error) << QString("Unable to open project file for reading");
    else
        document = reader.read();
    if (!reader.problem().isEmpty())
        UILog(UILog::Error) << QString("Project file %1 is incomplete (%2); %3 images read")
                                   .arg(file.fileName(), reader.problem())
                                   .arg(document.images.size());
    // Reached after a failure too: the folder and the list are then empty or partial, and
    // listeners are still told which project is current.
    projectsModel->updateDestinationFolder(document.folder, projectName);
    emit imagesInfoRead(document.images, projectName);
    file.close();
}

void ProjectManager::updateProjectsList()
{
    const QFileInfoList files =
        QDir(projectsFolder()).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& file : files) {
        if (file.suffix() != "xml") continue;
        // Cuts the last suffix only: "trip.old.xml" gives "trip.old", which isProjectName() can
        // turn down, where baseName() would give "trip".
        const QString name = file.completeBaseName();
        if (isProjectName(name)) projectsModel->appendProject(name);
    }
}

// The name must not be empty, or the path would be the profiles folder itself;
// removeSelectedProject() checks this first. A folder that does not exist counts as removed.
bool ProjectManager::removeProjectProfileFolder(const QString& projectName)
{
    const QString path = QString("%1%2%3").arg(profilesFolder()).arg(pathSeparator()).arg(projectName);
    QDir folder(path);
    if (!QFileInfo(path).isDir()) return true;
    // Once false it stays false, but remove() stands first in the expression, so the remaining
    // files are still tried after a failure.
    bool removed = true;
    for (const QString& name : folder.entryList({"*.psf", "*.tif", "*.txt"}, QDir::Files | QDir::Hidden))
        removed = folder.remove(name) && removed;
    // Other files may keep the folder; that is no failure.
    QDir().rmdir(path);
    return removed;
}

void ProjectManager::removeSelectedProject()
{
    const QString name = projectsModel->selectedProjectName();
    // Rows below 1 are the create entry or no selection. The name check keeps the paths built
    // below inside this project's own files.
    if (projectsModel->selectedRowNumber() < 1 || !isProjectName(name)) {
        dialogs->showMessage(tr("Project '%1' could not be removed.").arg(name));
        return;
    }
    // The document goes last, and only when everything else went: a project
    // that could not be wholly removed stays listed with its document.
    const QString folder = projectFolder(name);
    const bool folderRemoved = !QFileInfo(folder).isDir() || removeFolderFiles(folder);
    // Tried even when the project folder could not be cleared, so a failed attempt may already
    // have removed some files and a second one has less to do.
    const bool profilesRemoved = removeProjectProfileFolder(name);
    const QString document = projectFilePath(name);
    // A document that is already gone counts as removed, which lets a project be taken off the
    // list after its file has vanished.
    const bool documentRemoved =
        folderRemoved && profilesRemoved && (!QFileInfo::exists(document) || QFile::remove(document));
    if (documentRemoved && folderRemoved && profilesRemoved) {
        projectsModel->removeSelectedRow();
        dialogs->showMessage(tr("Project '%1' removed successfully.").arg(name));
    } else {
        dialogs->showMessage(tr("Project '%1' could not be removed. Project folder may be not empty.").arg(name));
    }
}

QString ProjectManager::defaultProjectName(const QDate& today) const
{
    const QString date = today.toString("yyyy-MM-dd");
    QString name = date;
    // Each candidate is built from the plain date and not from the previous name, so suffixes do
    // not pile up: with the date and date-1 taken, the result is date-2.
    for (int suffix = 1; projectsModel->containsProject(name); ++suffix) name = QString("%1-%2").arg(date).arg(suffix);
    return name;
}

void ProjectManager::createDefaultProjectIfNeeded()
{
    if (!ProjectsModel::currentProjectName().isEmpty()) return;
    const QString text = dialogs->askProjectName(defaultProjectName(QDate::currentDate()));
    // The name is entered as if typed into the create row, so the model handles it like the user's
    // own edit.
    projectsModel->setData(projectsModel->index(0, 0), text, Qt::EditRole);
    emit selectProject(1);
}
