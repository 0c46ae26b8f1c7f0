#pragma once
// Paints one batch cell (thumbnail or loading movie, caption, metadata strip,
// state icon, progress bar) and turns clicks into state changes or into
// opening the image. GUI thread only.

#include <QImage>
#include <QMap>
#include <QModelIndex>
#include <QSize>
#include <QStyledItemDelegate>

class QFontMetrics;

class BatchPainterDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    BatchPainterDelegate(const QSize& cellSize, int padding, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    // The thread status handler's side: the cell being processed and its
    // progress (-1 hides the bar).
    void setCurrentIndex(const QModelIndex& index) { currentIndex = index; }
    void clearCurrentIndex() { currentIndex = QModelIndex(); }
    void setProgressValue(int value) { progressValue = value; }
    int storagePosition(const QModelIndex& index) const { return columnCount * index.row() + index.column(); }

    // First 3 characters, "..", and as much of the end as fits in 160 pixels.
    static QString elidedCaption(const QString& text, const QFontMetrics& metrics);

signals:
    void singleImageSelected(int index);

public slots:
    void setColumnCount(int count) { columnCount = count; }

private:
    QRect iconRect(const QRect& cell) const;
    void paintProgress(QPainter* painter, const QRect& image) const;

    QSize cellSize;
    int padding;
    int captionHeight;
    QMap<int, QImage> stateIcons;
    QSize iconSize{14, 14};
    int progressValue = -1;
    QModelIndex currentIndex;
    int columnCount = 0;
};
