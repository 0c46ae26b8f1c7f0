/*
 * Keeps deep copies of the original and processed pictures plus the zoom scale, selection and
 * progress, and announces most changes by signal. The storage's current hash must already name the
 * picture when an original arrives, because the thumbnail is filed under that hash. A new original
 * resets scale and selection, while a new result keeps both. The storage's state for that hash
 * later decides whether the original may stand in for a missing result.
 */
#include "core/ImageModel.h"

#include <algorithm>

namespace {

// Pictures of 1728 x 1152 pixels or fewer open at full size.
constexpr qint64 fullScaleAreaLimit = 1990657;
constexpr int thumbnailSide = 200;

}  // namespace

ImageModel::ImageModel(std::shared_ptr<ImageDataStorage> storage, QObject* parent)
    : QObject(parent),
      storage(std::move(storage))
{
}

void ImageModel::setScale(double scale)
{
    currentScale = scale;
    emit imageInfoChanged(currentScale);
    emit previewChanged(false);
}

void ImageModel::clearScale()
{
    // Scale 0 means none is chosen, so the signal without a scale argument is sent.
    currentScale = 0;
    selection = original.rect();
    emit imageInfoChanged();
    emit previewChanged(false);
}

void ImageModel::setOriginalImage(const QImage& image)
{
    original = image.copy();
    selection = original.rect();
    const QString hash = storage->currentHash();
    // The smooth scaling is skipped once the storage holds a high-quality thumbnail. A 3000 x 2000
    // picture gives one of 200 x 133.
    if (!storage->isHighQualityImage(hash))
        storage->setHighQualityImage(
            hash, original.scaled(thumbnailSide, thumbnailSide, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // Widening before the multiplication keeps huge pictures from overflowing int. For example,
    // 2000 x 1500 gives 3000000 and opens at 0.5.
    const qint64 area = static_cast<qint64>(original.width()) * original.height();
    currentScale = area < fullScaleAreaLimit ? 1.0 : 0.5;
    emit imageInfoChanged(currentScale);
}

void ImageModel::setProcessedImage(const QImage& image)
{
    processed = image.copy();
    emit imageInfoChanged(currentScale);
    emit resultImageSet();
}

void ImageModel::clearOriginalImage()
{
    original = QImage();
    emit previewChanged(false);
    currentScale = 0;
    emit imageCleared();
}

void ImageModel::clearProcessedImage()
{
    processed = QImage();
    emit previewChanged(false);
    currentScale = 0;
    emit imageCleared();
}

QImage ImageModel::processedImage()
{
    const ImageState state = currentImageState();
    // Processed and failed states return the null picture, so the original is not passed off as a
    // result. Otherwise this getter stores a copy and emits resultImageSet; a slot calling back
    // finds processed filled and does not recurse.
    if (processed.isNull() && state != Processed && !isFailedState(state)) {
        if (!original.isNull()) setProcessedImage(original);
        return original;
    }
    return processed;
}

void ImageModel::setSelectionRectangle(const QRect& rectangle)
{
    // QRect's right and bottom are inclusive, hence the minus one.
    const int maxX = original.width() - 1;
    const int maxY = original.height() - 1;
    int left = rectangle.left(), top = rectangle.top(), right = rectangle.right(), bottom = rectangle.bottom();
    if (left < 0) {
        right -= left;
        left = 0;
    }
    if (top < 0) {
        bottom -= top;
        top = 0;
    }
    // In a picture 100 wide, 80..119 shifts to 60..99. A span of 0..130 becomes -31..99 here, and
    // the clamps below cut it to 0..99.
    if (right > maxX) {
        left -= right - maxX;
        right = maxX;
    }
    if (bottom > maxY) {
        top -= bottom - maxY;
        bottom = maxY;
    }
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, maxX);
    bottom = std::min(bottom, maxY);
    selection = QRect(QPoint(left, top), QPoint(right, bottom));
    emit selectionRectangleChanged();
}

void ImageModel::setPreview(bool isPreview)
{
    emit previewChanged(isPreview);
}

void ImageModel::setProgressValue(int value)
{
    // No signal is sent, so a view has to read the value when it repaints.
    progress = value;
    progressActive = true;
}

void ImageModel::resetProgress()
{
    progress = -1;
    progressActive = false;
}

ImageState ImageModel::currentImageState() const
{
    return storage->state(storage->currentHash());
}
