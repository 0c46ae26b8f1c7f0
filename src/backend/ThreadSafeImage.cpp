#include "backend/ThreadSafeImage.h"

#include <QMutexLocker>

#include "backend/ImageToQImage.h"

ThreadSafeImage::ThreadSafeImage(QObject* parent) : QObject(parent) {}

void ThreadSafeImage::setImage(const ProcessingImage& image)
{
    QMutexLocker lock(&mutex);
    unit = image;
    // An invalid size keeps the preview's own size.
    emit imageSet(imageToQImage(unit, QSize()));
    emit metaDataSet(unit.metaInformation());
}

ProcessingImage ThreadSafeImage::image() const
{
    QMutexLocker lock(&mutex);
    return unit;
}

void ThreadSafeImage::clearImage()
{
    QMutexLocker lock(&mutex);
    unit = ProcessingImage();
}
