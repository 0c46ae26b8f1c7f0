/*
 * Loads the host's image through a tool created for the record; without a record the tool stays
 * null and load returns an empty image.
 */
#include "photoshop/HostIOLoader.h"

namespace filterplugin {

void prepareHostRecord(FilterRecord* record, QSharedPointer<PhotoshopImageToolBase>& tool)
{
    // HostIOSaver shares this set-up; a null record leaves tool as it was, which is null in a new
    // object.
    if (!record) return;
    tool = PhotoshopImageToolBase::create(record);
    tool->setInRectToImage();
    // Areas outside the image read as 255; no sampling.
    record->inputPadding = 255;
    record->maskPadding = 255;
    record->inputRate = hostFixedOne;
    record->maskRate = hostFixedOne;
}

HostIOLoader::HostIOLoader(FilterRecord* record)
{
    prepareHostRecord(record, tool);
}

ProcessingImage HostIOLoader::load(const QString&)
{
    return tool ? tool->readImage() : ProcessingImage();
}

QImage HostIOLoader::loadThumbnail(const QString&, QSize*, QString*)
{
    return QImage();
}

}  // namespace filterplugin
