/*
 * Presents the flat image storage as a grid, computing positions from row, column and column count
 * while the data stays in the storage. The storage signals before and after each addition, and the
 * two slots work as a pair: insertingRow carries an open row insertion from the first to the
 * second. Cells still waiting for a picture share one movie, and each of its frames triggers a
 * repaint that starts after lastFinishedCell.
 */
#include "pipeline/BatchModel.h"

#include <QFileInfo>
#include <QImage>
#include <QSize>

BatchModel::BatchModel(std::shared_ptr<ImageDataStorage> storage, qint16 columns, QObject* parent)
    : QAbstractTableModel(parent),
      storage(std::move(storage)),
      columns(columns),
      loadingMovie(new QMovie(":/batchLoadingAnimation", QByteArray(), this))
{
    connect(loadingMovie, &QMovie::frameChanged, this, &BatchModel::updateLoadingViews);
    // The constructor parameter of the same name has been moved from and is null here, so the
    // member must be named through this.
    connect(this->storage.get(), &ImageDataStorage::itemAboutToBeAdded, this, &BatchModel::aboutToAddItem);
    connect(this->storage.get(), &ImageDataStorage::itemAdded, this, &BatchModel::itemAdded);
}

int BatchModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid()) return 0;
    // With 4 columns, 7 images give 7 / 4 + 1 = 2 rows and 8 images give 3, the last one empty. An
    // empty list still has one row.
    return storage->count() / usedColumns() + 1;
}

int BatchModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : usedColumns();
}

QModelIndex BatchModel::cellIndex(int position) const
{
    if (position < 0) return QModelIndex();
    // With 4 columns, position 6 is row 1, column 2. For a cell outside the grid index() returns
    // an invalid index, so callers test the result.
    return index(position / usedColumns(), position % usedColumns());
}

QString BatchModel::itemFileName(int position) const
{
    return QFileInfo(storage->item(position).inputPath).fileName();
}

QString BatchModel::itemText(int position, bool withMegapixels) const
{
    const QString name = itemFileName(position);
    if (!withMegapixels) return name;
    const QSize size = storage->item(position).size;
    // The multiplication is done in 64 bits so that a large image cannot overflow int. The
    // division drops the remainder: 4000 x 3000 gives 12, while 1200 x 800 gives 0 and so no
    // suffix.
    const qint64 megapixels = qint64(size.width()) * size.height() / 1000000;
    return megapixels > 0 ? name + QString("  %1MP").arg(megapixels) : name;
}

QVariant BatchModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) return QVariant();
    const int position = index.row() * usedColumns() + index.column();
    if (position >= storage->count()) return QVariant();
    switch (role) {
    case Qt::DisplayRole: return itemText(position, true);
    case Qt::DecorationRole: {
        const ImageData entry = storage->item(position);
        // A failed image without a thumbnail counts as finished; otherwise it would show the movie
        // for good. Below, a failed load gets its own picture, and other failures return the null
        // thumbnail.
        if (entry.thumbnail.isNull() && !isFailedState(entry.state)) return QVariant::fromValue(loadingMovie);
        if (position > lastFinishedCell) lastFinishedCell = position;
        if (entry.thumbnail.isNull() && entry.state == LoadingFailed) return QImage(":/sad");
        return entry.thumbnail;
    }
    case Qt::UserRole: return int(storage->item(position).state);
    case Qt::SizeHintRole: return QSize(200, 200);
    case Qt::AccessibleDescriptionRole: return storage->item(position).description;
    default: return QVariant();
    }
}

bool BatchModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::UserRole) return QAbstractTableModel::setData(index, value, role);
    storage->setState(index.row() * usedColumns() + index.column(), static_cast<ImageState>(value.toInt()));
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags BatchModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return QAbstractTableModel::flags(index);
    Qt::ItemFlags result = QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
    const int count = storage->count();
    // Only the last row can have cells past the list. With 4 columns and 6 images, columns 2 and 3
    // of row 1 lose the flags; with 8 images the remainder is 0, so the whole of row 2 does.
    if (index.row() == count / usedColumns() && index.column() >= count % usedColumns())
        result &= ~(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return result;
}

// The row count grows when an image completes a row (an empty row follows
// it), so the insertion is announced then, not when the next image starts
// that row. With one column the image's own row is the one that appears
// before the empty last row, which keeps every other row's contents.
void BatchModel::aboutToAddItem()
{
    const int before = storage->count();
    // With 4 columns and 3 images, (3 + 1) % 4 is 0 and row 1 is inserted, matching rowCount()
    // going from 1 to 2. With one column and 3 images, row 3 is inserted and the empty row moves
    // to 4.
    if ((before + 1) % usedColumns() != 0) return;
    const int newRow = usedColumns() == 1 ? before : (before + 1) / usedColumns();
    beginInsertRows(QModelIndex(), newRow, newRow);
    insertingRow = true;
}

void BatchModel::itemAdded()
{
    const int after = storage->count();
    if (insertingRow) {
        insertingRow = false;
        endInsertRows();
    }
    // The image's cell usually exists already as an empty one, so views must be told that its
    // contents changed even when no row was inserted.
    const QModelIndex cell = cellIndex(after - 1);
    emit dataChanged(cell, cell);
    // Reports the first image in a row, which is a different moment from the row's insertion: with
    // 4 columns the fifth image gives 4 % 4 = 0 and reports row 1.
    if ((after - 1) % usedColumns() == 0) emit rowAdded((after - 1) / usedColumns());
}

void BatchModel::resized(int columns)
{
    // A new column count moves images to other cells, so the model is reset instead of announcing
    // single changes. wasResized follows the reset, when the new grid is already in place.
    beginResetModel();
    this->columns = static_cast<qint16>(columns);
    endResetModel();
    emit wasResized();
}

void BatchModel::emitCellsChanged(int firstPosition)
{
    const QModelIndex first = cellIndex(firstPosition);
    if (!first.isValid()) return;
    emit dataChanged(first, index(rowCount() - 1, columnCount() - 1));
}

void BatchModel::updated(int index)
{
    const QModelIndex cell = cellIndex(index);
    if (cell.isValid()) emit dataChanged(cell, cell);
}

void BatchModel::update(const QModelIndex& modelIndex)
{
    if (modelIndex.isValid()) emit dataChanged(modelIndex, modelIndex);
}

void BatchModel::updateAllFromCurrentIndex(const QModelIndex& currentIndex)
{
    if (currentIndex.isValid()) emitCellsChanged(currentIndex.row() * usedColumns() + currentIndex.column());
}

void BatchModel::updateLoadingViews()
{
    emitCellsChanged(lastFinishedCell + 1);
}

void BatchModel::clear()
{
    beginResetModel();
    storage->clear();
    // Going back to -1 makes the movie repaint from the first cell again; a value left from the
    // old list would leave out the leading cells of the next one.
    lastFinishedCell = -1;
    insertingRow = false;
    endResetModel();
}

void BatchModel::startMovie()
{
    loadingMovie->start();
}

void BatchModel::stopMovie()
{
    loadingMovie->stop();
}
