/*
 * Paints one batch cell and handles its clicks. paint() reads the cell through model roles: the
 * decoration decides between a picture and the loading movie, the display text becomes the caption
 * and the user role selects the state icon. Clicks are tested against the same iconRect() that
 * places the drawn icon, so the two stay together. A valid currentIndex marks the image being
 * processed: its cell gets the progress bar, and state changes by clicking are blocked in all
 * cells.
 */
#include "pipeline/BatchPainterDelegate.h"

#include <QAbstractItemModel>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QMovie>
#include <QPainter>

#include "core/Fonts.h"
#include "core/ImageDataStorage.h"
#include "core/SharedConstants.h"

namespace {

constexpr int captionWidth = 160;

QFont captionFont(const QFont& cellFont)
{
    QFont font = cellFont;
    font.setFamily(fontFamilyClan);
    font.setPointSize(smallFontSize());
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

}  // namespace

// The cell's height beyond 200 belongs to the caption: a cell 240 high gives a captionHeight of
// 40, and paint() centres the picture in the remaining 200. Both failed states share one icon.
BatchPainterDelegate::BatchPainterDelegate(const QSize& cellSize, int padding, QObject* parent)
    : QStyledItemDelegate(parent),
      cellSize(cellSize),
      padding(padding),
      captionHeight(cellSize.height() - 200)
{
    stateIcons.insert(ToBeProcessed, QImage(":/toBeProcessed"));
    stateIcons.insert(NotSelected, QImage(":/notSelected"));
    stateIcons.insert(Processed, QImage(":/processed"));
    stateIcons.insert(LoadingFailed, QImage(":/failedState"));
    stateIcons.insert(ProcessingFailed, QImage(":/failedState"));
}

QSize BatchPainterDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return cellSize;
}

// Keeps the first three characters and as much of the end as fits, so a file extension survives
// longest. A text of 10 characters, abcdefghij, becomes abc..ghij, then abc..hij, until it fits or
// only 6 characters are left.
QString BatchPainterDelegate::elidedCaption(const QString& text, const QFontMetrics& metrics)
{
    QString result = text;
    // Each step drops one character of the end; below 7 characters the
    // pattern would grow the text again.
    while (result.size() > 6 && metrics.horizontalAdvance(result) > captionWidth)
        result = QString("%1..%2").arg(result.left(3), result.right(result.size() - 6));
    return result;
}

QRect BatchPainterDelegate::iconRect(const QRect& cell) const
{
    QRect square(QPoint(), iconSize);
    // The square is placed by its bottom right corner, inset by twice the padding: with a padding
    // of 5 it ends 10 pixels left of and above the cell's corner.
    square.moveBottomRight(cell.bottomRight() - QPoint(2 * padding, 2 * padding));
    return square;
}

void BatchPainterDelegate::paintProgress(QPainter* painter, const QRect& image) const
{
    // A negative value means there is no progress to show.
    if (progressValue < 0) return;
    const int mid = (image.top() + image.bottom()) / 2;
    // Corners of a QRect are inclusive. A picture 180 wide gives a frame 160 wide and 12 high and,
    // after the inset of 2, a track of 156 by 8; at 50 percent the fill is 78 wide.
    const QRect frame(QPoint(image.left() + 10, mid - 8), QPoint(image.right() - 10, mid + 3));
    const QRect track = frame.adjusted(2, 2, -2, -2);
    const int fillWidth = static_cast<int>(progressValue / 100.0 * track.width());
    const QRect fill(track.left(), track.top(), fillWidth, track.height());

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(paletteGray223);
    painter->drawRoundedRect(frame, 5, 5);
    painter->setBrush(paletteGray184);
    painter->drawRoundedRect(track, 2, 2);
    painter->setBrush(paletteBlue);
    painter->drawRoundedRect(fill, 2, 2);
    // The fill's end is square while the bar is neither empty nor full.
    if (fillWidth >= 2 && fillWidth <= track.width() - 2)
        painter->fillRect(QRect(fill.right() - 1, fill.top(), 2, fill.height()), paletteBlue);
    painter->restore();
}

void BatchPainterDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QVariant decoration = index.data(Qt::DecorationRole);
    const bool isImage = decoration.userType() == QMetaType::QImage;
    QMovie* movie = decoration.userType() == qMetaTypeId<QMovie*>() ? decoration.value<QMovie*>() : nullptr;
    // Cells past the end of the list deliver an invalid variant and are left unpainted.
    if (!isImage && !movie) return;

    const QRect cell = option.rect;
    painter->save();
    painter->fillRect(cell, paletteGray164);
    painter->fillRect(cell.adjusted(padding, padding, -padding, -padding), paletteGray60);

    const QFont font = captionFont(option.font);
    painter->setFont(font);
    // The metrics use the font just set on the painter, so the width measured for shortening the
    // caption is that of the text drawn.
    const QFontMetrics metrics(font);
    const QRect captionRect = cell.adjusted(0, 0, -iconSize.width(), -2 * padding);
    const QString caption = elidedCaption(index.data(Qt::DisplayRole).toString(), metrics);
    const int alignment = Qt::AlignBottom | Qt::AlignHCenter;
    if (option.state & QStyle::State_Selected) {
        // The highlight is sized to the caption actually drawn and painted before it, or it would
        // cover the text. The inner save and restore undo the pen, brush and antialiasing changes
        // but leave the caption font set.
        const QRect textBounds = painter->boundingRect(captionRect, alignment, caption);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(paletteBlue);
        painter->drawRoundedRect(textBounds.adjusted(-5, 0, 5, 0), 8, 8);
        painter->restore();
        painter->setPen(QColor(Qt::white));
    } else {
        painter->setPen(QColor(Qt::lightGray));
    }
    painter->drawText(captionRect, alignment, caption);

    if (isImage) {
        const QImage image = decoration.value<QImage>();
        // Centres the picture across the cell and in the area above the caption. A cell of 220 x
        // 240 at the origin, with padding 5 and captionHeight 40, puts a picture of 200 x 100 at x
        // = 10 and y = 10 + (240 - 40 - 100) / 2 = 60.
        const QPoint topLeft(cell.left() + (cell.width() - image.width()) / 2,
                             cell.top() + 2 * padding + (cell.height() - captionHeight - image.height()) / 2);
        painter->drawImage(topLeft, image);
        const QString description = index.data(Qt::AccessibleDescriptionRole).toString();
        if (!description.isEmpty()) {
            const QRect strip(QPoint(cell.left() + padding, cell.top() + 2 * padding),
                              QPoint(cell.right() - padding, cell.top() + 2 * padding + metrics.height() - 1));
            painter->fillRect(strip, paletteGray60);
            painter->save();
            painter->setRenderHint(QPainter::TextAntialiasing);
            painter->setPen(paletteGray164);
            painter->drawText(strip, Qt::AlignHCenter | Qt::AlignVCenter, description);
            painter->restore();
        }
        // The bar is placed from the picture's rectangle, not the cell's, so it follows the
        // picture's size. It is drawn after the description strip and therefore lies on top where
        // they meet.
        if (currentIndex.isValid() && index == currentIndex) paintProgress(painter, QRect(topLeft, image.size()));
    } else {
        const QPixmap frame = movie->currentPixmap();
        painter->drawPixmap(cell.left() + (cell.width() - frame.width()) / 2,
                            cell.top() + (cell.height() - frame.height()) / 2, frame);
    }

    const int state = index.data(Qt::UserRole).toInt();
    // A state without an entry yields a null image, which draws nothing.
    if (state != 1) painter->drawImage(iconRect(cell), stateIcons.value(state));
    painter->restore();
}

bool BatchPainterDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                       const QModelIndex& index)
{
    // The image being processed takes no clicks at all.
    if (currentIndex.isValid() && storagePosition(index) == storagePosition(currentIndex)) return true;
    const QRect icon = iconRect(option.rect);
    // The cast gives null for events that are not mouse events, so both branches test the pointer
    // before reading a position.
    const auto* mouse = dynamic_cast<QMouseEvent*>(event);
    // The icon works as a switch only while nothing is being processed. NotSelected and
    // ProcessingFailed turn to ToBeProcessed, ToBeProcessed turns to NotSelected, and other states
    // stay as they are without a write to the model.
    if (event->type() == QEvent::MouseButtonPress && mouse && !currentIndex.isValid() && icon.contains(mouse->pos())) {
        const int state = index.data(Qt::UserRole).toInt();
        int next = state;
        if (state == NotSelected || state == ProcessingFailed)
            next = ToBeProcessed;
        else if (state == ToBeProcessed)
            next = NotSelected;
        if (next != state) model->setData(index, next, Qt::UserRole);
    } else if (event->type() == QEvent::MouseButtonDblClick && mouse) {
        // During processing only images ahead of the current one can be opened: with position 5 in
        // work, a double click on 4 is passed on and one on 6 is not. With no current image the
        // position does not matter.
        const bool atOrAfterCurrent = currentIndex.isValid() && storagePosition(index) >= storagePosition(currentIndex);
        // Double clicks on the icon are left out, so quick toggling does not open the image. The
        // number emitted is the position in the flat list, computed as the model does it: row 1,
        // column 2 of 4 columns is 6.
        if (!atOrAfterCurrent && !icon.contains(mouse->pos()))
            emit singleImageSelected(model->columnCount() * index.row() + index.column());
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
