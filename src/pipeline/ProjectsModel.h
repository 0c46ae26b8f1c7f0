#pragma once
// The projects list and the keeper of the current project. Row 0 is the
// create row "CREATE NEW PROJECT", edited in place to name a new project; the
// other rows are projects. GUI thread only.

#include <QAbstractItemModel>
#include <QString>
#include <QStringList>

class ProjectsModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit ProjectsModel(QObject* parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // A valid name in row 0 creates the project and makes it current. Always
    // false, as the base class answers.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // Empty while no project is current. Shared by every instance.
    static QString currentProjectName();

    void insertCreateProjectRow();
    void appendProject(const QString& name);
    // Exact letter case; the create row counts.
    bool containsProject(const QString& name) const;
    // Emits errorOccurred with the reason when it answers false.
    bool validateNewProjectName(const QString& name);
    void setCurrentProject(const QModelIndex& index);
    QString selectedProjectName() const;
    int selectedRowNumber() const { return selectedRow; }
    // After the project manager deleted the selected project's files.
    void removeSelectedRow();
    void clearDestinationFolder(const QString& name);
    bool isRemovingProject() const { return removingProject; }
    QString destinationFolder(const QString& name) const;

signals:
    void currentProjectChanged(QString projectName);
    void currentProjectSet(QString projectName);
    void firstCurrentProjectSet(QString projectName);
    void saveCurrentProject();
    void currentProjectRemoved();
    void selectProject(int index);
    void listUpdated();
    void errorOccurred(QString message);
    void destinationFolderChanged(QString folder);

public slots:
    void setExistingCurrentProject(const QModelIndex& index);
    void setSelectedProject(const QModelIndex& index);
    void updateDestinationFolder(const QString& folder, const QString& projectName);
    void updateDestinationFolderByProjectName(const QString& projectName);

private:
    static void setCurrentProjectName(const QString& name);

    QStringList projectNames;
    // Parallel to projectNames; empty until a folder is known.
    QStringList destinationFolders;
    int selectedRow = 0;
    int previousRow = 0;
    bool removingProject = false;
};
