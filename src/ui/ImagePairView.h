#pragma once
// The original (left) and the result (right), each in its own hand-drag
// scroll area without scroll bars, a 2-px divider between them and the
// progress bar centred over both. The two areas scroll together. SplitView
// and CompareView differ only in the view kind and the widgets' sizes.

#include <QPoint>
#include <QWidget>
#include <memory>

#include "ui/IView.h"

class ImageModel;
class ImageWidget;
class ProgressBarWidget;
class QFrame;
class ScrollHandDragView;

class ImagePairView : public QWidget, public IView {
    Q_OBJECT
    Q_INTERFACES(IView)
public:
    void setImageModel(std::shared_ptr<ImageModel> model);

    ImageWidget* leftWidget() const { return left; }
    ImageWidget* rightWidget() const { return right; }
    ScrollHandDragView* leftArea() const { return leftScroll; }
    ScrollHandDragView* rightArea() const { return rightScroll; }
    ProgressBarWidget* progressBar() const { return bar; }

    QPoint hotSpot() const override;
    void setHotSpot(const QPoint& hotSpot) override;
    void setOpenHandCursor() override;
    void setArrowCursor() override;

signals:
    // On a release in either half, after the other half took the marker.
    void hotSpotChanged(QPoint hotSpot);

public slots:
    void updateView() override;
    void updateView(double scale) override;
    void updateViewWithCurrentScale() override;
    void updateScrollBarsValue() override;
    void updateProgressBarValue();

protected:
    ImagePairView(int viewKind, QWidget* parent);
    bool eventFilter(QObject* object, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setWidgetSizes(QSize leftSize, QSize rightSize);

    const int viewKind;
    std::shared_ptr<ImageModel> imageModel;
    ImageWidget* left;
    ImageWidget* right;
    ScrollHandDragView* leftScroll;
    ScrollHandDragView* rightScroll;
    QFrame* divider;
    ProgressBarWidget* bar;
};
