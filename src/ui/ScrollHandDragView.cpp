/*
 * Turns a left-button drag into a new position of the model's selection rectangle. The scroll bars
 * are only read during the drag; scrollToSelection() sets them from the model afterwards, so the
 * model stays the one source of the position.
 */
#include "ui/ScrollHandDragView.h"

#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "core/ImageModel.h"

ScrollHandDragView::ScrollHandDragView(QWidget* parent) : QScrollArea(parent)
{
    // A widget of the view's size then fits without scroll bars.
    setFrameShape(QFrame::NoFrame);
}

void ScrollHandDragView::setImageModel(std::shared_ptr<ImageModel> model)
{
    imageModel = std::move(model);
}

void ScrollHandDragView::scrollToSelection()
{
    if (!imageModel) return;
    const double scale = imageModel->scale();
    const QRect selection = imageModel->selectionRectangle();
    horizontalScrollBar()->setValue(static_cast<int>(std::trunc(selection.left() * scale)));
    verticalScrollBar()->setValue(static_cast<int>(std::trunc(selection.top() * scale)));
}

void ScrollHandDragView::mousePressEvent(QMouseEvent* event)
{
    // The starting point for the first move of a drag.
    if (imageModel && !imageModel->isProgressActive()) lastPosition = event->pos();
    QScrollArea::mousePressEvent(event);
}

void ScrollHandDragView::mouseMoveEvent(QMouseEvent* event)
{
    if (!imageModel || imageModel->isProgressActive() || event->buttons() != Qt::LeftButton) return;
    const double scale = imageModel->scale();
    if (scale <= 0) return;
    // Picture and pointer move together, so the bar goes against the pointer. From x 120 to 100
    // with the bar at 40 gives 60; a picture that fits has maximum 0 and stays at 0.
    const int h = std::clamp(lastPosition.x() + horizontalScrollBar()->value() - event->pos().x(), 0,
                             horizontalScrollBar()->maximum());
    const int v = std::clamp(lastPosition.y() + verticalScrollBar()->value() - event->pos().y(), 0,
                             verticalScrollBar()->maximum());
    QRect selection = imageModel->selectionRectangle();
    // Back to image pixels: 60 at scale 0.5 is left edge 120, which scrollToSelection() turns into
    // 60 again. The rectangle keeps its size.
    selection.moveTopLeft(QPoint(static_cast<int>(std::trunc(h / scale)), static_cast<int>(std::trunc(v / scale))));
    imageModel->setSelectionRectangle(selection);
    // The visible part is no longer the part previewed.
    imageModel->setPreview(false);
    // Each move is measured from the previous one, not from the press.
    lastPosition = event->pos();
}

void ScrollHandDragView::wheelEvent(QWheelEvent*) {}
