/*
 * Translates between cells of a grid and positions in the image storage, so that a selection can
 * be kept as hashes. The storage is one sequence laid out row by row, and the column count links
 * the two, so a hash stays meaningful when the grid changes width. Queries collect the hashes
 * afresh from the selection model, while the selecting methods go the other way, from hash to
 * cell.
 */
#include "pipeline/SelectionHandler.h"

#include <QAbstractItemModel>
#include <QItemSelectionModel>

SelectionHandler::SelectionHandler(std::shared_ptr<ImageDataStorage> storage, QObject* parent)
    : QObject(parent),
      storage(std::move(storage))
{
}

void SelectionHandler::setSelectionModel(QItemSelectionModel* selectionModel)
{
    this->selectionModel = selectionModel;
}

// At least 1, even with no model or an empty one, because cellOf divides by it.
int SelectionHandler::columnCount() const
{
    const int columns = selectionModel && selectionModel->model() ? selectionModel->model()->columnCount() : 1;
    return columns < 1 ? 1 : columns;
}

// With 4 columns, row 2 and column 1 give position 9; cellOf reverses it with 9 / 4 = 2 and 9 % 4
// = 1.
int SelectionHandler::storagePosition(const QModelIndex& index) const
{
    return columnCount() * index.row() + index.column();
}

QModelIndex SelectionHandler::cellOf(const QString& hash) const
{
    const int position = storage->indexOf(hash);
    if (position < 0 || !selectionModel || !selectionModel->model()) return QModelIndex();
    return selectionModel->model()->index(position / columnCount(), position % columnCount());
}

void SelectionHandler::collectSelectedHashes()
{
    selectedHashList.clear();
    if (!selectionModel) return;
    for (const QModelIndex& index : selectionModel->selectedIndexes())
        selectedHashList.append(storage->item(storagePosition(index)).hash);
}

void SelectionHandler::updateSelection()
{
    collectSelectedHashes();
    if (selectedHashList.isEmpty())
        emit noImagesSelected();
    else if (selectedHashList.size() == 1)
        emit oneImageSelected();
    else
        emit multipleImagesSelected();
}

QStringList SelectionHandler::selectedHashes()
{
    collectSelectedHashes();
    return selectedHashList;
}

int SelectionHandler::selectedIndex()
{
    if (!selectionModel) return -1;
    const QModelIndexList selected = selectionModel->selectedIndexes();
    return selected.isEmpty() ? -1 : storagePosition(selected.first());
}

void SelectionHandler::appendToSelection(const QStringList& hashes)
{
    for (const QString& hash : hashes) {
        const QModelIndex cell = cellOf(hash);
        if (!cell.isValid()) continue;
        selectedHashList.append(hash);
        selectionModel->select(cell, QItemSelectionModel::Select);
    }
}

// The loop runs over a copy, since the list it came from changes while cells are being selected.
// Hashes no longer in storage are skipped.
void SelectionHandler::reApplySelection()
{
    // Every select rebuilds selectedHashList through selectionChanged.
    reapplyHashes = selectedHashList;
    for (const QString& hash : reapplyHashes) {
        const QModelIndex cell = cellOf(hash);
        if (cell.isValid()) selectionModel->select(cell, QItemSelectionModel::Select);
    }
}

// The hash is dropped even when its cell cannot be found, so the list does not keep an image that
// has left the storage.
void SelectionHandler::deselectItem(const QString& hash)
{
    selectedHashList.removeOne(hash);
    const QModelIndex cell = cellOf(hash);
    if (cell.isValid()) selectionModel->select(cell, QItemSelectionModel::Deselect);
}
