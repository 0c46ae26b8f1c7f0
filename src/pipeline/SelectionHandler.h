#pragma once
// The batch table's selection as image hashes: tells the user interface
// whether none, one or several images are selected and keeps the selection
// in step when images are added, start processing or the grid reflows.
// GUI thread only.

#include <QObject>
#include <QStringList>
#include <memory>

#include "core/ImageDataStorage.h"

class QItemSelectionModel;
class QModelIndex;

class SelectionHandler : public QObject {
    Q_OBJECT
public:
    explicit SelectionHandler(std::shared_ptr<ImageDataStorage> storage, QObject* parent = nullptr);

    // Not owned; set once, after the table has its model.
    void setSelectionModel(QItemSelectionModel* selectionModel);

signals:
    void oneImageSelected();
    void noImagesSelected();
    void multipleImagesSelected();

public slots:
    void updateSelection();
    // In the order the selection model reports its indexes.
    QStringList selectedHashes();
    // The storage position of the first selected cell; -1 with none.
    int selectedIndex();
    // Unknown hashes select nothing.
    void appendToSelection(const QStringList& hashes);
    // After the grid reflowed: selects the hashes last collected again.
    void reApplySelection();
    void deselectItem(const QString& hash);

private:
    void collectSelectedHashes();
    int columnCount() const;
    int storagePosition(const QModelIndex& index) const;
    QModelIndex cellOf(const QString& hash) const;

    std::shared_ptr<ImageDataStorage> storage;
    QStringList reapplyHashes;
    QStringList selectedHashList;
    QItemSelectionModel* selectionModel = nullptr;
};
