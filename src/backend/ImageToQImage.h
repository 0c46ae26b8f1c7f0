#pragma once
// A unit for display. It lives here rather than with the other conversions in
// core because it needs the image unit.

#include <QImage>
#include <QSize>

#include "backend/ProcessingImage.h"

// The unit's 8-bit preview as a 24-bit QImage that owns its pixels, scaled
// smoothly to fit size (aspect kept) when both components are positive. A
// failed scaling logs "Unable to scale image" and gives a null image, as does
// a unit without 3 channels.
QImage imageToQImage(const ProcessingImage& image, const QSize& size);
