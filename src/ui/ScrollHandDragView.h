#pragma once
// A scroll area in which dragging with the left button moves the model's
// selection rectangle; the scroll bars follow through the model's change
// signal. The wheel neither scrolls nor zooms.

#include <QPoint>
#include <QScrollArea>
#include <memory>

class ImageModel;

class ScrollHandDragView : public QScrollArea {
    Q_OBJECT
public:
    explicit ScrollHandDragView(QWidget* parent = nullptr);
    void setImageModel(std::shared_ptr<ImageModel> model);
    // The scroll bars from the model's selection: left and top times the scale.
    void scrollToSelection();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

    std::shared_ptr<ImageModel> imageModel;

private:
    QPoint lastPosition{0, 0};
};
