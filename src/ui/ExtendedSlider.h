#pragma once
// The panel's slider: a click on the groove jumps the handle there, a drag
// follows the pointer, and valueChangedByUser() on release tells a user's
// change from one the program made. Below the groove it paints one tick per
// position, light left of the handle. GUI thread only.

#include <QSlider>

class ExtendedSlider : public QSlider {
    Q_OBJECT
public:
    explicit ExtendedSlider(QWidget* parent = nullptr);

    // The value at the last left-button press.
    int pressedValue = 0;

signals:
    // Once per left-button release that ends on another value than the press.
    void valueChangedByUser();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void jumpTo(const QPoint& pos);
};
