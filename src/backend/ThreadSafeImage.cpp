/*
 * Guards one picture and its version counter with a single mutex. A worker can read both together,
 * compute without the lock, and hand the version back with its result, which is stored only if the
 * counter has not moved.
 */
#include "backend/ThreadSafeImage.h"

#include "backend/ImageToQImage.h"

ThreadSafeImage::ThreadSafeImage(QObject* parent) : QObject(parent) {}

void ThreadSafeImage::setImage(const ProcessingImage& image)
{
    std::lock_guard lock(mutex);
    storeLocked(image);
}

bool ThreadSafeImage::setImageIfUnchanged(const ProcessingImage& image, quint64 readVersion)
{
    std::lock_guard lock(mutex);
    // Compared under the same lock as the store, so no other write can slip in between.
    if (version != readVersion) return false;
    storeLocked(image);
    return true;
}

void ThreadSafeImage::storeLocked(const ProcessingImage& image)
{
    unit = image;
    ++version;
    // An invalid size keeps the preview's own size.
    emit imageSet(imageToQImage(unit, QSize()));
    emit metaDataSet(unit.metaInformation());
}

ProcessingImage ThreadSafeImage::image() const
{
    std::lock_guard lock(mutex);
    return unit;
}

ProcessingImage ThreadSafeImage::image(quint64* readVersion) const
{
    std::lock_guard lock(mutex);
    *readVersion = version;
    return unit;
}

void ThreadSafeImage::clearImage()
{
    std::lock_guard lock(mutex);
    unit = ProcessingImage();
    // Counted like a store, so a result computed from the dropped picture is turned down.
    ++version;
}
