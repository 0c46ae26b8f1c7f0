#pragma once
// The rounded progress bar the views centre over the picture while a task runs.

#include <QWidget>

class ProgressBarWidget : public QWidget {
    Q_OBJECT
public:
    explicit ProgressBarWidget(QWidget* parent = nullptr);
    // Percent; -1 paints nothing. Stored only: the views repaint and show it.
    void setValue(int percent) { value = percent; }
    int currentValue() const { return value; }
    // Shown with `percent`, centred over an area of `size` of its parent; hidden below 0.
    void showCentred(QSize size, int percent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int value = -1;
};
