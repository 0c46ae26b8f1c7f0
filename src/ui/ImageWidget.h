#pragma once
// Paints one picture of the ImageModel at the model's scale with the marker
// point; shows the loading animation while the picture is not there yet.
// Alt-click sets the marker on the pixel under the pointer, Ctrl-click clears it.
// Press and release stay unaccepted, so they also reach the enclosing scroll area.

#include <QMovie>
#include <QPoint>
#include <QSize>
#include <QWidget>
#include <memory>

class ImageModel;

class ImageWidget : public QWidget {
    Q_OBJECT
public:
    enum ViewKind { Single = 0, Split = 1, Compare = 2 };

    explicit ImageWidget(QWidget* parent = nullptr);

    void setImageModel(std::shared_ptr<ImageModel> model, bool showProcessed);
    void setViewKind(int kind) { viewKind = kind; }
    // 2 (Qt::AlignRight) for the left widget of a split or compare view.
    void setAlignment(int value) { alignment = value; }
    void setViewportSize(const QSize& size) { viewportSize = size; }

    QPoint hotSpot() const { return marker; }
    void setHotSpot(const QPoint& point);
    // Off: no animation while there is no picture (the external editor before its input).
    void setWaitingForImage(bool waiting);

    // Stores in the model the part of the picture this view shows at `scale`.
    void updateSelectionRectangle(double scale);
    int imageOffsetX(double scale) const;
    double fitScale() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QImage shownImage() const;
    // The model's scale; 0 means fit, computed here and stored in the model.
    double currentScale();
    int offsetY(double scale) const;
    int sourceColumn(double scale) const;
    void setClickCursor(const QString& picture);

    std::shared_ptr<ImageModel> model;
    bool showProcessed = false;
    int viewKind = Single;
    int alignment = 0;
    QSize imageSize;  // of the picture painted last
    QSize viewportSize{0, 0};
    QMovie* loadingAnimation;
    QPoint marker{0, 0};
    bool waitingForImage = true;
};
