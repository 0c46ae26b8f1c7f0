/*
 * Keeps one percentage and paints it as three layers, outer frame, inner groove and blue fill,
 * whose rectangles come from viewgeometry.
 */
#include "ui/ProgressBarWidget.h"

#include <QPainter>

#include "ui/ViewGeometry.h"

ProgressBarWidget::ProgressBarWidget(QWidget* parent) : QWidget(parent)
{
    resize(200, 20);
    setStyleSheet("border-radius: 5px");
}

void ProgressBarWidget::showCentred(QSize area, int percent)
{
    // Hiding leaves the stored value as it was.
    if (percent < 0) {
        hide();
        return;
    }
    move(viewgeometry::centred(area, size()));
    setValue(percent);
    show();
    raise();
    // show() does not repaint a bar that is already visible, and setValue() only stores, so the
    // new value needs this request.
    update();
}

void ProgressBarWidget::paintEvent(QPaintEvent*)
{
    if (value < 0) return;
    const viewgeometry::ProgressShape shape = viewgeometry::progressShape(size(), value);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(223, 223, 223));
    painter.drawRoundedRect(shape.outer, 5, 5);
    painter.setBrush(QColor(184, 184, 184));
    painter.drawRoundedRect(shape.inner, 4, 4);
    const QColor fill(0, 154, 217);
    painter.setBrush(fill);
    if (!shape.fill.isEmpty()) painter.drawRoundedRect(shape.fill, 4, 4);
    // Painted over the rounded fill in the same colour, which squares off that end.
    if (shape.squareEnd) painter.fillRect(*shape.squareEnd, fill);
}
