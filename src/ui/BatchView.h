#pragma once
// The batch page: a drop area and a SELECT PHOTOS button until the builder
// puts the thumbnail table into the view's layout. Keeps the dropped or chosen
// paths with a supported suffix and tells the builder whether they are the
// first photos or additions, and how many thumbnail columns fit its width.
// GUI thread only.

#include <QSize>
#include <QStringList>
#include <QWidget>
#include <memory>

#include "pipeline/SupportedFormats.h"

namespace Ui {
class BatchView;
}

class BatchView : public QWidget {
    Q_OBJECT
public:
    static constexpr int tableMargin = 5;

    explicit BatchView(QSize cellSize, QWidget* parent = nullptr);
    ~BatchView() override;

    // The column count the resize rule gives for the current width.
    int columnCount() const;
    void hideDropArea();
    void showDropArea();
    bool isTableCreated() const { return tableCreated; }
    void setTableCreated(bool created) { tableCreated = created; }

signals:
    // Always with oneImageSelected false: the batch loads thumbnails.
    void selectedToLoad(QStringList images, bool oneImageSelected);
    void onePhotoSelected();
    void photosSelected();
    void photosAdded();
    void columnCountChanged(int columns);

public slots:
    void selectPhotos();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int columnsForWidth(int width) const;
    // The situation signal, then selectedToLoad.
    void announce(const QStringList& images);

    std::unique_ptr<Ui::BatchView> ui;
    SupportedFormats formats;
    QSize cellSize;
    bool tableCreated = false;
};
