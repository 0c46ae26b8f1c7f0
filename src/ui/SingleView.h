#pragma once
// One picture (the result, or the original until one exists) in a hand-drag
// scroll area, with the progress bar centred over it.

#include <QPoint>
#include <memory>

#include "ui/IView.h"
#include "ui/ScrollHandDragView.h"

class ImageWidget;
class ProgressBarWidget;

class SingleView : public ScrollHandDragView, public IView {
    Q_OBJECT
    Q_INTERFACES(IView)
public:
    explicit SingleView(QWidget* parent = nullptr);

    void setImageModel(std::shared_ptr<ImageModel> model);
    ImageWidget* imageWidget() const { return widget; }
    ProgressBarWidget* progressBar() const { return bar; }

    QPoint hotSpot() const override;
    void setHotSpot(const QPoint& hotSpot) override;
    void setOpenHandCursor() override;
    void setArrowCursor() override;

signals:
    // On every release that reaches the view: the user's marker, changed or not.
    void hotSpotChanged(QPoint hotSpot);

public slots:
    void updateView() override;
    void updateView(double scale) override;
    void updateViewWithCurrentScale() override;
    void updateScrollBarsValue() override;
    void updateProgressBarValue();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    ImageWidget* widget;
    ProgressBarWidget* bar;
};
