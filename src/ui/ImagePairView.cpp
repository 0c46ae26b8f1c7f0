/*
 * Shows one ImageModel in two image widgets, each in its own scroll area, with a divider between
 * them. viewgeometry works out the sizes for the view kind, and setWidgetSizes applies them to
 * both halves. Linked scroll bars and a hot spot copied on mouse release keep the halves in step.
 * The view also works before a model is set, using an empty image size, scale 0 and progress -1.
 */
#include "ui/ImagePairView.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QScrollBar>
#include <cmath>

#include "core/ImageModel.h"
#include "ui/ImageWidget.h"
#include "ui/ProgressBarWidget.h"
#include "ui/ScrollHandDragView.h"
#include "ui/ViewGeometry.h"

ImagePairView::ImagePairView(int kind, QWidget* parent)
    : QWidget(parent),
      viewKind(kind),
      left(new ImageWidget),
      right(new ImageWidget),
      leftScroll(new ScrollHandDragView),
      rightScroll(new ScrollHandDragView)
{
    bar = new ProgressBarWidget(this);
    bar->hide();
    left->setViewKind(kind);
    right->setViewKind(kind);
    // The left image is pushed towards the divider.
    left->setAlignment(Qt::AlignRight);
    right->setAlignment(0);
    for (auto [widget, area] : {std::pair{left, leftScroll}, std::pair{right, rightScroll}}) {
        widget->setCursor(Qt::OpenHandCursor);
        // The filter lets this view notice a mouse release in either half.
        widget->installEventFilter(this);
        // The bars are hidden but still hold the scroll position, which the connections below rely
        // on.
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The scroll area takes ownership of the image widget, which was created without a parent.
        area->setWidget(widget);
    }
    divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setStyleSheet("background: rgb(156, 26, 80);");
    divider->setFixedWidth(2);
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(leftScroll);
    layout->addWidget(divider);
    layout->addWidget(rightScroll);
    // The bar is in no layout and floats over the view. The scroll areas became children after it
    // and would cover it without this call.
    bar->raise();

    // The two halves can never show different scroll positions.
    connect(leftScroll->horizontalScrollBar(), &QScrollBar::valueChanged, rightScroll->horizontalScrollBar(),
            &QScrollBar::setValue);
    // The two-way links do not loop: when the left bar moves to 40 the right one follows and sets
    // the left to 40 again, and an unchanged value emits nothing.
    connect(rightScroll->horizontalScrollBar(), &QScrollBar::valueChanged, leftScroll->horizontalScrollBar(),
            &QScrollBar::setValue);
    connect(leftScroll->verticalScrollBar(), &QScrollBar::valueChanged, rightScroll->verticalScrollBar(),
            &QScrollBar::setValue);
    connect(rightScroll->verticalScrollBar(), &QScrollBar::valueChanged, leftScroll->verticalScrollBar(),
            &QScrollBar::setValue);
}

void ImagePairView::setImageModel(std::shared_ptr<ImageModel> model)
{
    imageModel = model;
    // Both halves and both scroll areas share the one model; the flag tells the halves apart.
    left->setImageModel(model, false);
    right->setImageModel(model, true);
    leftScroll->setImageModel(model);
    rightScroll->setImageModel(model);
}

void ImagePairView::setWidgetSizes(QSize leftSize, QSize rightSize)
{
    // Each half is told the size of the whole view, not of its own part.
    left->setViewportSize(size());
    right->setViewportSize(size());
    left->setFixedSize(leftSize);
    right->setFixedSize(rightSize);
    // Setting an unchanged fixed size repaints nothing, so the repaint is requested explicitly;
    // the picture may have changed at the same size.
    left->update();
    right->update();
}

void ImagePairView::updateView(double scale)
{
    const QSize image = imageModel ? QSize(imageModel->imageWidth(), imageModel->imageHeight()) : QSize();
    const auto sizes = viewgeometry::pairWidgetSizes(viewKind, size(), image, scale);
    setWidgetSizes(sizes.left, sizes.right);
    if (imageModel) left->updateSelectionRectangle(imageModel->scale());
}

void ImagePairView::updateView()
{
    // The image and scale play no part here; the sizes follow from the view's own size and its
    // kind.
    const auto sizes = viewgeometry::pairWidgetSizesWithoutImage(viewKind, size());
    setWidgetSizes(sizes.left, sizes.right);
    updateProgressBarValue();
}

void ImagePairView::updateViewWithCurrentScale()
{
    updateView(imageModel ? imageModel->scale() : 0);
}

void ImagePairView::updateScrollBarsValue()
{
    // The left area follows through the connections.
    rightScroll->scrollToSelection();
    updateProgressBarValue();
}

void ImagePairView::updateProgressBarValue()
{
    // Centred by the view's current size, so the bar must be placed again after the view changes
    // size.
    bar->showCentred(size(), imageModel ? imageModel->progressValue() : -1);
}

QPoint ImagePairView::hotSpot() const
{
    // The left half can answer for both, because setHotSpot and the event filter give them the
    // same point.
    return left->hotSpot();
}

void ImagePairView::setHotSpot(const QPoint& hotSpot)
{
    left->setHotSpot(hotSpot);
    right->setHotSpot(hotSpot);
}

void ImagePairView::setOpenHandCursor()
{
    left->setCursor(Qt::OpenHandCursor);
    right->setCursor(Qt::OpenHandCursor);
}

void ImagePairView::setArrowCursor()
{
    left->setCursor(Qt::ArrowCursor);
    right->setCursor(Qt::ArrowCursor);
}

bool ImagePairView::eventFilter(QObject* object, QEvent* event)
{
    // The filter runs before the widget handles the release, so it copies the point as it stands
    // at that moment.
    if (event->type() == QEvent::MouseButtonRelease && (object == left || object == right)) {
        ImageWidget* from = object == left ? left : right;
        ImageWidget* to = object == left ? right : left;
        to->setHotSpot(from->hotSpot());
        // Sent after each release in either half, even if the point has not changed.
        emit hotSpotChanged(from->hotSpot());
    }
    // The base class returns false, so the widget still receives the event.
    return QWidget::eventFilter(object, event);
}

void ImagePairView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The widget sizes are fixed and depend on the view's size, so they must be worked out again.
    // A resize can come before the model, hence the scale of 0.
    updateView(imageModel ? imageModel->scale() : 0);
}
