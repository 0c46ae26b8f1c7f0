/*
 * Writes an image to the host through the tool prepared from the record, over the same rectangle
 * that was set for input.
 */
#include "photoshop/HostIOSaver.h"

#include "core/SharedConstants.h"
#include "photoshop/HostIOLoader.h"

namespace filterplugin {

HostIOSaver::HostIOSaver(FilterRecord* record)
{
    prepareHostRecord(record, tool);
}

bool HostIOSaver::save(const ProcessingImage& image, const QString& path)
{
    if (!tool || path.compare(storageTagPhotoshopSave, Qt::CaseInsensitive) != 0) return false;
    tool->setOutRectToInRect();
    tool->writeImage(image);
    return false;
}

}  // namespace filterplugin
