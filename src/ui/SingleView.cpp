/*
 * Shows one picture in a scroll area and keeps the image widget's size, selection rectangle and
 * progress bar in step with the model. A resize or scale change leads to updateView(scale), which
 * sizes the widget through viewgeometry. Without a model the image size is empty, so the widget
 * takes the view's size.
 */
#include "ui/SingleView.h"

#include "core/ImageModel.h"
#include "ui/ImageWidget.h"
#include "ui/ProgressBarWidget.h"
#include "ui/ViewGeometry.h"

SingleView::SingleView(QWidget* parent) : ScrollHandDragView(parent), widget(new ImageWidget)
{
    widget->setViewKind(ImageWidget::Single);
    widget->setCursor(Qt::OpenHandCursor);
    setWidget(widget);
    // The bar's parent is the view, not the scrolled widget, so scrolling leaves it in place.
    bar = new ProgressBarWidget(this);
    bar->hide();
}

void SingleView::setImageModel(std::shared_ptr<ImageModel> model)
{
    // Copy first, move last: the widget and the base class both need the model, and the move
    // empties the pointer.
    widget->setImageModel(model, true);
    ScrollHandDragView::setImageModel(std::move(model));
}

void SingleView::updateView(double scale)
{
    widget->setViewportSize(size());
    const QSize image = imageModel ? QSize(imageModel->imageWidth(), imageModel->imageHeight()) : QSize();
    widget->setFixedSize(viewgeometry::singleWidgetSize(size(), image, scale));
    widget->update();
    if (imageModel) widget->updateSelectionRectangle(imageModel->scale());
}

void SingleView::updateView()
{
    widget->setViewportSize(size());
    widget->setFixedSize(size());
    widget->update();
    updateProgressBarValue();
}

void SingleView::updateViewWithCurrentScale()
{
    updateView(imageModel ? imageModel->scale() : 0);
}

void SingleView::updateScrollBarsValue()
{
    scrollToSelection();
    updateProgressBarValue();
}

void SingleView::updateProgressBarValue()
{
    bar->showCentred(size(), imageModel ? imageModel->progressValue() : -1);
}

QPoint SingleView::hotSpot() const
{
    return widget->hotSpot();
}

void SingleView::setHotSpot(const QPoint& hotSpot)
{
    widget->setHotSpot(hotSpot);
}

void SingleView::setOpenHandCursor()
{
    widget->setCursor(Qt::OpenHandCursor);
}

void SingleView::setArrowCursor()
{
    widget->setCursor(Qt::ArrowCursor);
}

void SingleView::mouseReleaseEvent(QMouseEvent* event)
{
    emit hotSpotChanged(widget->hotSpot());
    ScrollHandDragView::mouseReleaseEvent(event);
}

void SingleView::resizeEvent(QResizeEvent* event)
{
    ScrollHandDragView::resizeEvent(event);
    // Runs after the base class has handled the resize; size() is already the new one.
    updateView(imageModel ? imageModel->scale() : 0);
}
