/*
 * Asks the shared picture anew each time, so successive loads may differ.
 */
#include "pipeline/MemoryLoader.h"

ProcessingImage MemoryLoader::load(const QString&)
{
    return image->image();
}

QImage MemoryLoader::loadThumbnail(const QString&, QSize*, QString*)
{
    return QImage();
}
