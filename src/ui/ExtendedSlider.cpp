/*
 * Handles the mouse itself instead of passing events to QSlider: jumpTo turns a pointer position
 * into a value, and the value noted at the press lets the release detect a change. Painting draws
 * its own ticks first and leaves the groove and handle to the style.
 */
#include "ui/ExtendedSlider.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionSlider>

#include "core/SharedConstants.h"

ExtendedSlider::ExtendedSlider(QWidget* parent) : QSlider(parent) {}

void ExtendedSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // Noted before jumpTo changes the value; otherwise a plain click would never count as a
        // change.
        pressedValue = value();
        jumpTo(event->pos());
    }
    event->accept();
}

void ExtendedSlider::mouseMoveEvent(QMouseEvent* event)
{
    jumpTo(event->pos());
    event->accept();
}

void ExtendedSlider::mouseReleaseEvent(QMouseEvent* event)
{
    // A drag that returns to its starting value emits nothing.
    if (event->button() == Qt::LeftButton && value() != pressedValue) emit valueChangedByUser();
    event->accept();
}

void ExtendedSlider::jumpTo(const QPoint& pos)
{
    const int range = maximum() - minimum();
    if (orientation() == Qt::Horizontal) {
        if (width() <= 0) return;
        // Rounds to the nearest value: for 0 to 10 on a width of 200, x = 50 gives 2.5 + 0.5, so
        // 3. Beyond the edge, x = 230 gives 12, which setValue limits to 10.
        const int v = minimum() + static_cast<int>(static_cast<double>(range * pos.x()) / width() + 0.5);
        setValue(v);
        setSliderPosition(v);
    } else {
        if (height() <= 0) return;
        // y grows downwards, so the distance is taken from the bottom edge, where the minimum
        // lies.
        setValue(minimum() + (range * (height() - pos.y())) / height());
    }
}

void ExtendedSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
    if (tickPosition() != NoTicks) option.subControls |= QStyle::SC_SliderTickmarks;

    if (tickPosition() == TicksBelow && singleStep() > 0) {
        const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
        const int count = (maximum() - minimum() + 1) / singleStep();
        const int grooveWidth = groove.right() - groove.left() + 1;
        const int y = groove.top() + groove.height() / 2;
        for (int i = 0; i < count; ++i) {
            // Spreads the ticks evenly: 6 ticks on a groove 116 wide stand 100 / 5 = 20 apart,
            // from 0 to 100. A single tick sits at 0, which avoids dividing by zero.
            const int x = count > 1 ? i * (grooveWidth - 16) / (count - 1) : 0;
            const bool passed = i < sliderPosition() && isEnabled();
            painter.fillRect(QRect(QPoint(x, y), QPoint(x + 1, y + 4)), passed ? paletteGray164 : paletteGray115);
        }
    }
    // Drawn last so that the groove and handle lie over the ticks.
    style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);
}
