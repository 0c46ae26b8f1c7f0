#pragma once
// The life of projects: the list from the Projects folder, a default project
// when photos arrive without one, loading the current project, saving it on
// every change and at exit, deleting the selected one with its files. Lives
// on the GUI thread and owns the thread on which the saver works; saves reach
// the saver as queued calls with value copies.

#include <QDate>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>

#include "pipeline/ImageInfoFromProject.h"

class ImageDataStorage;
class ProcessingSettings;
class OutputSettings;
class ProjectsModel;
class ProjectSaver;
class IProjectDialogs;
class QThread;

class ProjectManager : public QObject {
    Q_OBJECT
public:
    ProjectManager(std::shared_ptr<ImageDataStorage> storage, std::shared_ptr<ProcessingSettings> uiSettings,
                   std::shared_ptr<OutputSettings> outputSettings, std::shared_ptr<ProjectsModel> projectsModel,
                   std::shared_ptr<ProjectSaver> saver, std::shared_ptr<IProjectDialogs> dialogs,
                   QObject* parent = nullptr);
    // Waits for the saver's last request.
    ~ProjectManager() override;

    bool isImageStorageEmpty() const;
    // The date, then the date with "-1", "-2"... until a name not listed.
    QString defaultProjectName(const QDate& today) const;

signals:
    void imagesInfoRead(QList<ImageInfoFromProject> imagesInfo, QString projectName);
    void selectProject(int index);

public slots:
    void saveCurrentProject();
    void saveCurrentProjectAndClose();
    void loadProject(const QString& projectName);
    void updateProjectsList();
    void removeSelectedProject();
    void createDefaultProjectIfNeeded();

private:
    // Deletes the kernel files of the project's folder in Profiles; false
    // when one of them stays.
    static bool removeProjectProfileFolder(const QString& projectName);

    std::shared_ptr<ImageDataStorage> storage;
    std::shared_ptr<ProcessingSettings> uiSettings;
    std::shared_ptr<OutputSettings> outputSettings;
    std::shared_ptr<ProjectsModel> projectsModel;
    std::shared_ptr<ProjectSaver> saver;
    std::shared_ptr<IProjectDialogs> dialogs;
    QThread* saverThread;
    bool saveRequested = false;
};
