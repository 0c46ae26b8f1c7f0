#pragma once
// The batch page's grid: the flat image list laid out as a table whose column
// count follows the view's width. Storage position i sits in cell
// (i / columns, i % columns). The model follows the list's additions itself;
// the builder connects the public slots. GUI thread only.

#include <QAbstractTableModel>
#include <QMovie>
#include <QString>
#include <QtGlobal>
#include <memory>

#include "core/ImageDataStorage.h"

class BatchModel : public QAbstractTableModel {
    Q_OBJECT
public:
    BatchModel(std::shared_ptr<ImageDataStorage> storage, qint16 columns, QObject* parent = nullptr);

    // One row more than the full rows need: count / columns + 1.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    // Decoration: the thumbnail, ":/sad" for a failed load without one, or
    // the loading movie (a QMovie*) while there is none yet.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // The user role sets the image's state.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // Cells past the end of the list are neither enabled nor selectable.
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    QModelIndex cellIndex(int position) const;
    QString itemFileName(int position) const;
    // The file name, with "  %1MP" when the image has at least a megapixel.
    QString itemText(int position, bool withMegapixels) const;

signals:
    void rowAdded(int row);
    void wasResized();

public slots:
    // Keeps the low 16 bits, as the column count is stored.
    void resized(int columns);
    void updated(int index);
    void update(const QModelIndex& modelIndex);
    void updateAllFromCurrentIndex(const QModelIndex& currentIndex);
    // Only the cells after the last one that showed a final picture.
    void updateLoadingViews();
    // Empties the shared image list itself.
    void clear();
    void startMovie();
    void stopMovie();

private slots:
    void aboutToAddItem();
    void itemAdded();

private:
    // A narrow view can report no columns: the grid then has one.
    int usedColumns() const { return columns < 1 ? 1 : columns; }
    void emitCellsChanged(int firstPosition);

    std::shared_ptr<ImageDataStorage> storage;
    qint16 columns;
    QMovie* loadingMovie;
    // Only raised by data(); reset with the list.
    mutable int lastFinishedCell = -1;
    bool insertingRow = false;
};
