#pragma once
// The navigator: the whole original fitted into the loupe, with a frame
// round the part the views show; dragging inside moves that part.

#include <QPoint>
#include <QWidget>
#include <memory>

class ImageModel;

class LoupeView : public QWidget {
    Q_OBJECT
public:
    explicit LoupeView(QWidget* parent = nullptr);
    void setImageModel(std::shared_ptr<ImageModel> model);
    void setArrowCursor();
    void setOpenHandCursor();
    // The factor of the last paint; 0 before it.
    double loupeScale() const { return scale; }
    // 200 x 150 where there is room; on short screens the navigator gives
    // way down to the form's minimum before anything else is squeezed.
    QSize sizeHint() const override { return {200, 150}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    std::shared_ptr<ImageModel> imageModel;
    double scale = 0;
    QPoint lastPosition{0, 0};
    bool fitsByWidth = false;
};
