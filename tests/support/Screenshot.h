#pragma once
// Screenshots of the programs' windows, checked for blank pictures: header
// only, so that the test support library keeps out of Qt.

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QRect>
#include <QString>
#include <QWidget>

#include "support/Locations.h"

namespace screenshots {

inline bool oneColour(const QImage& image, const QRect& area)
{
    const QRect inside = area.intersected(image.rect());
    if (inside.isEmpty()) return true;
    const QRgb first = image.pixel(inside.topLeft());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (image.pixel(x, y) != first) return false;
    return true;
}

// Writes <build>/screenshots/<name>.png; fails when the picture, or a label
// that shows text or a picture, is of one colour.
inline ::testing::AssertionResult write(QWidget* widget, const QString& name)
{
    const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QString folder = QString::fromStdString(locations::screenshots());
    QDir().mkpath(folder);
    const QString path = folder + "/" + name + ".png";
    if (!image.save(path)) return ::testing::AssertionFailure() << "cannot write " << path.toStdString();
    if (oneColour(image, image.rect()))
        return ::testing::AssertionFailure() << path.toStdString() << " is of one colour";
    for (QLabel* label : widget->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(widget)) continue;
        const bool hasPicture = !label->pixmap(Qt::ReturnByValue).isNull();
        if (label->text().trimmed().isEmpty() && !hasPicture) continue;
        const QRect area(label->mapTo(widget, QPoint(0, 0)), label->size());
        if (oneColour(image, area))
            return ::testing::AssertionFailure()
                   << path.toStdString() << ": label " << label->objectName().toStdString() << " is blank";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace screenshots
