/*
 * Presents the failed images to a view as a flat table, one row per addError() call in the order
 * of the calls. The row count, the indexes and the cell contents are all derived from errorRows,
 * so that vector is changed only between the begin and end calls that announce the change to
 * attached views.
 */
#include "pipeline/BatchProcessingErrorsModel.h"

BatchProcessingErrorsModel::BatchProcessingErrorsModel(QObject* parent) : QAbstractItemModel(parent) {}

QModelIndex BatchProcessingErrorsModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || row >= errorRows.size() || column < 0 || column >= 2) return QModelIndex();
    return createIndex(row, column);
}

QModelIndex BatchProcessingErrorsModel::parent(const QModelIndex&) const
{
    return QModelIndex();
}

int BatchProcessingErrorsModel::rowCount(const QModelIndex& parent) const
{
    // Entries have no children. Giving 0 for a valid parent keeps a tree view from nesting the
    // table inside each of its own cells.
    return parent.isValid() ? 0 : errorRows.size();
}

int BatchProcessingErrorsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant BatchProcessingErrorsModel::data(const QModelIndex& index, int role) const
{
    // The row is checked again because an index kept from before clear() can point past the end,
    // where at() must not be called.
    if (!index.isValid() || index.parent().isValid() || index.row() >= errorRows.size()) return QVariant();
    const BatchErrorRow& row = errorRows.at(index.row());
    if (role == Qt::DisplayRole) {
        if (index.column() == 0) return row.name;
        if (index.column() == 1) return row.error;
    } else if (role == Qt::ToolTipRole && index.column() == 0) {
        return row.fileName;
    }
    return QVariant();
}

QVariant BatchProcessingErrorsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QVariant();
    if (section == 0) return tr("NAME");
    if (section == 1) return tr("ERROR");
    return QVariant();
}

void BatchProcessingErrorsModel::addError(const QString& name, const QString& fileName, const QString& error)
{
    // First and last new row are the same, as one entry goes to the end: with 3 rows present the
    // range is 3 to 3. This has to come before the append.
    beginInsertRows(QModelIndex(), errorRows.size(), errorRows.size());
    errorRows.append({name, fileName, error});
    endInsertRows();
}

void BatchProcessingErrorsModel::clear()
{
    beginResetModel();
    errorRows.clear();
    endResetModel();
}
