#include "backend/ImageToQImage.h"

#include <QCoreApplication>

#include "core/UILog.h"

QImage imageToQImage(const ProcessingImage& image, const QSize& size)
{
    IntImage<std::uint8_t> preview = image.preview();
    // RGB888 reads three bytes per pixel: anything else would read past rows.
    if (preview.channels != 3 || preview.width == 0 || preview.height == 0) return QImage();
    const QImage view(preview.data(), static_cast<int>(preview.width), static_cast<int>(preview.height),
                      static_cast<qsizetype>(preview.channels * preview.width), QImage::Format_RGB888);
    if (size.width() > 0 && size.height() > 0) {
        QImage scaled = view.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (scaled.isNull()) {
            UILog(UILog::Information) << QCoreApplication::translate("ImageToQImage", "Unable to scale image");
            return QImage();
        }
        // A scaling to the same size hands back the view of the preview.
        return scaled.constBits() == view.constBits() ? scaled.copy() : scaled;
    }
    return view.copy();
}
