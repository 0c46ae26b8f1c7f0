#pragma once
// How the main window drives its single, split and compare views. The views
// declare it as a Qt interface, so qobject_cast<IView*> finds it.

#include <QPoint>
#include <QtPlugin>

class IView {
public:
    virtual ~IView() = default;
    // Sizes the image widget(s) for this scale and repaints.
    virtual void updateView(double scale) = 0;
    // No image yet: the image widget(s) take the view's size.
    virtual void updateView() = 0;
    virtual void updateViewWithCurrentScale() = 0;
    // Scroll bars from the model's selection rectangle.
    virtual void updateScrollBarsValue() = 0;
    // The marker point in image pixels; (0, 0) means none.
    virtual QPoint hotSpot() const = 0;
    virtual void setHotSpot(const QPoint& hotSpot) = 0;
    virtual void setOpenHandCursor() = 0;
    virtual void setArrowCursor() = 0;
};

#define IView_iid "org.velkaro.IView/1.0"
Q_DECLARE_INTERFACE(IView, IView_iid)
