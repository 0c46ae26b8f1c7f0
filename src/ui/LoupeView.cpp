/*
 * Paints the original fitted into the widget with a frame for the model's selection rectangle, and
 * turns left-button drags into moves of that rectangle. Each paint leaves its scale behind for the
 * drag code. The mouse handlers write to the model and do not call update() themselves.
 */
#include "ui/LoupeView.h"

#include <QMouseEvent>
#include <QPainter>

#include "core/ImageModel.h"
#include "ui/ViewGeometry.h"

namespace geometry = viewgeometry;

LoupeView::LoupeView(QWidget* parent) : QWidget(parent)
{
    setCursor(Qt::OpenHandCursor);
}

void LoupeView::setImageModel(std::shared_ptr<ImageModel> model)
{
    imageModel = std::move(model);
}

void LoupeView::setArrowCursor()
{
    setCursor(Qt::ArrowCursor);
}

void LoupeView::setOpenHandCursor()
{
    setCursor(Qt::OpenHandCursor);
}

void LoupeView::paintEvent(QPaintEvent*)
{
    if (!imageModel) return;
    const QImage image = imageModel->originalImage();
    if (image.isNull()) return;
    const geometry::LoupeFit fit = geometry::loupeFit(size(), image.size());
    scale = fit.scale;
    fitsByWidth = fit.fitsByWidth;
    if (scale <= 0) return;
    const QPoint origin = geometry::loupeOrigin(size(), image.size(), scale);
    QPainter painter(this);
    painter.scale(scale, scale);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(origin, image);
    const auto frame = geometry::loupeFrame(imageModel->selectionRectangle(), image.size(), fit, origin);
    if (!frame) return;
    QPen pen(QColor(156, 26, 80), 2);
    // A cosmetic pen stays 2 pixels wide whatever the painter's scale.
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(*frame);
}

void LoupeView::mousePressEvent(QMouseEvent* event)
{
    if (imageModel && !imageModel->isProgressActive()) lastPosition = event->pos();
}

void LoupeView::mouseMoveEvent(QMouseEvent* event)
{
    // While the scale is 0, as before the first paint, a step on screen cannot be turned into
    // picture pixels.
    if (!imageModel || imageModel->isProgressActive() || event->buttons() != Qt::LeftButton || scale == 0) return;
    // The frame follows the pointer; the views' scroll positions follow the model.
    imageModel->setSelectionRectangle(
        geometry::loupeDragged(imageModel->selectionRectangle(), event->pos() - lastPosition, scale));
    imageModel->setPreview(false);
    // Makes the next move pass on only its own step: from (40, 30) to (46, 30) that is (6, 0).
    lastPosition = event->pos();
}
