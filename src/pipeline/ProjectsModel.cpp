/*
 * Keeps a flat list of project names with a parallel list of destination folders, and decides
 * which project is current. Editing row 0 turns it into a project and puts a new create row above
 * it; selecting or removing rows moves the current project along. The current name sits outside
 * the instances behind a mutex, while the lists and row numbers have no lock. Signals ask others
 * to save, reselect or show errors, and their order matters: a save is requested while the name it
 * concerns is current.
 */
#include "pipeline/ProjectsModel.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <mutex>

#include "core/Fonts.h"
#include "core/Paths.h"

namespace {

// Guards the current project name: written on the GUI thread, read by
// whoever builds tasks.
std::mutex currentNameMutex;
QString& currentNameSlot()
{
    static QString name;
    return name;
}

}  // namespace

ProjectsModel::ProjectsModel(QObject* parent) : QAbstractItemModel(parent) {}

// Returns a copy made under the lock, so a reader on another thread never holds a reference to a
// string being replaced.
QString ProjectsModel::currentProjectName()
{
    std::lock_guard lock(currentNameMutex);
    return currentNameSlot();
}

void ProjectsModel::setCurrentProjectName(const QString& name)
{
    std::lock_guard lock(currentNameMutex);
    currentNameSlot() = name;
}

QModelIndex ProjectsModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!hasIndex(row, column, parent)) return {};
    return createIndex(row, column);
}

QModelIndex ProjectsModel::parent(const QModelIndex&) const
{
    return {};
}

// Zero rows below a valid parent is what keeps the model flat; hasIndex relies on it to refuse
// child indexes.
int ProjectsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : projectNames.size();
}

int ProjectsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 1;
}

QVariant ProjectsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.parent().isValid() || index.column() != 0 || index.row() < 0 ||
        index.row() >= projectNames.size())
        return {};
    switch (role) {
    case Qt::DisplayRole: return projectNames.at(index.row());
    case Qt::DecorationRole: {
        QIcon icon;
        icon.addFile(":/disabledProject", QSize(), QIcon::Disabled, QIcon::Off);
        icon.addFile(index.row() == 0 ? ":/newproject" : ":/project", QSize(), QIcon::Normal, QIcon::Off);
        return icon;
    }
    case Qt::FontRole: {
        if (index.row() != 0) return {};
        QFont font = uiFont();
        font.setPointSize(smallFontSize());
        return font;
    }
    default: return {};
    }
}

Qt::ItemFlags ProjectsModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags base = QAbstractItemModel::flags(index);
    if (index.isValid() && index.row() == 0) base |= Qt::ItemIsEditable;
    return base;
}

// With rows [create, A], entering B gives [B, A] and then [create, B, A], so the new project ends
// in row 1. The name is escaped before validation, so the checks and the list see the same text.
bool ProjectsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const QString name = escapeFileName(value.toString());
    if (index.isValid() && index.row() == 0 && validateNewProjectName(name)) {
        projectNames[0] = name;
        // With only the create row listed this is 0, which makes setCurrentProject announce a
        // first project; otherwise the selected row decides.
        previousRow = projectNames.size() < 2 ? 0 : selectedRow;
        // Must come before the new create row is inserted: index still points at row 0, which
        // would then hold the create text.
        setCurrentProject(index);
        insertCreateProjectRow();
        selectedRow = 1;
        emit saveCurrentProject();
    }
    return QAbstractItemModel::setData(index, value, role);
}

// Both lists grow together and every project moves down one row, the old row 0 keeping its empty
// folder entry. selectedRow and previousRow are not shifted here, so a caller that needs them sets
// them itself.
void ProjectsModel::insertCreateProjectRow()
{
    beginInsertRows(QModelIndex(), 0, 0);
    projectNames.prepend(tr("CREATE NEW PROJECT"));
    destinationFolders.prepend(QString());
    endInsertRows();
}

void ProjectsModel::appendProject(const QString& name)
{
    const int row = projectNames.size();
    beginInsertRows(QModelIndex(), row, row);
    projectNames.append(name);
    destinationFolders.append(QString());
    endInsertRows();
}

bool ProjectsModel::containsProject(const QString& name) const
{
    return projectNames.contains(name, Qt::CaseSensitive);
}

// The checks run from cheap to costly, and the file system is touched only for a name that is
// neither blank nor listed. For those first two refusals the view is sent back to previousRow.
bool ProjectsModel::validateNewProjectName(const QString& name)
{
    if (name.trimmed().isEmpty()) {
        emit errorOccurred(tr("Please enter a valid project name."));
        emit selectProject(previousRow);
        return false;
    }
    const int listed = projectNames.indexOf(name);
    if (listed >= 0) {
        emit errorOccurred(
            tr("Project '%1' already exists. Please enter another project name.").arg(projectNames.at(listed)));
        emit selectProject(previousRow);
        return false;
    }
    // canCreateFile never touches an existing document: one left in the
    // folder without being listed makes the name invalid.
    if (!isValidFolderName(name) || !canCreateFile(projectFilePath(name))) {
        emit errorOccurred(tr("Invalid project name '%1'. Please enter another project name.").arg(name));
        return false;
    }
    return true;
}

// The name is stored before the signal, so a directly connected slot already reads the new one. A
// row outside the list gives an empty name, meaning no current project.
void ProjectsModel::setCurrentProject(const QModelIndex& index)
{
    const QString name = projectNames.value(index.row());
    setCurrentProjectName(name);
    if (previousRow > 0)
        emit currentProjectSet(name);
    else
        emit firstCurrentProjectSet(name);
}

// Remembers one step back, so that a refused new name can return the selection to where it was.
void ProjectsModel::setSelectedProject(const QModelIndex& index)
{
    previousRow = selectedRow;
    selectedRow = index.row();
}

void ProjectsModel::setExistingCurrentProject(const QModelIndex& index)
{
    // Choosing the current project again causes neither a save nor a reload.
    if (projectNames.value(index.row()) == currentProjectName()) return;
    // Saved while it is still the current one.
    emit saveCurrentProject();
    setCurrentProject(index);
    emit currentProjectChanged(currentProjectName());
}

QString ProjectsModel::selectedProjectName() const
{
    return projectNames.value(selectedRow);
}

void ProjectsModel::removeSelectedRow()
{
    const int removed = selectedRow;
    // The create row stays.
    if (removed < 1 || removed >= projectNames.size()) return;
    removingProject = true;
    // Cleared before the signals below; otherwise the save requested by setExistingCurrentProject
    // would find the deleted project still current.
    if (projectNames.at(removed) == currentProjectName()) setCurrentProjectName(QString());
    beginRemoveRows(QModelIndex(), removed, removed);
    projectNames.removeAt(removed);
    destinationFolders.removeAt(removed);
    endRemoveRows();
    emit currentProjectRemoved();
    // Only the create row is left, so there is no project to move to.
    if (projectNames.size() < 2) {
        previousRow = 0;
        emit listUpdated();
    } else {
        // The row that slid into the gap is taken, or the last one when the end was removed: with
        // [create, A, B, C], removing row 3 gives row 2 (B), and removing row 1 gives row 1 (B
        // again).
        const int row = qMin(removed, projectNames.size() - 1);
        previousRow = qMax(removed - 1, 0);
        selectedRow = row;
        setExistingCurrentProject(index(row, 0));
        emit selectProject(row);
    }
    removingProject = false;
}

void ProjectsModel::updateDestinationFolder(const QString& folder, const QString& projectName)
{
    const int row = projectNames.indexOf(projectName);
    if (row >= 0) destinationFolders[row] = folder;
    emit destinationFolderChanged(folder);
}

// The folder is made before it is recorded or announced, so if createFolder throws, the list keeps
// its old entry and no signal goes out. The signal is sent even for a project not listed.
void ProjectsModel::updateDestinationFolderByProjectName(const QString& projectName)
{
    const QString folder =
        QDir::toNativeSeparators(QString("%1%2%3").arg(documentsFolder()).arg(pathSeparator()).arg(projectName));
    if (!QFileInfo::exists(folder)) createFolder(folder);
    const int row = projectNames.indexOf(projectName);
    if (row >= 0) destinationFolders[row] = folder;
    emit destinationFolderChanged(folder);
}

void ProjectsModel::clearDestinationFolder(const QString& name)
{
    const int row = projectNames.indexOf(name);
    if (row >= 0) destinationFolders[row].clear();
    emit destinationFolderChanged(QString());
}

// An unlisted name gives index -1, for which value returns an empty string.
QString ProjectsModel::destinationFolder(const QString& name) const
{
    return destinationFolders.value(projectNames.indexOf(name));
}
