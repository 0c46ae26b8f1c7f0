#include "backend/ThreadSafeImage.h"

#include "backend/ImageToQImage.h"

ThreadSafeImage::ThreadSafeImage(QObject* parent) : QObject(parent) {}

void ThreadSafeImage::setImage(const ProcessingImage& image)
{
    std::lock_guard lock(mutex);
    unit = image;
    // An invalid size keeps the preview's own size.
    emit imageSet(imageToQImage(unit, QSize()));
    emit metaDataSet(unit.metaInformation());
}

ProcessingImage ThreadSafeImage::image() const
{
    std::lock_guard lock(mutex);
    return unit;
}

void ThreadSafeImage::clearImage()
{
    std::lock_guard lock(mutex);
    unit = ProcessingImage();
}
