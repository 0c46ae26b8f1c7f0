#pragma once
// A real ImageModel over a real ImageDataStorage with one current image, fed
// through its image slots with synthetic pictures: the original reddish, the
// result bluish. Views are wired to it as the main window wires them.

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>
#include <memory>

#include "core/ImageDataStorage.h"
#include "core/ImageModel.h"

namespace viewtest {

inline QImage picture(QSize size, QColor base)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            // A faint gradient, so a screenshot shows where the picture lies.
            image.setPixelColor(
                x, y, QColor(base.red(), (x * 60 / size.width() + y * 40 / size.height()) % 256, base.blue()));
    return image;
}

inline bool isReddish(QColor c)
{
    return c.red() > c.blue() + 80;
}
inline bool isBluish(QColor c)
{
    return c.blue() > c.red() + 80;
}
// The marker's centre dot, drawn in (156, 26, 80).
inline bool isMarker(QColor c)
{
    return std::abs(c.red() - 156) < 30 && c.green() < 60 && std::abs(c.blue() - 80) < 30;
}

struct Scene {
    std::shared_ptr<ImageDataStorage> storage = std::make_shared<ImageDataStorage>();
    std::shared_ptr<ImageModel> model = std::make_shared<ImageModel>(storage);
    QString hash = storage->addImage("/photos/scene.jpg");

    void load(QSize size)
    {
        model->setOriginalImage(picture(size, QColor(210, 0, 40)));
        model->setProcessedImage(picture(size, QColor(30, 0, 220)));
    }

    template <typename View>
    void wire(View& view)
    {
        view.setImageModel(model);
        QObject::connect(model.get(), qOverload<double>(&ImageModel::imageInfoChanged), &view,
                         qOverload<double>(&View::updateView));
        QObject::connect(model.get(), qOverload<>(&ImageModel::imageInfoChanged), &view,
                         &View::updateViewWithCurrentScale);
        QObject::connect(model.get(), &ImageModel::selectionRectangleChanged, &view, &View::updateScrollBarsValue);
    }
};

// A grab read back at logical coordinates, whatever the device pixel ratio.
struct Grab {
    explicit Grab(QWidget* widget) : image(widget->grab().toImage()), ratio(image.devicePixelRatio()) {}
    // The device pixel at the middle of the logical one.
    QColor at(int x, int y) const
    {
        return image.pixelColor(static_cast<int>((x + 0.5) * ratio), static_cast<int>((y + 0.5) * ratio));
    }
    // Any pixel of the logical square of `radius` round (x, y) passing the test.
    template <typename Test>
    bool near(int x, int y, int radius, Test test) const
    {
        for (int dy = -radius; dy <= radius; ++dy)
            for (int dx = -radius; dx <= radius; ++dx) {
                const QPoint p(static_cast<int>((x + dx) * ratio), static_cast<int>((y + dy) * ratio));
                if (image.rect().contains(p) && test(image.pixelColor(p))) return true;
            }
        return false;
    }
    QImage image;
    double ratio;
};

// A move with the left button held, sent where a real one goes: to the
// widget that took the press, from which it travels up unaccepted.
inline void dragTo(QWidget* widget, QPoint position, Qt::MouseButtons buttons = Qt::LeftButton)
{
    QMouseEvent move(QEvent::MouseMove, position, widget->mapToGlobal(position), Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

}  // namespace viewtest
